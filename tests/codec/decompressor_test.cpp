// Decoding of hand-made block streams: the known byte examples, the far-offset rule and
// every way a malformed block must fail without touching memory outside its buffers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "container/zarp_format.h"
#include "codec/block_decompressor.h"
#include "reference_decoder.h"
#include "stream_bits.h"

namespace zarp {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct DecodeCase {
    const char* name;
    Bytes stream;
    Bytes raw;
};

TEST(DecompressBlock, KnownStreams) {
    const std::vector<DecodeCase> cases = {
        {"one literal", {0x80, 0x61, 0x00, 0x00, 0x00, 0x00, 0x02, 0x40, 0xFF}, {0x61}},
        {"end marker alone", {0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x80, 0xFF}, {}},
        {"two literals", {0xC0, 0x61, 0x62, 0x00, 0x00, 0x00, 0x00, 0x01, 0x20, 0xFF}, {0x61, 0x62}},
        {"literal and repeat match", {0x9C, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0xFF}, Bytes(5, 0x41)},
    };
    for (const auto& c : cases) {
        std::array<std::uint8_t, 64> out{};
        const auto r = decompressBlock(c.stream, out);
        EXPECT_EQ(r.status, DecompressStatus::Ok) << c.name;
        ASSERT_EQ(r.written, c.raw.size()) << c.name;
        EXPECT_TRUE(std::equal(c.raw.begin(), c.raw.end(), out.begin())) << c.name;
    }
}

// A literal 0x41 followed by a match at offset 1 of count 5 gives six 0x41 bytes; the
// match is written in the repeat form, which at the start of a block means offset 1.
TEST(DecompressBlock, RepeatFormAtBlockStartUsesOffsetOne) {
    test::StreamBits s;
    s.literal(0x41);
    s.repeatMatchCount(5);
    s.endMarker();
    std::array<std::uint8_t, 16> out{};
    const auto r = decompressBlock(s.bytes(), out);
    ASSERT_EQ(r.status, DecompressStatus::Ok);
    ASSERT_EQ(r.written, 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(out[i], 0x41);
}

// 3328 literals then a match with explicit offset d and length code m: the count is m + 1
// bytes beyond the literal run plus one only when d exceeds 3328. The repeat form that
// follows uses the same offset and the same rule.
TEST(DecompressBlock, FarOffsetAddsOneByte) {
    for (const std::size_t offset : {std::size_t{3328}, std::size_t{3329}}) {
        test::StreamBits s;
        Bytes expected;
        for (std::size_t i = 0; i < 3400; ++i) {
            const auto b = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
            s.literal(b);
            expected.push_back(b);
        }
        const std::size_t far = offset > 3328 ? 1 : 0;
        s.explicitMatchCount(offset, 3);  // length code for 3 copied bytes (+far)
        for (std::size_t i = 0; i < 3 + far; ++i) expected.push_back(expected[expected.size() - offset]);
        s.repeatMatchCount(6);
        for (std::size_t i = 0; i < 6 + far; ++i) expected.push_back(expected[expected.size() - offset]);
        s.endMarker();

        std::vector<std::uint8_t> out(8192);
        const auto r = decompressBlock(s.bytes(), out);
        ASSERT_EQ(r.status, DecompressStatus::Ok) << offset;
        ASSERT_EQ(r.written, expected.size()) << offset;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << offset;
    }
}

// Long overlapping matches at every small period must repeat the period exactly, whichever copy
// path the decoder takes: with room to spare, or ending at or just before the destination's end,
// where only part of the match may be copied in whole steps. The destinations are exact-size
// vectors, so AddressSanitizer sees any write past them.
TEST(DecompressBlock, OverlappingMatchesRepeatThePeriod) {
    for (const std::size_t period : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 20, 40}) {
        for (const std::size_t count : {5, 17, 100}) {
            test::StreamBits s;
            Bytes expected;
            for (std::size_t i = 0; i < period; ++i) {
                s.literal(static_cast<std::uint8_t>(0x30 + i));
                expected.push_back(static_cast<std::uint8_t>(0x30 + i));
            }
            s.explicitMatchCount(period, count);
            for (std::size_t i = 0; i < count; ++i) expected.push_back(expected[expected.size() - period]);
            s.endMarker();
            for (const std::size_t spare : {0, 1, 15, 16, 17, 150}) {
                std::vector<std::uint8_t> out(expected.size() + spare);
                const auto r = decompressBlock(s.bytes(), out);
                ASSERT_EQ(r.status, DecompressStatus::Ok) << period << " " << count << " " << spare;
                ASSERT_EQ(r.written, expected.size()) << period << " " << count << " " << spare;
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()))
                    << period << " " << count << " " << spare;
            }
        }
    }
}

