/*
 * Checks that readWholeFile returns a file's bytes as a copy in memory, and tells an empty file
 * from one that cannot be read. The second test reads a container, empties the file on disk as
 * decoding starts, and still expects the full frame. CuttingSink does the cutting from inside the
 * decoder's start call and collects the rows for comparison.
 */
#include "reader/whole_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "container_fixture.h"
#include "reader/frame_decoder.h"

namespace zarp {
namespace {

TEST(WholeFile, ReadsBytesAndRefusesWhatIsNotAReadableFile) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("zarp_whole_file_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto data = dir / "data.bin";
    const auto empty = dir / "empty.bin";
    {
        // The length 7 is given because the text holds a zero byte, at which a plain literal would
        // be cut to four characters. Each stream is a temporary, closed at the end of its
        // statement, so the bytes are on file before the read.
        std::ofstream(data, std::ios::binary) << std::string("ZRPM\0\x01\xff", 7);
        std::ofstream(empty, std::ios::binary);
    }
    const auto read = readWholeFile(data.c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->storage, (std::vector<std::uint8_t>{'Z', 'R', 'P', 'M', 0, 1, 0xFF}));
    // An empty file is a success with no bytes, unlike the missing file, the directory and the
    // null path below, which give no result at all.
    const auto none = readWholeFile(empty.c_str());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->storage.empty());
    EXPECT_FALSE(readWholeFile((dir / "missing.bin").c_str()));
    EXPECT_FALSE(readWholeFile(dir.c_str()));
    EXPECT_FALSE(readWholeFile(nullptr));
    std::filesystem::remove_all(dir);
}

// Rows into a vector; the file is cut to nothing once decoding has begun, as when a converter
// rewrites it meanwhile.
class CuttingSink final : public FrameRowSink {
public:
    explicit CuttingSink(std::filesystem::path path) : path_(std::move(path)) {}
    bool start(const FrameShape&) override {
        // The cut happens here, after the file was read and before any row has been handed over.
        std::filesystem::resize_file(path_, 0);
        return true;
    }
    // No buffer is offered, so the pixels are taken from the rows passed to closeBand.
    std::span<std::uint32_t> openBand(std::int32_t, std::int32_t) override { return {}; }
    void closeBand(std::int32_t, std::span<const std::uint32_t> rows, bool) override {
        pixels.insert(pixels.end(), rows.begin(), rows.end());
    }
    std::vector<std::uint32_t> pixels;

private:
    std::filesystem::path path_;
};

TEST(WholeFile, AFileCutWhileItsFrameDecodesGivesTheFrameAsRead) {
    const auto dir = std::filesystem::temp_directory_path() / ("zarp_whole_file_cut_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "cut.zrp";
    // Several pages of pixels, so a cut file no longer holds the pages decoding reaches last.
    testing::Bytes raw(256 * 64 * 2);
    // A fixed seed gives the same pixel bytes on every run. The 256 x 64 two-byte pixels make
    // 32768 bytes, with 512 bytes to a row.
    std::uint32_t state = 1;
    for (auto& b : raw) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    const testing::Bytes container = testing::container(256, 64, {{"BMP0", testing::pixelStream("565 ", 'B', raw, 512)}});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(container.data()), static_cast<std::streamsize>(container.size()));

    const auto file = readWholeFile(path.c_str());
    ASSERT_TRUE(file);
    CuttingSink sink(path);
    std::optional<FrameShape> shape;
    testing::printedBy([&] { shape = decodeFrameRows(file->bytes(), 0, sink, 256); });
    // Confirms that the sink really emptied the file; otherwise the comparison below would prove
    // nothing about the cut.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    ASSERT_TRUE(shape);
    // The expected frame is decoded from the container still in memory, so it does not depend on
    // the file.
    const auto expected = decodeFrame(container, 0);
    ASSERT_TRUE(expected);
    EXPECT_EQ(sink.pixels, expected->pixels);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zarp
