/*
 * Writes small pictures with writePng and decodes them again with readPng, so the checks are on
 * pixels and not on the bytes of the file. Failures are expected in the returned result, not as
 * exceptions.
 */
#include "animhost/animsnap/png_picture_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "png_reading.h"

namespace {

// The process id keeps test processes that run at the same time from sharing a file.
std::filesystem::path scratchFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()) + ".png");
}

TEST(PngPictureWriter, ArgbWordsBecomeRgbaBytesRowByRow) {
    // 3 × 2: opaque red, green, blue; then translucent grey, transparent black, opaque white.
    const std::vector<std::uint32_t> pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                               0x80404040, 0x00000000, 0xFFFFFFFF};
    auto path = scratchFile("animsnap-writer");
    auto result = animsnap::writePng(path, 3, 2, pixels);
    ASSERT_TRUE(result.ok) << result.error;
    auto picture = animsnap::test::readPng(path);
    // The file is removed before the assertions, so a failed check does not leave it behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 3u);
    EXPECT_EQ(picture->height, 2u);
    // Alpha moves from the top byte of the word to the last byte, and colours are not rescaled by
    // it: 0x80404040 becomes 64, 64, 64, 128.
    const std::vector<std::uint8_t> expected = {255, 0, 0, 255,  0, 255, 0, 255,  0, 0, 255, 255,
                                                64, 64, 64, 128,  0, 0, 0, 0,      255, 255, 255, 255};
    EXPECT_EQ(picture->rgba, expected);
}

TEST(PngPictureWriter, FailuresAreReportedNotWritten) {
    const std::vector<std::uint32_t> pixels(5, 0xFF000000);
    auto shortPath = scratchFile("animsnap-short");
    EXPECT_FALSE(animsnap::writePng(shortPath, 3, 2, pixels).ok);  // 5 pixels for a 3 × 2 frame
    EXPECT_FALSE(std::filesystem::exists(shortPath));
    auto unwritable = animsnap::writePng("/nonexistent-folder/frame.png", 1, 1, pixels);
    EXPECT_FALSE(unwritable.ok);
    EXPECT_FALSE(unwritable.error.empty());
}

}  // namespace
