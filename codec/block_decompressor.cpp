// Decoder of one compressed block: literal and match tokens under MSB-first flag bytes,
// gamma-coded offsets and lengths, the end marker as offset 0xFFFFFFFF.
#include "codec/block_decompressor.h"

#include <array>
#include <bit>
#include <cstring>

#include "container/zarp_format.h"

namespace zarp {
namespace {

// Room the fast match copy may scribble past the match end (never past the destination).
constexpr std::size_t COPY_SLACK = 8;

// Copies `count` bytes from `offset` bytes back; the caller checked offset <= bytes written and
// count <= room left. Copying forwards, each byte repeats the one just produced when they overlap.
inline void copyMatch(std::uint8_t* out, const std::uint8_t* outEnd, std::size_t offset, std::size_t count) {
    const std::uint8_t* from = out - offset;
    const bool slack = static_cast<std::size_t>(outEnd - out) >= count + COPY_SLACK;
    if (slack) {
        // Eight bytes a step, written out so short matches run without any data-dependent branch
        // but the step count; byte by byte, so a source fewer than 8 bytes back repeats correctly.
        std::uint8_t* const stop = out + count;
        do {
            out[0] = from[0];
            out[1] = from[1];
            out[2] = from[2];
            out[3] = from[3];
            out[4] = from[4];
            out[5] = from[5];
            out[6] = from[6];
            out[7] = from[7];
            out += 8;
            from += 8;
        } while (out < stop);
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = from[i];
    }
}

// Values of gamma numbers of up to six (data, stop) pairs, indexed by the 12 bits that start with
// the number; the caller finds its end (the first stop bit) and uses entries only for those that
// end within the 12 bits.
constexpr std::array<std::uint8_t, 4096> makeGammaValues() {
    std::array<std::uint8_t, 4096> table{};
    for (unsigned index = 0; index < 4096; ++index) {
        unsigned g = 1;
        for (int pairNo = 0; pairNo < 6; ++pairNo) {
            const int dataBit = 11 - 2 * pairNo;
            g = 2 * g + ((index >> dataBit) & 1u);
            if (((index >> (dataBit - 1)) & 1u) != 0) {
                table[index] = static_cast<std::uint8_t>(g);
                break;
            }
        }
    }
    return table;
}

constexpr std::array<std::uint8_t, 4096> GAMMA_VALUES = makeGammaValues();

inline std::uint64_t loadBE64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// Leading zero bits of a value that is not 0 (no test for 0 needed on any instruction set).
inline int leadingZeros(std::uint64_t v) { return __builtin_clzll(v); }

// The stop bits of gamma pairs in a window whose first pair starts at its top bit.
constexpr std::uint64_t STOP_BITS = 0x5555555555555555ull;

// Source bytes the window reads need ahead of the read position.
constexpr std::ptrdiff_t WINDOW_MARGIN = 16;

}  // namespace

DecompressResult decompressBlock(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    const std::uint8_t* in = source.data();
    const std::uint8_t* const inEnd = in + source.size();
    std::uint8_t* const begin = destination.data();
    std::uint8_t* const outEnd = begin + destination.size();
    std::uint8_t* out = begin;

    // The unused bits of the current flag byte, left-aligned in `flag` (the rest zero), `left` of
    // them. A flag byte is loaded from the read position when a bit is needed and none is left.
    // A read past the end latches `overrun` and yields zero bits and bytes; checks happen per token.
    std::uint64_t flag = 0;
    int left = 0;
    bool overrun = false;
    auto byte = [&]() -> std::uint32_t {
        if (in == inEnd) [[unlikely]] {
            overrun = true;
            return 0;
        }
        return *in++;
    };
    auto bit = [&]() -> std::uint32_t {
        if (left == 0) {
            flag = std::uint64_t{byte()} << 56;
            left = 8;
        }
        const auto b = static_cast<std::uint32_t>(flag >> 63);
        flag <<= 1;
        --left;
        return b;
    };
    // Elias-gamma number bit by bit; above `limit` the stream is malformed, which also stops the
    // value before it can overflow.
    auto gamma = [&](std::uint32_t limit) -> std::uint32_t {
        std::uint32_t g = 1;
        for (;;) {
            g = 2 * g + bit();
            if (g > limit) [[unlikely]] {
                overrun = true;
                return 0;
            }
            if (bit() != 0) return g;
        }
    };
    // With WINDOW_MARGIN source bytes ahead, the next 64 bits of flag data: no data byte comes
    // between flag bytes inside a gamma number, so they are the current flag byte's bits followed
    // by the next source bytes.
    auto window = [&]() -> std::uint64_t { return flag | (loadBE64(in) >> left); };
    // Takes n bits (1 <= n <= 56) of the window w: the flag bytes they reach into are passed and the
    // last one's unused bits become the current flag. Branch-free, as n against left is data-dependent.
    auto consume = [&](std::uint64_t w, int n) {
        const int loaded = (n - left + 7) >> 3;  // n - left >= -7, so this is 0 while n <= left
        in += loaded;
        left = left + 8 * loaded - n;
        flag = (w << n) & ~(~std::uint64_t{0} >> left);
    };
    auto malformed = [&] { return DecompressResult{DecompressStatus::Malformed, static_cast<std::size_t>(out - begin)}; };

    const std::uint32_t lengthLimit =
        destination.size() < END_MARKER_GAMMA ? static_cast<std::uint32_t>(destination.size()) : END_MARKER_GAMMA;
    std::size_t lastOffset = 1;
    for (;;) {
        // Literals: each run of 1 bits in the current flag byte is copied in one step.
        for (;;) {
            if (left == 0) {
                if (in == inEnd) [[unlikely]]
                    return malformed();
                flag = std::uint64_t{*in++} << 56;
                left = 8;
            }
            const int run = leadingZeros(~flag);  // stops at the zeros behind the unused bits
            if (run == 0) break;
            if (inEnd - in >= 16 && outEnd - out >= 8) [[likely]] {
                std::memcpy(out, in, 8);
                in += run;
                out += run;
                flag <<= run;
                left -= run;
                // A flag byte used up: the next one follows the literals; load it now, without a
                // branch (the source has room for it here).
                const std::uint64_t empty = left == 0 ? 1 : 0;
                flag |= (std::uint64_t{*in} << 56) & (0 - empty);
                in += empty;
                left += 8 * static_cast<int>(empty);
            } else {
                if (inEnd - in < run || outEnd - out < run) return malformed();
                std::memcpy(out, in, static_cast<std::size_t>(run));
                in += run;
                out += run;
                flag <<= run;
                left -= run;
            }
        }

        // The match: the match bit (0), the offset code and the length code.
        std::size_t offset;
        std::uint32_t k;
        if (inEnd - in >= WINDOW_MARGIN) [[likely]] {
            // With the margin ahead no read here can pass the end, so nothing is checked per read.
            // Where a gamma ends (its first stop bit) comes from a bit count and its value from
            // the table, so the next step waits only on the count. Matches that follow each
            // other directly go round this loop with the window carried over.
            std::uint64_t w = window();
            bool resume = false;
            for (;;) {
                const int offsetBits = leadingZeros(((w << 1) & STOP_BITS) | 1) + 1;
                if (offsetBits > 12) [[unlikely]] {
                    flag = w & ~(~std::uint64_t{0} >> left);
                    break;  // a long offset code (the end marker among them): bit by bit below
                }
                // The offset's data byte follows the flag byte in which the offset code ends: cut
                // it out of the window, which then goes on with the length code, instead of
                // loading the window again behind the byte.
                const int n = 1 + offsetBits;
                const int loaded = (n - left + 7) >> 3;
                const int rest = (left - n) & 7;  // unused bits of the flag byte the code ends in
                const std::uint64_t after = w << n;
                const std::uint32_t g = GAMMA_VALUES[(w << 1) >> 52];
                left = rest;
                if (g != 2) [[likely]] {
                    const std::uint64_t keep = ~(~std::uint64_t{0} >> rest);
                    offset = std::size_t{g - 3} * 256 + static_cast<std::size_t>((after << rest) >> 56) + 1;
                    lastOffset = offset;
                    in += loaded + 1;
                    w = (after & keep) | ((after << 8) & ~keep);
                } else {
                    offset = lastOffset;
                    in += loaded;
                    w = after;
                }
                // The window now holds `left` flag bits, then the bytes from the read position on
                // (at least 43 bits in all). The bytes from in[4] on, loaded now, extend it past
                // the length code for the next token without waiting for that code.
                const int extendAt = left + 32;
                const std::uint64_t ahead = loadBE64(in + 4);
                k = static_cast<std::uint32_t>(w >> 62);
                // A branch, not a masked select: when the short form dominates it is predicted,
                // and the table load then stays off the path from one token to the next.
                bool carried = true;
                int used = 2;
                if (k == 0) {
                    const int lengthBits = leadingZeros(((w << 2) & STOP_BITS) | 1) + 1;
                    if (lengthBits <= 12) [[likely]] {
                        used = 2 + lengthBits;
                        k = GAMMA_VALUES[(w << 2) >> 52] + 2u;
                    } else {
                        consume(w, 2);
                        k = gamma(lengthLimit) + 2;
                        if (overrun) return malformed();
                        carried = false;
                    }
                }
                std::uint64_t next = 0;
                // The token after the match starts `used` bits into the window: whether it is a
                // literal is known here, before the carried window is put together.
                const bool literalNext = ((w << used) >> 63) != 0;
                if (carried) [[likely]] {
                    // Takes the length code's bits like consume, and where they use up a flag
                    // byte the next one at once (a flag bit follows); the flag itself is taken
                    // from the window only when leaving this loop.
                    int entered = (used - left + 7) >> 3;
                    int unused = left + 8 * entered - used;
                    const int empty = unused == 0 ? 1 : 0;
                    in += entered + empty;
                    left = unused + 8 * empty;
                    next = ((w & ~(~std::uint64_t{0} >> extendAt)) << used) | (ahead >> (extendAt - used));
                }
                const std::size_t count = std::size_t{k} + 1 + (offset > FAR_MATCH_OFFSET ? 1 : 0);
                if (offset > static_cast<std::size_t>(out - begin) || count > static_cast<std::size_t>(outEnd - out)) [[unlikely]]
                    return malformed();
                copyMatch(out, outEnd, offset, count);
                out += count;
                if (!carried) [[unlikely]] {
                    resume = true;  // the flag is current after the bit-by-bit length
                    break;
                }
                if (literalNext || inEnd - in < WINDOW_MARGIN) {
                    // Literals next, which the outer loop copies, or near the end, where it goes
                    // on with every read checked.
                    flag = next & ~(~std::uint64_t{0} >> left);
                    resume = true;
                    break;
                }
                w = next;
            }
            if (resume) continue;
        }
        // Near the end of the source, or a long offset code (the end marker among them): bit by
        // bit, every read checked.
        {
            bit();
            const std::uint32_t g = gamma(END_MARKER_GAMMA);
            if (g == 2) {
                offset = lastOffset;
            } else {
                // g <= 0x1000002 keeps (g - 3) * 256 + 255 within 32 bits.
                const std::uint32_t v = (g - 3) * 256u + byte();
                if (overrun) [[unlikely]]
                    return malformed();
                if (v == 0xFFFFFFFFu) return {DecompressStatus::Ok, static_cast<std::size_t>(out - begin)};
                offset = std::size_t{v} + 1;
                lastOffset = offset;
            }
            k = 2 * bit();
            k += bit();
            if (k == 0) k = gamma(lengthLimit) + 2;
            if (overrun) [[unlikely]]
                return malformed();
        }
        const std::size_t count = std::size_t{k} + 1 + (offset > FAR_MATCH_OFFSET ? 1 : 0);

        if (offset > static_cast<std::size_t>(out - begin) || count > static_cast<std::size_t>(outEnd - out)) [[unlikely]]
            return malformed();
        copyMatch(out, outEnd, offset, count);
        out += count;
    }
}

}  // namespace zarp
