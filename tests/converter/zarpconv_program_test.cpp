// The zarpconv program run as a process: arguments, exit status, console lines and written files.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "container_walk.h"
#include "gif_fixture.h"
#include "imaging/picture.h"
#include "zarpconv_runner.h"

namespace zarp {
namespace {

namespace fs = std::filesystem;
using test::runProgram;
using test::TemporaryFolder;

// Each case starts this executable as a separate process with the fixture's folder as its working
// directory, so relative names in the arguments, and the names echoed on the console, refer to
// files under root().
const std::string PROGRAM = ZARPCONV_PATH;

// The console text without the token trace: the trace lines go, and the name lead-in that the
// first "new block" of a file continues is joined with the line that ends the conversion.
std::vector<std::string> consoleLines(const std::string& output) {
    // Works line by line in output order. A line that merely ends in the marker is a lead-in cut
    // short by the trace, so its front part waits in `pending` until the next line that is not
    // trace. For example "a.png...new block", "insert ...", then a statistics line come out as one
    // entry, "a.png..." plus the statistics.
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line, pending;
    const std::string marker = "new block";
    while (std::getline(in, line)) {
        // This test must come before the suffix test below: a bare "new block" is a later block of
        // the same file and must leave the waiting lead-in untouched.
        if (line.rfind("insert ", 0) == 0 || line.rfind("copy (off=", 0) == 0 || line == marker) continue;
        if (line.size() > marker.size() && line.compare(line.size() - marker.size(), marker.size(), marker) == 0) {
            pending = line.substr(0, line.size() - marker.size());
            continue;
        }
        // When no block was started, `pending` is empty and the line passes through unchanged, as
        // with "Not Valid" lines. Clearing it afterwards keeps one file's name from being put
        // before the next file's line.
        lines.push_back(pending + line);
        pending.clear();
    }
    return lines;
}

std::string leadIn(const std::string& name) {
    // "a.png" has 5 characters and gets 43 dots. A name of 48 characters or more is neither padded
    // nor cut, and the subtraction is reached only for shorter names, so it cannot wrap around.
    return name.size() >= 48 ? name : name + std::string(48 - name.size(), '.');
}

// Builds the expected text after the lead-in. The two totals belong to the caller, start at 0 and
// carry over between calls, so the calls must follow the order of the printed lines. `input` must
// not be 0, since it is a divisor.
std::string statisticsLine(std::int64_t container, std::int64_t input, std::int64_t& totalIn, std::int64_t& totalOut,
                           const char* label, char order, const std::string& source) {
    // The totals grow before the percentage is taken, so the figure in brackets already includes
    // this file.
    totalIn += input;
    totalOut += container;
    // Hundredths of a per cent in whole numbers, rounded down; multiplying first keeps the digits.
    // With container 1234 and input 5000 this gives 2468, printed as " 24.68%".
    const std::int64_t ratio = container * 10000 / input;
    char text[512];
    std::snprintf(text, sizeof text, "%6" PRId64 " %6" PRId64 " %3" PRId64 ".%02" PRId64 "%% (%3" PRId64 "%%) %s%c %s",
                  container, input, ratio / 100, ratio % 100, totalOut * 100 / totalIn, label, order, source.c_str());
    return text;
}

// An opaque picture with a colour gradient, saved as PNG.
void writeOpaquePng(const fs::path& path, int width, int height) {
    // No alpha channel is created, and the tests expect the "565" label for these pictures.
    // ASSERT_TRUE leaves only this function, which is why it returns void; the calling test
    // carries on after a failure here.
    imaging::Picture picture;
    ASSERT_TRUE(picture.create(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelRgb(x, y, static_cast<std::uint32_t>((x * 13) << 16 | (y * 29) << 8 | ((x + y) * 7 & 255)));
    ASSERT_TRUE(picture.savePng(path.string()));
}

// Every pixel half transparent: more than five per cent partial alpha.
void writeTranslucentPng(const fs::path& path, int width, int height) {
    imaging::Picture picture;
    ASSERT_TRUE(picture.create(width, height));
    picture.createAlphaChannel();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, {static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 9), 200, 128}, true);
    ASSERT_TRUE(picture.savePng(path.string()));
}

class ZarpconvProgram : public ::testing::Test {
protected:
    void SetUp() override {
        writeOpaquePng(root() / "a.png", 20, 10);
        fs::create_directory(root() / "in");
        writeOpaquePng(root() / "in" / "b.png", 12, 7);
    }
    const fs::path& root() const { return folder_.path(); }
    test::RunResult run(const std::vector<std::string>& arguments) { return runProgram(PROGRAM, root(), arguments); }

private:
    TemporaryFolder folder_;
};

TEST_F(ZarpconvProgram, ArgumentErrorsEndSilentlyWith255) {
    // In order: no arguments, an unknown option after a complete pair, a name without its option,
    // -o without a value, a folder without an output, and an output without an input. The second
    // case also shows that a valid pair ahead of the bad option does not get converted.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-i", "a.png", "-o", "a.zrp", "-x"},
        {"a.png"},
        {"-i", "a.png", "-o"},
        {"-folder", "in", "-i", "a.png"},
        {"-o", "a.zrp"},
    };
    for (const auto& arguments : cases) {
        const auto result = run(arguments);
        std::string shown;
        for (const auto& a : arguments) shown += a + " ";
        EXPECT_EQ(result.exitStatus, 255) << shown;
        EXPECT_EQ(result.output, "") << shown;
        EXPECT_FALSE(fs::exists(root() / "a.zrp")) << shown;
    }
}

TEST_F(ZarpconvProgram, SingleFileWritesTheContainerAndItsLine) {
    const auto result = run({"-i", "a.png", "-o", "a.zrp"});
    EXPECT_EQ(result.exitStatus, 0);
    const auto container = test::readBytes(root() / "a.zrp");
    std::int64_t totalIn = 0, totalOut = 0;
    const auto lines = consoleLines(result.output);
    // One line is left once the trace is removed. As the totals start at 0, the bracketed figure
    // equals the file's own ratio without its decimals.
    ASSERT_EQ(lines.size(), 1u) << result.output;
    EXPECT_EQ(lines[0], leadIn("a.png") + statisticsLine(static_cast<std::int64_t>(container.size()),
                                                         static_cast<std::int64_t>(fs::file_size(root() / "a.png")),
                                                         totalIn, totalOut, "565", 'B', "a.png"));
    // The trace follows the name on its line and precedes the statistics.
    EXPECT_EQ(result.output.rfind(leadIn("a.png") + "new block\n", 0), 0u);
    // These two checks read the raw output, because consoleLines removes the very text they look
    // for. Calling rfind with position 0 tests for a prefix.
    EXPECT_NE(result.output.find("insert "), std::string::npos);
}

TEST_F(ZarpconvProgram, LastByteOrderOptionWins) {
    struct Case {
        std::vector<std::string> arguments;
        char letter;
    } cases[] = {
        {{"-i", "a.png", "-o", "a.zrp"}, 'B'},
        {{"-l", "-b", "-i", "a.png", "-o", "a.zrp"}, 'B'},
        {{"-b", "-i", "a.png", "-l", "-o", "a.zrp"}, 'L'},
    };
    for (const Case& c : cases) {
        const auto result = run(c.arguments);
        ASSERT_EQ(result.exitStatus, 0);
        const auto container = test::walkContainer(test::readBytes(root() / "a.zrp"));
        ASSERT_TRUE(container);
        // A still picture gives two chunks, with the pixel stream in the second.
        ASSERT_EQ(container->chunks.size(), 2u);
        EXPECT_EQ(container->chunks[1].id, "BMP0");
        ASSERT_GE(container->chunks[1].data.size(), 12u);
        // The stream begins with a four-character pixel tag followed by "UCLB" or "UCLL", so the
        // byte order letter is at index 7. The size check above keeps this index in range.
        EXPECT_EQ(container->chunks[1].data[7], static_cast<std::uint8_t>(c.letter));
        EXPECT_NE(consoleLines(result.output).at(0).find(std::string("565") + c.letter + " a.png"), std::string::npos);
    }
}

TEST_F(ZarpconvProgram, UndecodableSingleFileIsNotValid) {
    test::writeBytes(root() / "x.txt", "just some text");
    const auto result = run({"-i", "x.txt", "-o", "x.zrp"});
    EXPECT_EQ(result.exitStatus, 255);
    // The whole output can be compared without consoleLines: decoding fails before any block is
    // compressed, so no trace splits the line.
    EXPECT_EQ(result.output, leadIn("x.txt") + " Not Valid (x.txt)\n");
    EXPECT_FALSE(fs::exists(root() / "x.zrp"));
    // An empty file is not valid either; a missing one prints nothing.
    test::writeBytes(root() / "empty.png", "");
    EXPECT_EQ(run({"-i", "empty.png", "-o", "x.zrp"}).output, leadIn("empty.png") + " Not Valid (empty.png)\n");
    const auto missing = run({"-i", "missing.png", "-o", "x.zrp"});
    EXPECT_EQ(missing.exitStatus, 255);
    EXPECT_EQ(missing.output, "");
}

TEST_F(ZarpconvProgram, UnwritableOutputComesAfterTheConversion) {
    const auto result = run({"-i", "a.png", "-o", "no/such/folder/a.zrp"});
    EXPECT_EQ(result.exitStatus, 255);
    const auto lines = consoleLines(result.output);
    // The file's own line comes first and the error second, so the output is opened only after the
    // conversion has been reported. Opening it earlier would lose the first line.
    ASSERT_EQ(lines.size(), 2u) << result.output;
    EXPECT_EQ(lines[0].rfind(leadIn("a.png"), 0), 0u);
    EXPECT_EQ(lines[1], "Cannot open output file no/such/folder/a.zrp");
}

TEST_F(ZarpconvProgram, FolderModeWinsOverInputAndSkipsWhatItCannotConvert) {
    fs::create_directory(root() / "in" / "sub");
    writeOpaquePng(root() / "in" / "sub" / "deep.png", 4, 4);
    test::writeBytes(root() / "in" / "notes.txt", "not a picture");
    fs::create_directory(root() / "out");
    const auto result = run({"-folder", "in", "-o", "out", "-i", "a.png"});
    EXPECT_EQ(result.exitStatus, 0);
    const auto lines = consoleLines(result.output);
    // Two entries, for notes.txt and b.png. A third would mean that the program went down into
    // "sub" or converted the -i file as well.
    ASSERT_EQ(lines.size(), 2u) << result.output;
    // Directory order is not fixed, so the loop looks for each line by content instead of by
    // index.
    bool sawNotValid = false, sawPicture = false;
    for (const auto& line : lines) {
        if (line == leadIn("in/notes.txt") + " Not Valid (in/notes.txt)") sawNotValid = true;
        if (line.rfind(leadIn("in/b.png"), 0) == 0 && line.ends_with(" 565B in/b.png")) sawPicture = true;
    }
    EXPECT_TRUE(sawNotValid) << result.output;
    EXPECT_TRUE(sawPicture) << result.output;
    // The container keeps the input's file name, extension included, inside the output folder.
    // Unlike in single-file mode, the invalid notes.txt leaves the exit status at 0.
    EXPECT_TRUE(fs::exists(root() / "out" / "b.png"));
    EXPECT_FALSE(fs::exists(root() / "out" / "notes.txt"));
    EXPECT_FALSE(fs::exists(root() / "out" / "sub"));
    EXPECT_FALSE(fs::exists(root() / "a.zrp"));
    // The lead-in of a.png would contain "a.png.", the name followed by its first dot; "in/b.png"
    // does not match that.
    EXPECT_EQ(result.output.find("a.png."), std::string::npos);  // the -i file is not converted
}

TEST_F(ZarpconvProgram, FolderModeEdgeStatuses) {
    // A missing input folder ends the run with 0 and prints nothing.
    const auto none = run({"-folder", "nowhere", "-o", "out"});
    EXPECT_EQ(none.exitStatus, 0);
    EXPECT_EQ(none.output, "");
    // A missing output folder stops at the first convertible file, naming the composed path.
    const auto result = run({"-folder", "in", "-o", "missing"});
    EXPECT_EQ(result.exitStatus, 255);
    const auto lines = consoleLines(result.output);
    ASSERT_EQ(lines.size(), 2u) << result.output;
    // The path is the -o argument, a slash and the bare file name, without the input folder.
    EXPECT_EQ(lines[1], "Cannot open output file missing/b.png");
}

TEST_F(ZarpconvProgram, StatisticsOfSeveralFilesCarryTheRunningFigure) {
    fs::create_directory(root() / "many");
    writeOpaquePng(root() / "many" / "one.png", 30, 20);
    writeTranslucentPng(root() / "many" / "two.png", 16, 16);
    writeOpaquePng(root() / "many" / "three.png", 5, 40);
    fs::create_directory(root() / "out");
    const auto result = run({"-folder", "many", "-o", "out", "-l"});
    ASSERT_EQ(result.exitStatus, 0);
    const auto lines = consoleLines(result.output);
    ASSERT_EQ(lines.size(), 3u) << result.output;
    std::int64_t totalIn = 0, totalOut = 0;
    for (const auto& line : lines) {
        // Folder entries come in file-system order; the running figure follows that order.
        const std::string name = line.substr(line.rfind(' ') + 1);
        // The source name is what follows the last space, so the files in this test must have
        // names without spaces. "many/two.png" then gives "two.png", which finds both the input
        // and the container of the same name in "out".
        const std::string file = name.substr(name.rfind('/') + 1);
        const auto input = static_cast<std::int64_t>(fs::file_size(root() / "many" / file));
        const auto container = static_cast<std::int64_t>(fs::file_size(root() / "out" / file));
        const char* label = file == "two.png" ? "ARGB" : "565";
        // The totals live outside the loop and grow with each line. Label and letter run together,
        // so two.png ends in "ARGBL many/two.png".
        EXPECT_EQ(line, leadIn(name) + statisticsLine(container, input, totalIn, totalOut, label, 'L', name));
    }
}

TEST_F(ZarpconvProgram, AnimatedGifGetsItsFrameTable) {
    const int w = 6, h = 5;
    struct Case {
        std::vector<int> delays;
        // In these cases the stored time is twice the GIF delay but at least 100: 60 gives 120 and
        // 51 gives 102, while 0, 10 and 50 all give 100.
        std::vector<std::uint32_t> times;
    } cases[] = {
        {{10, 60, 50}, {100, 120, 100}},
        {{0, 0}, {100, 100}},
        {{51, 200}, {102, 400}},
    };
    for (const Case& c : cases) {
        std::vector<test::GifFrame> frames;
        // The fill index is 0, 1 or 2 for at most three frames, so it never equals the corner
        // index 3 and each frame has two colours.
        for (std::size_t i = 0; i < c.delays.size(); ++i)
            frames.push_back(test::gifFrame(w, h, static_cast<std::uint8_t>(i % 4), 3, c.delays[i]));
        ASSERT_TRUE(test::writeGif((root() / "in" / "a.gif").string(), w, h, frames));
        const auto result = run({"-i", "in/a.gif", "-o", "a.zrp"});
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const auto container = test::walkContainer(test::readBytes(root() / "a.zrp"));
        ASSERT_TRUE(container);
        EXPECT_EQ(container->width, static_cast<std::uint32_t>(w));
        EXPECT_EQ(container->height, static_cast<std::uint32_t>(h));
        const std::size_t n = c.delays.size();
        // NAME and ANIM come first, then one BMP0 chunk per frame in frame order.
        ASSERT_EQ(container->chunks.size(), 2 + n);
        EXPECT_EQ(container->chunks[0].id, "NAME");
        // The name is stored as typed on the command line, folder included, with a closing zero
        // byte that counts towards the chunk length.
        EXPECT_EQ(container->chunks[0].data, (std::vector<std::uint8_t>{'i', 'n', '/', 'a', '.', 'g', 'i', 'f', 0}));
        EXPECT_EQ(container->chunks[1].id, "ANIM");
        const auto& table = container->chunks[1].data;
        // Eight bytes of head, with the frame count first, then eight bytes per frame: its index
        // and its time. In the first case frame 1 has its index at byte 16 and its time, 120, at
        // byte 20.
        ASSERT_EQ(table.size(), 8 + 8 * n);
        EXPECT_EQ(readBE32(table.data()), n);
        EXPECT_EQ(readBE32(table.data() + 4), 1u);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(readBE32(table.data() + 8 + 8 * i), i);
            EXPECT_EQ(readBE32(table.data() + 12 + 8 * i), c.times[i]) << "frame " << i;
            EXPECT_EQ(container->chunks[2 + i].id, "BMP0");
        }
    }
}