// The longest length code there is (a gamma of 24 data bits, a match of 2^24 + 3 bytes) leaves
// the fewest bits in the window; the token after it must still be read whole. A match at offset
// 20000 of 4 bytes is 15 bits long, and its last bit is what tells its length from 3.
TEST(DecompressBlock, TokenAfterTheLongestLengthCode) {
    test::StreamBits s;
    s.literal(0x41);
    s.repeatMatchCount((std::uint64_t{1} << 24) + 3);
    s.explicitMatchCount(20000, 4);  // a far offset: 5 bytes
    s.endMarker();
    const std::size_t size = 1 + (std::size_t{1} << 24) + 3 + 5;
    const auto expected = test::referenceDecode(s.bytes(), size);
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(expected->size(), size);
    std::vector<std::uint8_t> out(size);
    const auto r = decompressBlock(s.bytes(), out);
    ASSERT_EQ(r.status, DecompressStatus::Ok);
    ASSERT_EQ(r.written, size);
    EXPECT_TRUE(std::equal(expected->begin(), expected->end(), out.begin()));
}

TEST(DecompressBlock, MalformedStreamsFail) {
    struct Bad {
        const char* name;
        Bytes stream;
        std::size_t capacity;
    };
    test::StreamBits offsetBeforeStart;
    offsetBeforeStart.literal(1);
    offsetBeforeStart.explicitMatchCount(2, 3);
    offsetBeforeStart.endMarker();

    test::StreamBits repeatAtStart;  // offset 1 with nothing written yet
    repeatAtStart.repeatMatchCount(3);
    repeatAtStart.endMarker();

    test::StreamBits tooLong;  // 1 + 40 bytes into a 32-byte destination
    tooLong.literal(7);
    tooLong.repeatMatchCount(40);
    tooLong.endMarker();

    test::StreamBits literalsOverflow;
    for (int i = 0; i < 5; ++i) literalsOverflow.literal(static_cast<std::uint8_t>(i));
    literalsOverflow.endMarker();

    test::StreamBits hugeLength;  // length gamma far beyond any destination
    hugeLength.literal(7);
    hugeLength.repeatMatchCount(0x7FFFFFF0u);
    hugeLength.endMarker();

    test::StreamBits gammaOverflow;  // offset gamma one above the end marker's
    gammaOverflow.literal(7);
    gammaOverflow.bit(0);
    gammaOverflow.gamma(END_MARKER_GAMMA + 1);
    gammaOverflow.byte(0xFF);
    gammaOverflow.endMarker();

    test::StreamBits noEnd;  // a literal and nothing after it: the next flag bit is missing
    noEnd.literal(7);

    Bytes markerWithoutFinalByte = {0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x80};

    const std::vector<Bad> cases = {
        {"offset before start", offsetBeforeStart.bytes(), 64},
        {"repeat form with empty output", repeatAtStart.bytes(), 64},
        {"match past capacity", tooLong.bytes(), 32},
        {"literals past capacity", literalsOverflow.bytes(), 4},
        {"length above capacity", hugeLength.bytes(), 8192},
        {"gamma above end marker", gammaOverflow.bytes(), 64},
        {"missing end marker", noEnd.bytes(), 64},
        {"end marker without its byte", markerWithoutFinalByte, 64},
        {"empty input", {}, 64},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(c.capacity);
        const auto r = decompressBlock(c.stream, out);
        EXPECT_EQ(r.status, DecompressStatus::Malformed) << c.name;
        EXPECT_LE(r.written, c.capacity) << c.name;
    }
}

