#include "reader/whole_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace zarp {
namespace {

TEST(WholeFile, ReadsBytesAndRefusesWhatIsNotAReadableFile) {
    const auto dir = std::filesystem::temp_directory_path() / ("zarp_whole_file_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto data = dir / "data.bin";
    const auto empty = dir / "empty.bin";
    {
        std::ofstream(data, std::ios::binary) << std::string("ZRPM\0\x01\xff", 7);
        std::ofstream(empty, std::ios::binary);
    }
    const auto read = readWholeFile(data.c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->storage, (std::vector<std::uint8_t>{'Z', 'R', 'P', 'M', 0, 1, 0xFF}));
    const auto none = readWholeFile(empty.c_str());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->storage.empty());
    EXPECT_FALSE(readWholeFile((dir / "missing.bin").c_str()));
    EXPECT_FALSE(readWholeFile(dir.c_str()));
    EXPECT_FALSE(readWholeFile(nullptr));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zarp