TEST_F(ZarpconvProgram, PreviewOnlyWhereItsFolderExists) {
    const int w = 6, h = 5;
    ASSERT_TRUE(test::writeGif((root() / "in" / "a.gif").string(), w, h,
                               {test::gifFrame(w, h, 1, 2, 10), test::gifFrame(w, h, 3, 0, 10)}));
    // The three runs depend on their order, as each adds one folder level: none, "zarp", then
    // "zarp/in". All must exit with 0, so an absent preview folder does not count as an error.
    ASSERT_EQ(run({"-i", "in/a.gif", "-o", "a.zrp"}).exitStatus, 0);
    EXPECT_FALSE(fs::exists(root() / "zarp"));  // nothing creates the folder
    fs::create_directory(root() / "zarp");
    ASSERT_EQ(run({"-i", "in/a.gif", "-o", "a.zrp"}).exitStatus, 0);
    EXPECT_FALSE(fs::exists(root() / "zarp" / "in"));
    fs::create_directory(root() / "zarp" / "in");
    ASSERT_EQ(run({"-i", "in/a.gif", "-o", "a.zrp"}).exitStatus, 0);
    // The preview path is "zarp/", the input name as given, and ".png" after the original
    // extension.
    const fs::path previewPath = root() / "zarp" / "in" / "a.gif.png";
    ASSERT_TRUE(fs::exists(previewPath));

    imaging::Picture preview;
    const auto bytes = test::readBytes(previewPath);
    ASSERT_EQ(preview.decodeFromMemory(bytes), imaging::DecodeResult::Ok);
    EXPECT_EQ(preview.width(), w + 2);
    // Two bands per frame, before and after encoding, each h + 3 rows apart, less one row at the
    // end: 4 * 8 - 1 = 31 for h = 5. The width adds one column on each side of the frame.
    EXPECT_EQ(preview.height(), 2 * 2 * (h + 3) - 1);
    const auto mark = preview.pixelWithAlpha(0, 0);
    EXPECT_EQ(mark, (imaging::Bgra{255, 0, 255, 255}));
    // Band 0 holds frame 0 before encoding, its top row lowest: the top-left pixel (index 2,
    // green) at (1, 1), the rest red. Band 2 starts h + 3 rows further up per band.
    EXPECT_EQ(preview.pixelWithAlpha(1, 1), (imaging::Bgra{0, 255, 0, 255}));
    EXPECT_EQ(preview.pixelWithAlpha(2, 1), (imaging::Bgra{0, 0, 255, 255}));
    const int band2 = 2 * (h + 3) + 1;  // frame 1 before encoding: black corner on blue
    EXPECT_EQ(preview.pixelWithAlpha(1, band2), (imaging::Bgra{0, 0, 0, 255}));
    // The far corner of band 2: column 6 and row 17 + 4 = 21, which shows that the frame fills its
    // band. Bgra lists blue first, so this value is pure blue, palette index 3.
    EXPECT_EQ(preview.pixelWithAlpha(w, band2 + h - 1), (imaging::Bgra{255, 0, 0, 255}));
}

