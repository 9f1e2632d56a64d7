/*
 * Checks that mapFile gives the same bytes as reading the whole file, and that decoding from
 * either gives the same result and messages. The fixture writes real files into a temporary folder
 * and removes it after each test.
 */
#include "reader/mapped_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "container_fixture.h"
#include "reader/frame_decoder.h"
#include "reader/whole_file.h"

namespace zarp {
namespace {

// The process id in the folder name keeps test processes running at the same time from deleting
// each other's files.
class MappedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("zarp_mapped_file_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path write(const std::string& name, std::span<const std::uint8_t> bytes) {
        const auto path = dir_ / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path is handed out for mapping.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(MappedFileTest, MapsWhatWholeFileReadsAndRefusesTheSame) {
    const testing::Bytes data = {'Z', 'R', 'P', 'M', 0, 1, 0xFF};
    const auto dataPath = write("data.bin", data);
    const auto emptyPath = write("empty.bin", {});
    const auto mapped = mapFile(dataPath.c_str());
    ASSERT_TRUE(mapped);
    EXPECT_TRUE(std::ranges::equal(mapped->bytes(), data));
    // An empty file is a success with no bytes, unlike a missing file, a folder or a null path.
    // mmap itself rejects a length of zero, so this case cannot go through a plain mapping call.
    const auto empty = mapFile(emptyPath.c_str());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->bytes().empty());
    EXPECT_FALSE(mapFile((dir_ / "missing.bin").c_str()));
    EXPECT_FALSE(mapFile(dir_.c_str()));
    EXPECT_FALSE(mapFile(nullptr));

    // Moving hands the mapping over; the moved-from owner holds nothing.
    MappedFile first = std::move(*mapFile(dataPath.c_str()));
    MappedFile second;
    second = std::move(first);
    EXPECT_TRUE(first.bytes().empty());
    EXPECT_TRUE(std::ranges::equal(second.bytes(), data));
}

// A container cut short on disk decodes through the mapping exactly as through a whole read.
TEST_F(MappedFileTest, TruncatedContainersDecodeAsFromAWholeRead) {
    const testing::Bytes raw(6 * 4 * 2, 0x37);
    const testing::Bytes file = testing::container(6, 4, {{"BMP0", testing::pixelStream("55X5", 'B', raw, 12)}});
    // The cuts fall before the header, one byte short of it, right after it, six bytes into the
    // pixel stream (16 + 8 + 6 = 30) and near the end.
    for (std::size_t size : {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{30}, file.size() - 5, file.size()}) {
        SCOPED_TRACE(size);
        const auto path = write("cut.zrp", std::span(file).first(size));
        // The mapping lives for one round only. The next round truncates the same file, and
        // touching a mapped page beyond the new end would raise SIGBUS.
        const auto mapped = mapFile(path.c_str());
        const auto whole = readWholeFile(path.c_str());
        ASSERT_TRUE(mapped);
        ASSERT_TRUE(whole);
        std::optional<DecodedFrame> fromMap, fromWhole;
        const std::string printedMap = testing::printedBy([&] { fromMap = decodeFrame(mapped->bytes(), 0); });
        const std::string printedWhole = testing::printedBy([&] { fromWhole = decodeFrame(whole->bytes(), 0); });
        EXPECT_EQ(printedMap, printedWhole);
        ASSERT_EQ(fromMap.has_value(), fromWhole.has_value());
        if (fromMap) {
            EXPECT_EQ(fromMap->pixels, fromWhole->pixels);
        }
    }
}

}  // namespace
}  // namespace zarp
