/*
 * Runs zarpinfo as a child process and compares its text, JSON, exported PNGs and exit status with
 * what the reader library finds in the same container. The containers are made by running zarpconv
 * on the sample pictures, so these tests depend on the converter as well. Damaged files are
 * converted ones with bytes overwritten or cut at offsets found by walking the chunks. Each test
 * has its own temporary folder, and no state passes between them.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "container/zarp_format.h"
#include "reader/container_parser.h"
#include "reader/frame_decoder.h"
#include "zarpconv_runner.h"

namespace {

using zarp::test::readBytes;
using zarp::test::runProgram;
using zarp::test::TemporaryFolder;
namespace fs = std::filesystem;

// zarpinfo with standard error joined to standard output, so messages can be checked.
zarp::test::RunResult zarpinfo(const fs::path& folder, const std::string& arguments) {
    // The arguments go into the shell line unquoted, so one string can hold several options split
    // at spaces. Paths put into it must therefore be free of spaces and shell characters.
    return runProgram("/bin/sh", folder, {"-c", std::string(ZARPINFO_PATH) + " " + arguments + " 2>&1"});
}

// A directory iterator gives entries in no set order; sorting keeps the order of the samples the
// same from run to run.
std::vector<fs::path> samplePictures() {
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::directory_iterator(ZARP_SAMPLES_DIR)) pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

// The fatal ASSERT macros need a void function, so a failed conversion is recorded with
// ADD_FAILURE and the path is returned anyway; the caller goes on and fails on the file itself.
fs::path convert(const fs::path& picture, const fs::path& folder) {
    const fs::path out = folder / (picture.stem().string() + ".zrp");
    const auto run = runProgram(ZARPCONV_PATH, folder, {"-i", picture.string(), "-o", out.string()});
    if (run.exitStatus != 0) ADD_FAILURE() << "zarpconv failed on " << picture;
    return out;
}

// The ARGB values of a PNG file, through libpng's simplified reader.
std::vector<std::uint32_t> readPngArgb(const fs::path& path, std::uint32_t& width, std::uint32_t& height) {
    // libpng wants the structure zeroed and its version set before the first call. On failure the
    // result is empty and width and height keep the caller's values.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGRA;  // little-endian memory order of an ARGB value
    std::vector<std::uint32_t> pixels(std::size_t{image.width} * image.height);
    // A row stride of 0 means rows packed without gaps, which the buffer's width times height
    // relies on. No background colour is needed because the output format keeps alpha.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return pixels;
}

// Offset of the first frame chunk's data in a container.
std::size_t firstFrameData(const std::vector<std::uint8_t>& file) {
    // A chunk starts with a four-byte tag and a four-byte big-endian length, and its data follows
    // at offset 8. Without a frame chunk the result lies past the end of the file, so the caller
    // must check it before writing there.
    std::size_t at = zarp::HEADER_SIZE;
    while (at + 8 <= file.size() && !zarp::startsWithText(file.data() + at, zarp::FRAME_PREFIX))
        at += zarp::paddedChunkSize(zarp::readBE32(file.data() + at + 4));
    return at + 8;
}

TEST(ZarpinfoProgram, EverySampleIsDescribedCheckedAndExportedAsTheReaderDecodesIt) {
    TemporaryFolder folder;
    for (const fs::path& picture : samplePictures()) {
        SCOPED_TRACE(picture.string());
        const fs::path zrp = convert(picture, folder.path());
        const auto bytes = readBytes(zrp);
        // The expected values come from the reader, not from a table, so a new sample picture
        // needs no change here.
        const std::int32_t width = zarp::containerWidth(bytes), height = zarp::containerHeight(bytes);
        const std::int32_t frames = zarp::frameCount(bytes);

        const auto text = zarpinfo(folder.path(), zrp.string() + " --check");
        EXPECT_EQ(text.exitStatus, 0) << text.output;
        EXPECT_NE(text.output.find("size:        " + std::to_string(width) + " x " + std::to_string(height)),
                  std::string::npos)
            << text.output;
        // The newline closes the number: without it an expected 1 would also match 12. The commas
        // in the JSON checks do the same.
        EXPECT_NE(text.output.find("frames:      " + std::to_string(frames) + "\n"), std::string::npos) << text.output;
        EXPECT_NE(text.output.find("check: every frame decodes completely"), std::string::npos);

        const auto json = zarpinfo(folder.path(), "--json " + zrp.string());
        EXPECT_EQ(json.exitStatus, 0);
        EXPECT_NE(json.output.find("\"width\": " + std::to_string(width) + ","), std::string::npos) << json.output;
        EXPECT_NE(json.output.find("\"frameCount\": " + std::to_string(frames) + ","), std::string::npos);
        // A container with a single frame must report null for its loop count, not a number.
        const std::string loops = frames > 1 ? std::to_string(zarp::loopCount(bytes)) : "null";
        EXPECT_NE(json.output.find("\"loopCount\": " + loops + ","), std::string::npos) << json.output;
        if (frames > 1) {
            EXPECT_NE(json.output.find("{\"index\": 1, \"time\": " + std::to_string(zarp::frameTime(bytes, 1))),
                      std::string::npos);
        }

        const fs::path pngs = folder.path() / (picture.stem().string() + "-frames");
        const auto exported = zarpinfo(folder.path(), "--png " + pngs.string() + " " + zrp.string());
        ASSERT_EQ(exported.exitStatus, 0) << exported.output;
        for (std::int32_t i = 0; i < frames; ++i) {
            // Exported files count from zero, padded to four digits: frame-0000.png,
            // frame-0012.png. Larger indexes only widen the name, and even ten digits fit the
            // buffer.
            char name[32];
            std::snprintf(name, sizeof name, "frame-%04d.png", i);
            std::uint32_t w = 0, h = 0;
            const auto png = readPngArgb(pngs / name, w, h);
            const auto frame = zarp::decodeFrame(bytes, i);
            ASSERT_TRUE(frame.has_value());
            EXPECT_EQ(w, static_cast<std::uint32_t>(width));
            EXPECT_EQ(h, static_cast<std::uint32_t>(height));
            // Comparing inside EXPECT_TRUE reports just the frame number on a mismatch, without
            // listing pixel values.
            EXPECT_TRUE(png == frame->pixels) << "frame " << i;
        }
    }
}

TEST(ZarpinfoProgram, BrokenFramesFailTheCheckWithTheReason) {
    TemporaryFolder folder;
    const fs::path zrp = convert(fs::path(ZARP_SAMPLES_DIR) / "rgba_gradient.png", folder.path());
    const auto good = readBytes(zrp);
    const std::size_t stream = firstFrameData(good);
    // The cases below write up to offset 15 of the frame data and fill from offset 16, so at least
    // one byte must lie there.
    ASSERT_LT(stream + 16, good.size());

    struct Case {
        const char* name;
        // A plain function pointer accepts only lambdas that capture nothing, which is why the
        // stream offset is passed as a parameter.
        void (*breakIt)(std::vector<std::uint8_t>&, std::size_t stream);
        const char* reason;
    };
    // The frame data begins with the format tag; the first block's length is at offset 12 and its
    // bytes start at 16. Each case damages one of these, or cuts 20 bytes off the file so that its
    // frame is no longer whole.
    const Case cases[] = {
        {"block length beyond the stream",
         [](std::vector<std::uint8_t>& f, std::size_t s) { zarp::writeBE32(f.data() + s + 12, 0x00FFFFFF); },
         "block 0: block reaches past the end of the pixel stream"},
        {"block bytes without an end marker",
         [](std::vector<std::uint8_t>& f, std::size_t s) {
             // Filling starts after the block's length, which stays valid, so the check gets as
             // far as decompressing and fails there.
             for (std::size_t i = s + 16; i < f.size(); ++i) f[i] = 0xFF;
         },
         "block 0: block does not decompress"},
        {"unknown pixel format",
         [](std::vector<std::uint8_t>& f, std::size_t s) { f[s] = 'Q'; }, "unknown pixel format tag"},
        {"file cut inside the frame",
         [](std::vector<std::uint8_t>& f, std::size_t) { f.resize(f.size() - 20); },
         "the file holds 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so damage from one never reaches the next.
        auto broken = good;
        c.breakIt(broken, stream);
        const fs::path path = folder.path() / "broken.zrp";
        zarp::test::writeBytes(path, std::string(broken.begin(), broken.end()));
        const auto run = zarpinfo(folder.path(), "--check broken.zrp");
        EXPECT_EQ(run.exitStatus, 1) << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("check: every frame decodes completely"), std::string::npos);
    }
}

// Status 2 stands for a wrong command line, 3 for a path that can't be read as a file, and 4 for a
// file that is not a container.
TEST(ZarpinfoProgram, CommandLineAndFileErrorsHaveTheirExitStatus) {
    TemporaryFolder folder;
    zarp::test::writeBytes(folder.path() / "short.zrp", "ZRPM00");
    // The arguments are a std::string because one case builds its path from ZARP_SAMPLES_DIR; the
    // messages are literals and can stay pointers.
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"--help", 0, "Usage: zarpinfo"},
        {"", 2, "zarpinfo: no file given"},
        {"--frobnicate a.zrp", 2, "unknown option --frobnicate"},
        {"--png", 2, "--png needs a folder"},
        {"a.zrp b.zrp", 2, "one file at a time"},
        {"missing.zrp", 3, "missing.zrp: no such file"},
        {".", 3, "is a folder"},
        {std::string(ZARP_SAMPLES_DIR) + "/rgb_gradient.png", 4, "not a ZARP container"},
        {"short.zrp", 4, "not a ZARP container"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = zarpinfo(folder.path(), c.arguments);
        EXPECT_EQ(run.exitStatus, c.status) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

}  // namespace