// A 100 x 100 GIF with a 16-colour table and minimum code size 11, every pixel sent as a literal
// 12-bit code: the code table fills to 4096 entries after 2046 codes and stays full.
std::string codeSize11Gif() {
    const int side = 100;
    std::string out = "GIF89a";
    auto le16 = [&out](int v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    le16(side);
    le16(side);
    out += {static_cast<char>(0xF3), 0, 0};  // global table of 16 entries
    for (int i = 0; i < 16; ++i) out += {static_cast<char>(i * 16), static_cast<char>(255 - i * 16), static_cast<char>(i * 5)};
    out.push_back(0x2C);
    for (int v : {0, 0, side, side}) le16(v);  // image descriptor: left, top, width, height
    // The image has no colour table of its own and is not interlaced. The minimum code size of 11
    // makes clear 2048, end 2049 and the first code 12 bits wide, already GIF's limit, so the
    // width stays constant.
    out += {0, 11};
    std::string codes;
    std::uint32_t bits = 0;
    int count = 0;
    // Packs codes from the lowest bit up, as GIF requires. At most 7 bits wait between calls, so
    // 19 bits at most are held. Clear (0x800) emits byte 0x00 and leaves the four bits 0x8; a
    // following code 0 then emits 0x08 and 0x00.
    auto put = [&](unsigned code) {
        bits |= code << count;
        for (count += 12; count >= 8; count -= 8, bits >>= 8) codes.push_back(static_cast<char>(bits & 0xFF));
    };
    put(2048);  // clear
    // The pattern stays within 0 to 15, so each code is a palette literal and never a clear or end
    // code.
    for (int i = 0; i < side * side; ++i) put(static_cast<unsigned>((i / 7 + i % side) % 16));
    put(2049);  // end
    if (count > 0) codes.push_back(static_cast<char>(bits & 0xFF));
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        // GIF data travels in blocks of up to 255 bytes, each led by its length. The 10002 codes
        // make 15003 bytes: 58 full blocks and one of 213.
        const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
        out.push_back(static_cast<char>(n));
        out += codes.substr(at, n);
    }
    // A block of length zero ends the image data, and 0x3B ends the file.
    out += {0, 0x3B};
    return out;
}

