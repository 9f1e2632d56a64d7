// Block compressor: the known streams and traces, the far-offset rule, the capacity rule,
// agreement with a plain rendering of the greedy search, and round trips through the decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "container/zarp_format.h"
#include "codec/block_compressor.h"
#include "codec/token_trace.h"
#include "codec/block_decompressor.h"
#include "reference_compressor.h"
#include "reference_decoder.h"
#include "sample_data.h"
#include "stream_bits.h"

namespace zarp {
namespace {

using test::Bytes;

struct Compressed {
    std::optional<std::size_t> length;
    Bytes stream;
    std::string trace;
};

Compressed compress(const Bytes& raw, std::size_t capacity) {
    Compressed c;
    c.stream.resize(capacity);
    NullTraceSink sink;
    TokenTrace trace(sink);
    c.length = compressBlock(raw, c.stream, &trace);
    c.trace.assign(trace.pending().begin(), trace.pending().end());
    if (c.length) c.stream.resize(*c.length);
    return c;
}

Bytes decompress(const Bytes& stream, std::size_t capacity = MAX_COMPRESSOR_BLOCK) {
    Bytes out(capacity);
    const auto r = decompressBlock(stream, out);
    EXPECT_EQ(r.status, DecompressStatus::Ok);
    out.resize(r.written);
    return out;
}

TEST(CompressBlock, KnownStreamsAndTraces) {
    struct Case {
        Bytes raw;
        Bytes stream;
        std::string trace;
    };
    const std::vector<Case> cases = {
        {{0x61}, {0x80, 0x61, 0x00, 0x00, 0x00, 0x00, 0x02, 0x40, 0xFF}, "new block\ninsert 1: 61 \n"},
        {{0x61, 0x62}, {0xC0, 0x61, 0x62, 0x00, 0x00, 0x00, 0x00, 0x01, 0x20, 0xFF}, "new block\ninsert 2: 61 62 \n"},
        {Bytes(5, 0x41),
         {0x9C, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0xFF},
         "new block\ninsert 1: 41 \ncopy (off=1) (len=4) last!\n"},
    };
    for (const auto& c : cases) {
        const auto got = compress(c.raw, 64);
        ASSERT_TRUE(got.length);
        EXPECT_EQ(got.stream, c.stream);
        EXPECT_EQ(got.trace, c.trace);
        EXPECT_EQ(decompress(got.stream), c.raw);
    }
}

// A unique prefix, then its first bytes again `offset` back, a literal, and six more bytes at the
// same offset (the repeat form). Beyond 3328 every match is coded one byte shorter.
TEST(CompressBlock, FarOffsetRuleInBothOffsetForms) {
    for (const std::size_t offset : {std::size_t{3328}, std::size_t{3329}}) {
        // A stretch without repeated pairs, chosen so that the pair across the joint is new too,
        // and a separating byte that forms no pair already present, so it stays a literal.
        auto pairOccurs = [](const Bytes& v, std::size_t end, int x, int y) {
            for (std::size_t i = 0; i + 1 < end; ++i)
                if (v[i] == x && v[i + 1] == y) return true;
            return false;
        };
        Bytes raw;
        int sep = -1;
        for (std::size_t skip = 30000; sep < 0 && skip < 31000; ++skip) {
            raw = test::uniquePairs(offset, skip);
            if (pairOccurs(raw, offset, raw[offset - 1], raw[0])) continue;
            const Bytes head(raw.begin(), raw.begin() + 13);
            raw.insert(raw.end(), head.begin(), head.begin() + 6);
            for (int x = 0; x < 256 && sep < 0; ++x)
                if (x != raw[6] && !pairOccurs(raw, raw.size(), raw[5], x) && !pairOccurs(raw, raw.size(), x, raw[7]))
                    sep = x;
        }
        ASSERT_GE(sep, 0);
        const Bytes head(raw.begin(), raw.begin() + 13);
        raw.push_back(static_cast<std::uint8_t>(sep));
        raw.insert(raw.end(), head.begin() + 7, head.begin() + 13);

        const std::size_t far = offset > FAR_MATCH_OFFSET ? 1 : 0;
        test::StreamBits expected;
        for (std::size_t i = 0; i < offset; ++i) expected.literal(raw[i]);
        expected.explicitMatchCount(offset, 6 - far);
        expected.literal(static_cast<std::uint8_t>(sep));
        expected.repeatMatchCount(6 - far);
        expected.endMarker();

        const auto got = compress(raw, maxCompressedBlockSize(raw.size()) + 1);
        ASSERT_TRUE(got.length) << offset;
        EXPECT_EQ(got.stream, expected.bytes()) << offset;
        const std::string off = std::to_string(offset);
        const std::string tail = "copy (off=" + off + ") (len=6) \ninsert 1: " + "0123456789abcdef"[sep >> 4] +
                                 "0123456789abcdef"[sep & 15] + " \ncopy (off=" + off + ") (len=6) last!\n";
        ASSERT_GE(got.trace.size(), tail.size());
        EXPECT_EQ(got.trace.substr(got.trace.size() - tail.size()), tail) << offset;
        EXPECT_EQ(decompress(got.stream), raw) << offset;
    }
}

// Success exactly when the stream fits in capacity - 1 bytes; 64 distinct bytes never shrink.
TEST(CompressBlock, CapacityRule) {
    Bytes distinct(64);
    for (std::size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<std::uint8_t>(i);
    EXPECT_FALSE(compress(distinct, distinct.size()).length);
    EXPECT_TRUE(compress(distinct, distinct.size()).trace.empty());  // a failed attempt leaves no trace

    const auto roomy = compress(distinct, 1000);
    ASSERT_TRUE(roomy.length);
    EXPECT_EQ(*roomy.length, maxCompressedBlockSize(distinct.size()));  // all literals: the worst case
    EXPECT_TRUE(compress(distinct, *roomy.length + 1).length);
    EXPECT_FALSE(compress(distinct, *roomy.length).length);

    const Bytes five(5, 0x41);  // its stream has 9 bytes
    EXPECT_TRUE(compress(five, 10).length);
    EXPECT_FALSE(compress(five, 9).length);
    EXPECT_FALSE(compress(five, 0).length);
}

TEST(CompressBlock, WorstCaseBoundHolds) {
    for (const auto& s : test::roundTripSamples()) {
        const auto got = compress(s.bytes, maxCompressedBlockSize(s.bytes.size()) + 1);
        EXPECT_TRUE(got.length) << s.name;
    }
}

TEST(FindLongestMatch, NearestAmongEqualLengthsAndEdges) {
    //                 0    1    2    3    4    5    6    7    8    9
    const Bytes raw = {'a', 'b', 'c', 'x', 'a', 'b', 'c', 'y', 'a', 'b', 'c', 'x'};
    const MatchIndex index = buildMatchIndex(raw);
    const Match m8 = findLongestMatch(index, 8);  // "abcx" at 0 is longer than "abc" at 4
    ASSERT_TRUE(m8.position);
    EXPECT_EQ(*m8.position, 0u);
    EXPECT_EQ(m8.length, 4u);
    const Match m4 = findLongestMatch(index, 4);  // only position 0
    ASSERT_TRUE(m4.position);
    EXPECT_EQ(*m4.position, 0u);
    EXPECT_EQ(m4.length, 3u);
    EXPECT_FALSE(findLongestMatch(index, 0).position);
    EXPECT_FALSE(findLongestMatch(index, raw.size() - 1).position);  // the last byte has no key

    const Bytes ties = {'q', 'r', 'q', 'r', 'z', 'q', 'r', 'w'};
    const Match t = findLongestMatch(buildMatchIndex(ties), 5);  // "qr" at 0 and at 2: nearest wins
    ASSERT_TRUE(t.position);
    EXPECT_EQ(*t.position, 2u);
    EXPECT_EQ(t.length, 2u);
}

TEST(CompressBlock, MatchesPlainGreedySearchAndRoundTrips) {
    for (const auto& s : test::roundTripSamples()) {
        const auto got = compress(s.bytes, maxCompressedBlockSize(s.bytes.size()) + 1);
        ASSERT_TRUE(got.length) << s.name;
        EXPECT_EQ(got.stream, test::referenceCompress(s.bytes)) << s.name;
        EXPECT_EQ(decompress(got.stream), s.bytes) << s.name;
    }
}

// Damaged blocks (every byte of a few streams changed in turn) must decode exactly as the plain
// bit-by-bit decoding does: the same verdict, and the same bytes when accepted.
TEST(DecompressBlock, DamagedStreamsAgreeWithPlainDecoding) {
    for (const auto& raw : {test::pixels16(3000, 11), test::pixels32(2000, 12), test::randomBytes(500, 13, 4)}) {
        Bytes stream(maxCompressedBlockSize(raw.size()) + 1);
        stream.resize(*compressBlock(raw, stream, nullptr));
        for (std::size_t i = 0; i < stream.size(); ++i) {
            for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
                Bytes damaged = stream;
                damaged[i] ^= flip;
                Bytes out(4096);
                const auto r = decompressBlock(damaged, out);
                const auto expected = test::referenceDecode(damaged, out.size());
                ASSERT_EQ(expected.has_value(), r.status == DecompressStatus::Ok) << i;
                if (expected) {
                    ASSERT_EQ(r.written, expected->size()) << i;
                    EXPECT_TRUE(std::equal(expected->begin(), expected->end(), out.begin())) << i;
                }
            }
        }
    }
}

TEST(TokenTrace, RollbackAndFlushToSink) {
    struct Collect final : TraceSink {
        std::string text;
        void write(std::span<const char> t) override { text.append(t.begin(), t.end()); }
    } sink;
    {
        TokenTrace trace(sink);
        trace.newBlock();
        const auto mark = trace.mark();
        trace.match(12345, 678, false);
        trace.rollback(mark);
        const Bytes run = {0x00, 0x0f, 0xa0, 0xff};
        trace.literalRun(run);
        trace.match(3329, 1000, true);
        EXPECT_TRUE(sink.text.empty());  // buffered until flushed
    }
    EXPECT_EQ(sink.text, "new block\ninsert 4: 00 0f a0 ff \ncopy (off=3329) (len=1000) last!\n");
}

// Numbers of every digit count print as printf's "%d" would.
TEST(TokenTrace, DecimalNumbers) {
    const std::size_t values[] = {1, 9, 10, 42, 99, 100, 101, 999, 1000, 1009, 9999, 10000, 10001, 65535, 65536, 123456789};
    for (const std::size_t v : values) {
        NullTraceSink sink;
        TokenTrace trace(sink);
        trace.match(v, v + 1, false);
        char expected[80];
        std::snprintf(expected, sizeof expected, "copy (off=%zu) (len=%zu) \n", v, v + 1);
        EXPECT_EQ(std::string(trace.pending().begin(), trace.pending().end()), expected);
    }
}

// Run lengths of every digit count, on both sides of the short texts' limit.
TEST(TokenTrace, LiteralRunsOfEveryLength) {
    for (const std::size_t length : {1, 9, 10, 99, 100, 101, 1000}) {
        Bytes run(length);
        std::string expected = "insert " + std::to_string(length) + ": ";
        for (std::size_t i = 0; i < length; ++i) {
            run[i] = static_cast<std::uint8_t>(i * 37);
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x ", run[i]);
            expected += hex;
        }
        NullTraceSink sink;
        TokenTrace trace(sink);
        trace.literalRun(run);
        EXPECT_EQ(std::string(trace.pending().begin(), trace.pending().end()), expected + "\n") << length;
    }
}

}  // namespace
}  // namespace zarp
