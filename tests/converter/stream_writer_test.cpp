// Pixel stream writer: block sizes, the header, blocks parsed back and decoded, non-shrinking
// blocks stored anyway, and the refusals (row too wide, destination too small).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/zarp_format.h"
#include "codec/block_compressor.h"
#include "converter/pixel_stream_writer.h"
#include "codec/block_decompressor.h"
#include "tests/codec/sample_data.h"

namespace zarp {
namespace {

using test::Bytes;

struct Parsed {
    std::size_t nominal = 0;
    std::vector<std::size_t> rawSizes;
    Bytes raw;
    bool ok = false;
};

// Walks the blocks of a stream and decodes each one, as a reader would.
Parsed parseStream(std::span<const std::uint8_t> stream) {
    Parsed p;
    if (stream.size() < STREAM_HEADER_SIZE) return p;
    p.nominal = readBE32(stream.data() + 8);
    std::size_t pos = STREAM_HEADER_SIZE;
    while (pos < stream.size()) {
        if (stream.size() - pos < BLOCK_HEADER_SIZE) return p;
        const std::size_t c = readBE32(stream.data() + pos);
        pos += BLOCK_HEADER_SIZE;
        if (c > stream.size() - pos) return p;
        Bytes block(STREAM_BLOCK_SIZE);
        const auto r = decompressBlock(stream.subspan(pos, c), block);
        if (r.status != DecompressStatus::Ok) return p;
        p.rawSizes.push_back(r.written);
        p.raw.insert(p.raw.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(r.written));
        pos += c;
    }
    p.ok = true;
    return p;
}

struct Frame {
    std::size_t width, height, bpp;
    std::size_t nominal;
    std::vector<std::size_t> blocks;
};

TEST(PixelStreamWriter, BlockSizesAndRoundTrip) {
    const std::vector<Frame> frames = {
        {16, 16, 2, 512, {512}},
        {100, 100, 2, 8000, {8000, 8000, 4000}},
        {2048, 2, 4, 8192, {8192, 8192}},
        {10, 10, 2, 200, {200}},
        {64, 32, 4, 8192, {8192}},
        {1, 1, 2, 2, {2}},
    };
    for (const auto& f : frames) {
        const std::size_t raw = f.width * f.height * f.bpp;
        const Bytes pixels = f.bpp == 2 ? test::pixels16(raw, 3) : test::pixels32(raw, 3);
        EXPECT_EQ(nominalBlockSize(f.width, f.height, f.bpp), f.nominal);
        Bytes out(maxPixelStreamSize(f.width, f.height, f.bpp));
        const auto tag = f.bpp == 2 ? TAG_RGB565 : TAG_ARGB8888;
        const auto r = writePixelStream(pixels, f.width, f.height, out, STREAM_BLOCK_SIZE, f.bpp, tag, nullptr);
        ASSERT_EQ(r.status, StreamStatus::Ok) << f.width;
        ASSERT_LE(r.written, out.size());
        EXPECT_TRUE(startsWithText(out.data(), tag));
        EXPECT_TRUE(startsWithText(out.data() + 4, "UCLB"));
        const auto parsed = parseStream(std::span(out).first(r.written));
        ASSERT_TRUE(parsed.ok) << f.width;
        EXPECT_EQ(parsed.nominal, f.nominal);
        EXPECT_EQ(parsed.rawSizes, f.blocks);
        EXPECT_EQ(parsed.raw, pixels);
    }
}

// 10 x 10 "565 " pixels: one block, so the stream is the header, one length and one block.
TEST(PixelStreamWriter, SmallFrameLayout) {
    const Bytes pixels = test::pixels16(200, 9);
    Bytes out(maxPixelStreamSize(10, 10, 2));
    const auto r = writePixelStream(pixels, 10, 10, out, STREAM_BLOCK_SIZE, 2, TAG_RGB565, nullptr);
    ASSERT_EQ(r.status, StreamStatus::Ok);
    const std::size_t c = readBE32(out.data() + 12);
    EXPECT_EQ(r.written, 12 + 4 + c);
    EXPECT_EQ(readBE32(out.data() + 8), 200u);
}

// Noise does not shrink: the block is stored anyway and decodes; only the stored attempt is traced.
TEST(PixelStreamWriter, StoresBlocksThatDoNotShrink) {
    const Bytes noise = test::uniquePairs(32 * 32 * 4);
    Bytes direct(noise.size());
    ASSERT_FALSE(compressBlock(noise, direct, nullptr));

    Bytes out(maxPixelStreamSize(32, 32, 4));
    struct Collect final : TraceSink {
        std::string text;
        void write(std::span<const char> t) override { text.append(t.begin(), t.end()); }
    } sink;
    TokenTrace trace(sink);
    const auto r = writePixelStream(noise, 32, 32, out, STREAM_BLOCK_SIZE, 4, TAG_ARGB8888, &trace);
    ASSERT_EQ(r.status, StreamStatus::Ok);
    EXPECT_GT(r.written, 12 + 4 + noise.size());
    const auto parsed = parseStream(std::span(out).first(r.written));
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.raw, noise);
    // All text reached the sink, with one "new block" per stored block.
    EXPECT_TRUE(trace.pending().empty());
    std::size_t newBlocks = 0;
    for (std::size_t at = sink.text.find("new block\n"); at != std::string::npos; at = sink.text.find("new block\n", at + 1))
        ++newBlocks;
    EXPECT_EQ(newBlocks, 1u);
}

TEST(PixelStreamWriter, Refusals) {
    const Bytes pixels(8194 * 2, 0);
    Bytes out(1 << 16);
    // A 4097-pixel row of 2 bytes is longer than a block.
    EXPECT_EQ(nominalBlockSize(4097, 2, 2), 0u);
    EXPECT_EQ(maxPixelStreamSize(4097, 2, 2), 0u);
    EXPECT_EQ(writePixelStream(pixels, 4097, 2, out, STREAM_BLOCK_SIZE, 2, TAG_RGB565, nullptr).status,
              StreamStatus::RowTooWide);
    // Pixels shorter than the frame, bad tag, zero bytes per pixel.
    EXPECT_EQ(writePixelStream(pixels, 100, 100, out, STREAM_BLOCK_SIZE, 2, TAG_RGB565, nullptr).status,
              StreamStatus::InvalidArguments);
    EXPECT_EQ(writePixelStream(pixels, 10, 10, out, STREAM_BLOCK_SIZE, 2, "565", nullptr).status,
              StreamStatus::InvalidArguments);
    EXPECT_EQ(writePixelStream(pixels, 10, 10, out, STREAM_BLOCK_SIZE, 0, TAG_RGB565, nullptr).status,
              StreamStatus::InvalidArguments);
}

// Every destination shorter than the stream is refused without writing past it (the vector is
// sized exactly, so AddressSanitizer sees any overrun).
TEST(PixelStreamWriter, DestinationTooSmallAtEverySize) {
    const Bytes pixels = test::pixels16(40 * 20 * 2, 5);
    Bytes full(maxPixelStreamSize(40, 20, 2));
    const auto r = writePixelStream(pixels, 40, 20, full, 512, 2, TAG_RGB565, nullptr);
    ASSERT_EQ(r.status, StreamStatus::Ok);
    for (std::size_t size = 0; size < r.written; ++size) {
        Bytes out(size);
        EXPECT_EQ(writePixelStream(pixels, 40, 20, out, 512, 2, TAG_RGB565, nullptr).status,
                  StreamStatus::DestinationTooSmall)
            << size;
    }
    Bytes exact(r.written);
    EXPECT_EQ(writePixelStream(pixels, 40, 20, exact, 512, 2, TAG_RGB565, nullptr).status, StreamStatus::Ok);
}

}  // namespace
}  // namespace zarp
