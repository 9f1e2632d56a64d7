// Generated block contents for codec tests: runs, periodic patterns, random bytes and
// pixel-like 16- and 32-bit data, plus a sequence in which no two-byte pair repeats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace zarp::test {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
    std::string name;
    Bytes bytes;
};

// A de Bruijn sequence over bytes of order 2 (FKM algorithm): every ordered pair of byte values
// occurs exactly once as neighbours, so its prefixes contain no match of two bytes or more.
// `skip` drops that many leading bytes, for a stretch that starts mid-sequence.
inline Bytes uniquePairs(std::size_t length, std::size_t skip = 0) {
    Bytes seq;
    length += skip;
    std::vector<int> a(3, 0);
    auto step = [&](auto&& self, int t, int p) -> void {
        if (seq.size() >= length) return;
        if (t > 2) {
            if (2 % p == 0)
                for (int j = 1; j <= p && seq.size() < length; ++j) seq.push_back(static_cast<std::uint8_t>(a[j]));
            return;
        }
        a[t] = a[t - p];
        self(self, t + 1, p);
        for (int j = a[t - p] + 1; j < 256; ++j) {
            a[t] = j;
            self(self, t + 1, t);
        }
    };
    step(step, 1, 1);
    seq.resize(length);
    seq.erase(seq.begin(), seq.begin() + static_cast<std::ptrdiff_t>(skip));
    return seq;
}

inline Bytes randomBytes(std::size_t n, std::uint32_t seed, unsigned alphabet = 256) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng() % alphabet);
    return out;
}

// Rows of 16-bit pixels: a gradient with a little noise, big-endian.
inline Bytes pixels16(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    for (std::size_t i = 0; out.size() + 1 < n; ++i) {
        const unsigned v = static_cast<unsigned>((i * 3) / 7 + (rng() % 4 == 0 ? 1 : 0)) & 0xFFFF;
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    out.resize(n, 0);
    return out;
}

// 32-bit ARGB pixels: opaque flat areas broken by random colour patches.
inline Bytes pixels32(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    std::uint32_t colour = 0xFF336699u;
    while (out.size() < n) {
        if (rng() % 16 == 0) colour = 0xFF000000u | (rng() & 0xFFFFFFu);
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(colour >> s));
    }
    out.resize(n);
    return out;
}

inline std::vector<Sample> roundTripSamples() {
    std::vector<Sample> s;
    const std::size_t sizes[] = {1, 2, 3, 5, 17, 64, 255, 256, 1000, 3329, 4096, 8191, 8192};
    for (const std::size_t n : sizes) {
        const auto tag = std::to_string(n);
        s.push_back({"run " + tag, Bytes(n, 0x5A)});
        Bytes periodic(n);
        for (std::size_t i = 0; i < n; ++i) periodic[i] = static_cast<std::uint8_t>("abcabd"[i % 6]);
        s.push_back({"periodic " + tag, periodic});
        s.push_back({"random " + tag, randomBytes(n, static_cast<std::uint32_t>(n))});
        s.push_back({"few symbols " + tag, randomBytes(n, static_cast<std::uint32_t>(n) + 7, 3)});
        s.push_back({"pixels16 " + tag, pixels16(n, static_cast<std::uint32_t>(n))});
        s.push_back({"pixels32 " + tag, pixels32(n, static_cast<std::uint32_t>(n))});
        s.push_back({"unique pairs " + tag, uniquePairs(n)});
        // Few byte values and runs broken at random: long candidate chains that rarely win,
        // which move the compressor's search onto its longer-prefix chains.
        s.push_back({"binary " + tag, randomBytes(n, static_cast<std::uint32_t>(n) + 3, 2)});
        Bytes glitched = randomBytes(n, static_cast<std::uint32_t>(n) + 5);
        for (std::size_t i = 0; i < n; ++i)
            if (glitched[i] % 8 != 0) glitched[i] = 0x41;
        s.push_back({"glitched run " + tag, glitched});
        // Runs of three values with lengths that recur: matches that go on past a run, ties
        // between equally long ones, and runs that no earlier one outlasts.
        Bytes runs;
        std::mt19937 rng(static_cast<std::uint32_t>(n) + 9);
        while (runs.size() < n) runs.insert(runs.end(), 1 + rng() % 12, "\x00\xFF\x41"[rng() % 3]);
        runs.resize(n);
        s.push_back({"runs " + tag, runs});
    }
    // Far offsets: a long unique prefix repeated, so matches lie 3328+ bytes back.
    Bytes far = uniquePairs(5000);
    far.insert(far.end(), far.begin(), far.begin() + 3000);
    s.push_back({"far repeat", far});
    Bytes farRepeat = uniquePairs(3400);
    for (int i = 0; i < 40; ++i) {
        farRepeat.push_back(static_cast<std::uint8_t>(i * 37));
        const Bytes back(farRepeat.end() - 3329, farRepeat.end() - 3329 + 5);
        farRepeat.insert(farRepeat.end(), back.begin(), back.end());
    }
    s.push_back({"far repeat form", farRepeat});
    // A two-byte key whose nearest earlier place lies beyond 3328 bytes and shares only those two
    // bytes, while one further back shares three. Few byte values before them make the search
    // add its longer-prefix chains first; the filler holds no 0xF0.
    Bytes farPair = randomBytes(2000, 11, 3);
    const auto append = [&farPair](std::initializer_list<std::uint8_t> bytes) {
        farPair.insert(farPair.end(), bytes);
    };
    const auto fill = [&farPair](std::size_t to, std::uint32_t seed) {
        for (const std::uint8_t b : randomBytes(to - farPair.size(), seed, 0xE0)) farPair.push_back(b + 0x10);
    };
    fill(2100, 12);
    append({0xF0, 0xF1, 0xF2, 0xF3});
    fill(2600, 13);
    append({0xF0, 0xF1, 0x05});
    fill(6000, 14);
    append({0xF0, 0xF1, 0xF2, 0x07, 0x08});
    fill(8192, 15);
    s.push_back({"far pair, farther triple", farPair});
    return s;
}

}  // namespace zarp::test