// Every proper prefix of a valid stream is missing part of its end marker, so it must fail;
// the vector is sized exactly so AddressSanitizer sees any read past it.
TEST(DecompressBlock, EveryTruncationFails) {
    test::StreamBits s;
    for (int i = 0; i < 40; ++i) s.literal(static_cast<std::uint8_t>(i * 13));
    s.explicitMatchCount(17, 9);
    s.repeatMatchCount(30);
    s.explicitMatchCount(70, 2);
    s.endMarker();
    const Bytes full = s.bytes();
    std::vector<std::uint8_t> out(256);
    ASSERT_EQ(decompressBlock(full, out).status, DecompressStatus::Ok);
    for (std::size_t n = 0; n < full.size(); ++n) {
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(decompressBlock(cut, out).status, DecompressStatus::Malformed) << n;
    }
}

// Blocks far longer than the converter writes are still whole blocks to the decoder: their flag
// bytes, their data bytes, or both outrun what it takes apart at once, and the decoding must go
// on across every refill exactly as the plain bit-by-bit decoding does, and fail when cut short.
TEST(DecompressBlock, LongBlocksMatchThePlainDecoding) {
    struct LongCase {
        const char* name;
        Bytes stream;
        std::size_t capacity;
    };
    std::mt19937 rng(7);
    test::StreamBits literalsOnly;  // data bytes far beyond a block's
    for (int i = 0; i < 20000; ++i) literalsOnly.literal(static_cast<std::uint8_t>(rng()));
    literalsOnly.endMarker();

    test::StreamBits matchesOnly;  // flag bits without data bytes, for pages
    matchesOnly.literal(0x5A);
    for (int i = 0; i < 30000; ++i) matchesOnly.repeatMatchCount(2 + i % 3);
    matchesOnly.endMarker();

    // Literal runs of every length up to 70 (the long ones pass a whole window) between matches
    // of every code size, far, near and repeated, and long lengths.
    test::StreamBits mixed;
    std::size_t written = 0, lastOffset = 1;
    while (written < 60000) {
        const std::size_t run = rng() % 8 == 0 ? rng() % 70 : rng() % 4;
        for (std::size_t i = 0; i < run; ++i) mixed.literal(static_cast<std::uint8_t>(rng() % 3));
        written += run;
        if (written == 0) continue;
        const std::size_t count = rng() % 4 == 0 ? 2 + rng() % 300 : 2 + rng() % 6;
        const std::size_t limit = written < 8000 ? written : 8000;
        if (rng() % 3 == 0) {
            mixed.repeatMatchCount(count);  // the last offset, which is at most what was written
        } else {
            lastOffset = 1 + rng() % limit;
            mixed.explicitMatchCount(lastOffset, count);
        }
        written += count + (lastOffset > FAR_MATCH_OFFSET ? 1 : 0);
    }
    mixed.endMarker();

    const std::vector<LongCase> cases = {
        {"20000 literals", literalsOnly.bytes(), 20000},
        {"30000 repeat matches", matchesOnly.bytes(), 200000},
        {"mixed tokens", mixed.bytes(), 200000},
    };
    for (const auto& c : cases) {
        const auto expected = test::referenceDecode(c.stream, c.capacity);
        ASSERT_TRUE(expected.has_value()) << c.name;
        std::vector<std::uint8_t> out(c.capacity);
        const auto r = decompressBlock(c.stream, out);
        ASSERT_EQ(r.status, DecompressStatus::Ok) << c.name;
        ASSERT_EQ(r.written, expected->size()) << c.name;
        EXPECT_TRUE(std::equal(expected->begin(), expected->end(), out.begin())) << c.name;
        // Cut anywhere, the block misses its end marker; every cut near the end, and cuts spread
        // over the rest, exact-size so AddressSanitizer sees any read past them.
        for (std::size_t n = 0; n < c.stream.size(); n += n + 80 < c.stream.size() ? 997 : 1) {
            const Bytes cut(c.stream.begin(), c.stream.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_EQ(decompressBlock(cut, out).status, DecompressStatus::Malformed) << c.name << " cut at " << n;
        }
        // One byte short of the output it needs.
        std::vector<std::uint8_t> tight(expected->size() - 1);
        EXPECT_EQ(decompressBlock(c.stream, tight).status, DecompressStatus::Malformed) << c.name;
    }
}

}  // namespace
}  // namespace zarp
