// Every sample picture through the converter and back through the frame decoder: each decoded frame
// is the converter's packed pixels, expanded by the reader's rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "container/zarp_format.h"
#include "converter/console_output.h"
#include "converter/conversion_pipeline.h"
#include "reader/container_parser.h"
#include "reader/frame_decoder.h"
#include "reader/pixel_expansion.h"

namespace zarp {
namespace {

// Discards what the converter prints, so that only test failures reach the output.
class QuietConsole final : public ConsoleOutput {
public:
    void write(std::string_view) override {}
    void flush() override {}
};

// The reader's value for packed pixel i of a stream with this tag and byte order.
std::uint32_t expectedPixel(std::string_view tag, bool bigEndian, const std::vector<std::uint8_t>& packed, std::size_t i) {
    if (tag == TAG_ARGB8888) {
        const std::uint8_t* p = packed.data() + 4 * i;
        // Bytes 11 22 33 44 (hex) give 0x11223344 in big-endian order and 0x44332211 in
        // little-endian order. No expansion follows, as the value already has 32 bits.
        return bigEndian ? readBE32(p)
                         : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
    const std::uint8_t* p = packed.data() + 2 * i;
    // The shift promotes the bytes to int, hence the cast back to 16 bits. Bytes 12 34 (hex) give
    // 0x1234 in big-endian order and 0x3412 in little-endian order.
    const auto v = static_cast<std::uint16_t>(bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
    return tag == TAG_RGBA55X5 ? expand55X5(v) : expand565(v);
}

TEST(ConversionRoundTrip, SamplesDecodeToTheirPackedPixels) {
    const std::filesystem::path samples = ZARP_SAMPLES_DIR;
    int frames = 0;
    std::map<std::string, int> framesByTag;
    for (const auto& entry : std::filesystem::directory_iterator(samples)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (bool littleEndian : {false, true}) {
            SCOPED_TRACE(entry.path().filename().string() + (littleEndian ? " -l" : " -b"));
            QuietConsole console;
            ConversionContext context(console);
            std::vector<std::vector<std::uint8_t>> packed;
            // The converter stores each frame's packed pixels here, which gives the test a
            // reference that has not passed through compression or the reader.
            context.packedFrames = &packed;
            const std::string name = entry.path().filename().string();
            const auto container = convertImageData(context, input, littleEndian, name, name,
                                                    "no-such-folder/" + name + ".png");
            ASSERT_TRUE(container) << "the converter refused a sample";
            const std::span<const std::uint8_t> file(*container);
            const std::int32_t width = containerWidth(file), height = containerHeight(file);
            ASSERT_EQ(frameCount(file), static_cast<std::int32_t>(packed.size()));
            for (std::size_t f = 0; f < packed.size(); ++f) {
                // findNthChunk counts from 1 while decodeFrame counts from 0, so frame f is chunk
                // f + 1.
                const auto stream = findNthChunk(firstChunk(file), FRAME_PREFIX, static_cast<std::uint32_t>(f + 1));
                // The size must be known before the tag in bytes 0 to 3 and the byte order in byte
                // 7 are read. A failed ASSERT leaves the whole test, so later samples are then not
                // checked.
                ASSERT_TRUE(stream && stream->size() >= STREAM_HEADER_SIZE);
                const std::string_view tag(reinterpret_cast<const char*>(stream->data()), 4);
                const bool bigEndian = (*stream)[7] == BYTE_ORDER_BIG;
                EXPECT_EQ(bigEndian, !littleEndian);
                ::testing::internal::CaptureStdout();  // frames wider than 256 pixels report every row
                const auto frame = decodeFrame(file, static_cast<std::int32_t>(f));
                ::testing::internal::GetCapturedStdout();
                // This check has to stay below the end of the capture: returning from the test
                // with the capture still open would break the next one, as GoogleTest allows a
                // single stdout capture at a time.
                ASSERT_TRUE(frame) << "frame " << f;
                ASSERT_EQ(frame->pixels.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
                // Mismatches are counted and checked once, so a wrongly decoded frame gives one
                // failure instead of one for each pixel.
                std::size_t mismatches = 0;
                for (std::size_t i = 0; i < frame->pixels.size(); ++i)
                    mismatches += frame->pixels[i] != expectedPixel(tag, bigEndian, packed[f], i);
                EXPECT_EQ(mismatches, 0u) << "frame " << f << " (" << tag << ")";
                ++frames;
                ++framesByTag[std::string(tag)];
            }
        }
    }
    // With an empty samples folder the loop would check nothing and still pass, so at least one
    // decoded frame is required.
    EXPECT_GT(frames, 0);
    // The samples hold opaque, transparent-colour and alpha pictures: every format is exercised.
    EXPECT_EQ(framesByTag.size(), 3u);
}

}  // namespace
}  // namespace zarp
