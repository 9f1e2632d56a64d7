// Every sample picture converted in-process and read back: each BMP0 stream decompresses to exactly
// the packed rows the encoder produced, in both byte orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "container_walk.h"
#include "converter/conversion_pipeline.h"
#include "string_console.h"

namespace zarp {
namespace {

namespace fs = std::filesystem;

// Only the top level of the folder is read, and Markdown files are left out because they are not
// pictures.
std::vector<fs::path> samplePictures() {
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::directory_iterator(ZARP_SAMPLES_DIR))
        if (entry.is_regular_file() && entry.path().extension() != ".md") pictures.push_back(entry.path());
    // Directory order is unspecified; sorting makes the pictures run in the same order each time.
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

TEST(RoundTrip, SamplesDecompressToTheirPackedPixels) {
    const auto pictures = samplePictures();
    // Too few samples fail here, since an empty list would let the loop below pass without
    // checking anything.
    ASSERT_GE(pictures.size(), 6u);
    for (const fs::path& path : pictures) {
        for (bool littleEndian : {false, true}) {
            SCOPED_TRACE(path.filename().string() + (littleEndian ? " L" : " B"));
            test::StringConsole console;
            // The trace keeps using this sink, so the sink is declared first and outlives it.
            NullTraceSink nowhere;
            TokenTrace trace(nowhere);
            ConversionContext context(console, &trace);
            std::vector<std::vector<std::uint8_t>> packed;
            // Through this pointer the conversion hands back the packed pixels of each frame,
            // which are compared below with the decompressed streams.
            context.packedFrames = &packed;

            const auto bytes = convertImageFile(context, path.string(), littleEndian);
            ASSERT_TRUE(bytes) << console.text();
            const auto container = test::walkContainer(*bytes);
            ASSERT_TRUE(container);
            // These pointers refer to chunks inside `container`, which must stay alive and
            // unchanged while they are used.
            std::vector<const test::WalkedChunk*> frames;
            for (const auto& chunk : container->chunks)
                if (chunk.id == "BMP0") frames.push_back(&chunk);
            // Streams and packed frames are paired by index, so their numbers must agree before
            // the loop.
            ASSERT_EQ(frames.size(), packed.size());
            ASSERT_FALSE(frames.empty());
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const auto& stream = frames[i]->data;
                ASSERT_GE(stream.size(), 12u);
                EXPECT_TRUE(startsWithText(stream.data() + 4, "UCL"));
                EXPECT_EQ(stream[7], littleEndian ? 'L' : 'B');
                // The tag at the start of the stream tells the pixel size: four bytes for ARGB,
                // two for the other formats.
                const std::size_t bytesPerPixel = startsWithText(stream.data(), "ARGB") ? 4 : 2;
                // Widening the width first makes the whole product a size_t calculation.
                EXPECT_EQ(packed[i].size(), std::size_t{container->width} * container->height * bytesPerPixel);
                const auto raw = test::decompressPixelStream(stream);
                ASSERT_TRUE(raw) << "frame " << i;
                // Comparing inside EXPECT_TRUE keeps a failure message to the frame number instead
                // of printing pixel bytes.
                EXPECT_TRUE(*raw == packed[i]) << "frame " << i;
            }
        }
    }
}

}  // namespace
}  // namespace zarp
