// The pipeline in-process: report cells, refusals with their notes, and the name versus source path.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "container_walk.h"
#include "converter/conversion_pipeline.h"
#include "gif_fixture.h"
#include "imaging/picture.h"
#include "string_console.h"
#include "zarpconv_runner.h"

namespace zarp {
namespace {

using test::StringConsole;

// Runs convertImageData in memory on small PNG and GIF inputs, then checks the container, console
// text, report cells, totals and packed frames. Inputs are written to a temporary folder and read
// back as bytes, and some GIFs are then damaged in place. A Conversion object holds the state of
// one run; optional outputs such as the report and the packed frames are pointers in its context
// and have to be set before run(). Expected texts are rebuilt here from the input and container
// sizes, since compressed sizes are not fixed in the tests.
std::string leadIn(const std::string& name) { return name + std::string(name.size() < 48 ? 48 - name.size() : 0, '.'); }

std::vector<std::uint8_t> pngBytes(int width, int height) {
    test::TemporaryFolder folder;
    const auto path = folder.path() / "p.png";
    imaging::Picture picture;
    EXPECT_TRUE(picture.create(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixelRgb(x, y, static_cast<std::uint32_t>(x * 977 + y * 31));
    EXPECT_TRUE(picture.savePng(path.string()));
    return test::readBytes(path);
}

// Makes one full-screen frame per delay. The fill index cycles through 1, 2, 3 (red, green, blue)
// and the top-left pixel is index 0 (black), so passing 0 as transparentIndex makes just that
// corner transparent.
std::vector<std::uint8_t> gifBytes(int width, int height, const std::vector<int>& delays, int transparentIndex = -1) {
    test::TemporaryFolder folder;
    const auto path = folder.path() / "g.gif";
    std::vector<test::GifFrame> frames;
    for (std::size_t i = 0; i < delays.size(); ++i)
        frames.push_back(test::gifFrame(width, height, static_cast<std::uint8_t>(1 + i % 3), 0, delays[i], transparentIndex));
    EXPECT_TRUE(test::writeGif(path.string(), width, height, frames));
    return test::readBytes(path);
}

// `console` is declared before `context` because members are initialised in declaration order and
// the context is built from the console. With a report, the context points at this object's own
// stream, so a copy would still point at the source object's stream.
struct Conversion {
    StringConsole console;
    std::ostringstream report;
    ConversionContext context{console};
    std::optional<std::vector<std::uint8_t>> container;

    explicit Conversion(bool withReport = false) {
        if (withReport) context.reportFile = &report;
    }
    void run(const std::vector<std::uint8_t>& input, const std::string& source, const std::string& name) {
        container = convertImageData(context, input, false, source, name, "no-such-folder/preview.png");
    }
};

std::string cellsAfterSuccess(int w, int h, std::size_t input, std::size_t container, const std::string& flags) {
    // Ratio in hundredths of a percent, truncated: 1234 of 5678 bytes gives 2173, printed as
    // 21.73. The product is formed in 64 bits.
    const std::int64_t ratio = static_cast<std::int64_t>(container) * 10000 / static_cast<std::int64_t>(input);
    char text[512];
    std::snprintf(text, sizeof text,
                  "<td><font face=verdana size=-2>%4d x %4d</td><td><font face=verdana size=-2>PNG: %5zu</td>"
                  "<td><font face=verdana size=-2>UCL: %5zu</td><td><font face=verdana size=-2> %3d.%02d </td>"
                  "<td><font face=verdana size=-2>",
                  w, h, input, container, static_cast<int>(ratio / 100), static_cast<int>(ratio % 100));
    return text + flags + "</td>\n";
}

TEST(ConversionPipeline, ReportCellsOfAStill) {
    const auto input = pngBytes(9, 4);
    Conversion c(true);
    c.run(input, "src/p.png", "p.png");
    ASSERT_TRUE(c.container);
    EXPECT_EQ(c.report.str(), "<td><img src='src/p.png'></td><td><font face=verdana size=-2>src/p.png</td>" +
                                  cellsAfterSuccess(9, 4, input.size(), c.container->size(), " ALPHA(0,0)  565 "));
}

TEST(ConversionPipeline, ReportCellsOfAnAnimationShowStoredDelays) {
    const auto input = gifBytes(4, 3, {10, 60, 0});
    Conversion c(true);
    c.run(input, "a.gif", "a.gif");
    ASSERT_TRUE(c.container);
    // The delays appear in frame order as given, including the 0, which is not replaced by a
    // default. PALETTE is listed for this GIF but not for the true-colour PNG still.
    EXPECT_EQ(c.report.str(), "<td><img src='a.gif'></td><td><font face=verdana size=-2>a.gif</td>" +
                                  cellsAfterSuccess(4, 3, input.size(), c.container->size(),
                                                    " ANIM(10,60,0)  PALETTE  ALPHA(0,0)  565 "));
}

TEST(ConversionPipeline, ReportOfAnUndecodableInput) {
    Conversion c(true);
    c.run({'n', 'o', 'p', 'e'}, "x.txt", "x.txt");
    EXPECT_FALSE(c.container);
    // A refused input still gets its leading cells and a line end, but no size cells.
    EXPECT_EQ(c.report.str(), "<td><img src='x.txt'></td><td><font face=verdana size=-2>x.txt</td>\n");
    EXPECT_EQ(c.console.text(), leadIn("x.txt") + " Not Valid (x.txt)\n");
    EXPECT_EQ(c.context.totals.totalInputBytes, 0);
}

TEST(ConversionPipeline, NameAndSourcePathPlayTheirParts) {
    const auto input = pngBytes(3, 3);
    Conversion c;
    // Source path and name differ on purpose, so each output shows which of the two it used: the
    // name in the lead-in and NAME chunk, the source path at the end of the statistics line.
    c.run(input, "the/source.png", "shown");
    ASSERT_TRUE(c.container);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(c.console.text().rfind(leadIn("shown"), 0), 0u);
    EXPECT_TRUE(c.console.text().ends_with(" 565B the/source.png\n")) << c.console.text();
    const auto walked = test::walkContainer(*c.container);
    ASSERT_TRUE(walked);
    EXPECT_EQ(walked->chunks.at(0).data, (std::vector<std::uint8_t>{'s', 'h', 'o', 'w', 'n', 0}));
    EXPECT_EQ(c.context.totals.totalInputBytes, static_cast<std::int64_t>(input.size()));
    EXPECT_EQ(c.context.totals.totalOutputBytes, static_cast<std::int64_t>(c.container->size()));
}

TEST(ConversionPipeline, RowWiderThanABlockIsRefusedWithANote) {
    const auto input = pngBytes(4097, 1);  // 565: 8194 bytes per row
    Conversion c(true);
    c.run(input, "wide.png", "wide.png");
    EXPECT_FALSE(c.container);
    EXPECT_EQ(c.console.text(), leadIn("wide.png") + " Row too wide (8194 bytes)\n");
    EXPECT_EQ(c.report.str(), "<td><img src='wide.png'></td><td><font face=verdana size=-2>wide.png</td>\n");
    // Refused inputs must not count towards the totals, or the running ratio would include files
    // that produced no container.
    EXPECT_EQ(c.context.totals.totalInputBytes, 0);
}

TEST(ConversionPipeline, FrameLimitKeepsTheTableHonest) {
    // 1021 frames fill the chunk list exactly; one more is refused before anything is encoded.
    Conversion fits;
    fits.run(gifBytes(1, 1, std::vector<int>(MAX_FRAMES, 5)), "fits.gif", "fits.gif");
    ASSERT_TRUE(fits.container);
    const auto walked = test::walkContainer(*fits.container);
    ASSERT_TRUE(walked);
    // The two extra chunks are NAME and ANIM, in that order before the frames; ANIM data begins
    // with the big-endian frame count.
    EXPECT_EQ(walked->chunks.size(), static_cast<std::size_t>(MAX_FRAMES) + 2);
    EXPECT_EQ(readBE32(walked->chunks.at(1).data.data()), static_cast<std::uint32_t>(MAX_FRAMES));

    Conversion refused;
    refused.run(gifBytes(1, 1, std::vector<int>(MAX_FRAMES + 1, 5)), "many.gif", "many.gif");
    EXPECT_FALSE(refused.container);
    EXPECT_EQ(refused.console.text(), leadIn("many.gif") + " Too many frames (1022)\n");
}

TEST(ConversionPipeline, UndecodableLaterFramesAreEncodedCyan) {
    const int w = 4, h = 3;
    auto input = gifBytes(w, h, {10, 10, 10});
    // Spoil frame 1: find its image descriptor (the second one) and give its LZW data a literal
    // width of 0, which no decoder can start from. (Damaged codes after a good width are not
    // enough: the frame then shows the rows decoded before them, as browsers show it.)
    const std::uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, w, 0, h, 0, 0};
    std::size_t found = 0, at = 0;
    // The strict bound guarantees that a byte follows the matched descriptor, and the loop stops
    // at the second match, leaving `at` on frame 1.
    for (std::size_t i = 0; i + sizeof descriptor < input.size() && found < 2; ++i)
        if (std::equal(std::begin(descriptor), std::end(descriptor), input.begin() + static_cast<std::ptrdiff_t>(i))) {
            ++found;
            at = i;
        }
    ASSERT_EQ(found, 2u);
    // The descriptor's last byte is 0, meaning no local palette, so the LZW literal width comes
    // directly after it.
    const std::size_t literalWidth = at + sizeof descriptor;
    ASSERT_LT(literalWidth, input.size());
    input[literalWidth] = 0;

    Conversion c;
    std::vector<std::vector<std::uint8_t>> packed;
    c.context.packedFrames = &packed;
    c.run(input, "bad.gif", "bad.gif");
    ASSERT_TRUE(c.container) << c.console.text();
    ASSERT_EQ(packed.size(), 3u);
    // Frame 1 no longer decodes, and frame 2 builds on it: both come out cyan, 0x07FF in 565.
    std::vector<std::uint8_t> cyan;
    // Twelve pixels of two bytes each, high byte first: 24 bytes in all.
    for (int i = 0; i < w * h; ++i) cyan.insert(cyan.end(), {0x07, 0xFF});
    // Frame 0 precedes the damage and has to keep its own colours.
    EXPECT_NE(packed[0], cyan);
    EXPECT_EQ(packed[1], cyan);
    EXPECT_EQ(packed[2], cyan);
    const auto walked = test::walkContainer(*c.container);
    ASSERT_TRUE(walked);
    EXPECT_EQ(walked->chunks.size(), 5u);  // NAME, ANIM and all three frames
}

TEST(ConversionPipeline, GifWhoseDataEndsEarlyConvertsAsBrowsersShowIt) {
    const int w = 4, h = 3;
    auto input = gifBytes(w, h, {10});
    // Double the frame's and the screen's height: the data then ends after the first half.
    const std::uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, w, 0, h, 0};
    const auto at = std::search(input.begin(), input.end(), std::begin(descriptor), std::end(descriptor));
    ASSERT_NE(at, input.end());
    // Offset 7 in the descriptor is the low byte of the frame height, and offset 8 in the file
    // that of the screen height. Both change together so that the frame still fits the screen.
    at[7] = 2 * h;
    input[8] = 2 * h;
    Conversion c;
    std::vector<std::vector<std::uint8_t>> packed;
    c.context.packedFrames = &packed;
    c.run(input, "short.gif", "short.gif");
    ASSERT_TRUE(c.container) << c.console.text();
    const auto walked = test::walkContainer(*c.container);
    ASSERT_TRUE(walked);
    EXPECT_EQ(walked->width, static_cast<std::uint32_t>(w));
    EXPECT_EQ(walked->height, static_cast<std::uint32_t>(2 * h));
    ASSERT_EQ(packed.size(), 1u);
    // One half holds the decoded rows (red), the other the background (black, 0 in 565).
    ASSERT_EQ(packed[0].size(), static_cast<std::size_t>(w * 2 * h * 2));
    const auto middle = packed[0].begin() + static_cast<std::ptrdiff_t>(packed[0].size() / 2);
    const auto black = [](std::uint8_t b) { return b == 0; };
    const bool firstBlack = std::all_of(packed[0].begin(), middle, black);
    const bool secondBlack = std::all_of(middle, packed[0].end(), black);
    // Exactly one half may be entirely black. Which one depends on the stored row order, so the
    // test leaves that open; the black corner pixel does not matter because the rest of its half
    // is red.
    EXPECT_NE(firstBlack, secondBlack);
}

TEST(ConversionPipeline, TransparentGifFramesAre55X5) {
    const auto input = gifBytes(4, 4, {10, 10}, 0);
    Conversion c;
    c.run(input, "t.gif", "t.gif");
    ASSERT_TRUE(c.container);
    // Index 0 is transparent in both frames, which changes the label from 565 to 55X5.
    EXPECT_TRUE(c.console.text().ends_with(" 55X5B t.gif\n")) << c.console.text();
}

}  // namespace
}  // namespace zarp