// A 640 x 426 WBMP with one byte after its rows, as some writers leave it.
std::string wbmpWithTrailingByte() {
    // Type 0 and a zero header byte, then width and height in groups of seven bits, where a set
    // top bit means more follows: 5 * 128 + 0 = 640 and 3 * 128 + 42 = 426. The braces keep the
    // zero bytes, which a string literal would end at.
    std::string out = {0, 0, static_cast<char>(0x85), 0x00, static_cast<char>(0x83), 0x2A};
    // One bit per pixel, so a row of 640 takes 80 bytes.
    for (int row = 0; row < 426; ++row) out += std::string(80, static_cast<char>(row % 3 == 0 ? 0xF0 : 0x0F));
    out.push_back(0);
    return out;
}

TEST_F(ZarpconvProgram, PicturesBrowsersShowConvert) {
    const struct {
        const char* name;
        std::string bytes;
        std::uint32_t width, height;
    } cases[] = {
        {"in/code11.gif", codeSize11Gif(), 100, 100},
        {"in/trailing.wbmp", wbmpWithTrailingByte(), 640, 426},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeBytes(root() / c.name, c.bytes);
        const auto result = run({"-i", c.name, "-o", "x.zrp"});
        ASSERT_EQ(result.exitStatus, 0);
        const auto lines = consoleLines(result.output);
        // The token trace of pictures this size is long, so a failure shows only its first 2000
        // characters.
        ASSERT_EQ(lines.size(), 1u) << result.output.substr(0, 2000);
        EXPECT_TRUE(lines[0].ends_with(std::string(" 565B ") + c.name)) << lines[0];
        const auto container = test::walkContainer(test::readBytes(root() / "x.zrp"));
        ASSERT_TRUE(container);
        EXPECT_EQ(container->width, c.width);
        EXPECT_EQ(container->height, c.height);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro tested above, while Clang answers through __has_feature. That call has its
// own nested #if because a preprocessor without __has_feature could not parse it, even behind a
// defined() check.
#define ZARP_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARP_UNDER_SANITIZER 1
#endif
#endif

TEST_F(ZarpconvProgram, FailedAllocationSkipsOnlyThatFile) {
#ifdef ZARP_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory does not live within an address-space limit";
#else
    // 9 megapixels need about 90 MB (pixels and dither buffer); the process gets 64 MiB.
    fs::create_directory(root() / "out");
    imaging::Picture big;
    ASSERT_TRUE(big.create(3000, 3000));
    ASSERT_TRUE(big.savePng((root() / "in" / "big.png").string()));
    // The limit, 64 * 2^20 bytes, is passed for the converter's process; this test builds the
    // large picture itself without it.
    const auto result = runProgram(PROGRAM, root(), {"-folder", "in", "-o", "out"}, rlim_t{64} << 20);
    EXPECT_EQ(result.exitStatus, 0);
    const auto lines = consoleLines(result.output);
    // Both files must be reported, in either order: the failed one with its message and b.png with
    // normal statistics. The exit status of 0 shows that the run went on to its end.
    ASSERT_EQ(lines.size(), 2u) << result.output.substr(0, 2000);
    for (const auto& line : lines) {
        if (line.rfind("in/big.png", 0) == 0)
            EXPECT_EQ(line, leadIn("in/big.png") + " Out of memory");
        else
            EXPECT_TRUE(line.ends_with(" 565B in/b.png")) << line;
    }
    EXPECT_FALSE(fs::exists(root() / "out" / "big.png"));
    EXPECT_TRUE(fs::exists(root() / "out" / "b.png"));
#endif
}

}  // namespace
}  // namespace zarp
