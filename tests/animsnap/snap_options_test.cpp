/*
 * Checks in-process how a command line becomes a set of options, a refusal with its reason, or a
 * request for help. Two tables drive most of it: accepted rows are compared option by option, and
 * refused rows must leave the options empty and name the cause in the error text. Separate tests
 * cover help taking precedence over a bad option and the naming of numbered frame files. The tests
 * share no state, so a new rule usually means one more row in a table.
 */
#include "animhost/animsnap/snap_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The vector dies when this returns, but the views in it point at string literals, so text that a
// result still refers to stays valid.
animsnap::ParsedCommandLine parse(std::vector<std::string_view> arguments) {
    return animsnap::parseCommandLine(arguments);
}

// The last two members have defaults, so rows without "all" or a trace file can leave them off.
// Rows are filled by position: a new member belongs at the end, with a default.
struct GoodCase {
    std::vector<std::string_view> arguments;
    std::int32_t width, height, first, last;
    bool numbered;
    std::int32_t memoryKB;
    bool throughLast = false;
    std::string_view trace = "";
};

TEST(SnapOptions, AcceptedCommandLines) {
    // --frame 5 gives first and last 5 in one plain file, while --frames 7-7 also covers one frame
    // but asks for numbered files. With "all" the range stays 1 to 1 and throughLast carries the
    // request. Options may stand before, between or after the two paths, and a repeated --trace
    // takes the later value.
    const GoodCase cases[] = {
        {{"a.swf", "a.png"}, 320, 240, 1, 1, false, animsnap::DEFAULT_MEMORY_KB},
        {{"a.swf", "a.png", "--size", "640x480", "--frame", "5"}, 640, 480, 5, 5, false, animsnap::DEFAULT_MEMORY_KB},
        {{"--frames", "3-20", "a.swf", "--size", "1x1", "a.png"}, 1, 1, 3, 20, true, animsnap::DEFAULT_MEMORY_KB},
        {{"a.swf", "a.png", "--frames", "7-7", "--memory", "1024"}, 320, 240, 7, 7, true, 1024},
        {{"a.swf", "a.png", "--size", "16383x65535", "--frame", "65535"}, 16383, 65535, 65535, 65535, false,
         animsnap::DEFAULT_MEMORY_KB},
        {{"a.swf", "a.png", "--frames", "all"}, 320, 240, 1, 1, true, animsnap::DEFAULT_MEMORY_KB, true},
        {{"a.swf", "--trace", "out/trace.txt", "a.png", "--frame", "9"}, 320, 240, 9, 9, false,
         animsnap::DEFAULT_MEMORY_KB, false, "out/trace.txt"},
        {{"a.swf", "a.png", "--frames", "2-4", "--trace", "t.txt"}, 320, 240, 2, 4, true, animsnap::DEFAULT_MEMORY_KB,
         false, "t.txt"},
        {{"a.swf", "a.png", "--trace", "t.txt", "--frames", "all"}, 320, 240, 1, 1, true, animsnap::DEFAULT_MEMORY_KB,
         true, "t.txt"},
        {{"a.swf", "a.png", "--trace", "first.txt", "--trace", "second.txt"}, 320, 240, 1, 1, false,
         animsnap::DEFAULT_MEMORY_KB, false, "second.txt"},
    };
    for (const GoodCase& c : cases) {
        auto parsed = parse(c.arguments);
        // ASSERT leaves the test here, because the checks below dereference the options; rows
        // after a refused one are then not tried.
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->moviePath, "a.swf");
        EXPECT_EQ(parsed.options->outputPath, "a.png");
        EXPECT_EQ(parsed.options->width, c.width);
        EXPECT_EQ(parsed.options->height, c.height);
        EXPECT_EQ(parsed.options->firstFrame, c.first);
        EXPECT_EQ(parsed.options->lastFrame, c.last);
        EXPECT_EQ(parsed.options->numberedFiles, c.numbered);
        EXPECT_EQ(parsed.options->memoryKB, c.memoryKB);
        EXPECT_EQ(parsed.options->throughLastFrame, c.throughLast);
        EXPECT_EQ(parsed.options->tracePath, c.trace);
    }
}

TEST(SnapOptions, RefusedCommandLinesSayWhy) {
    // Several rows sit just past a limit accepted above: width 16384 against 16383, frame 65536
    // against 65535. Others pin down strict reading: "2 " fails for its trailing space, "All" for
    // its capital, and 99999999999 does not fit in 32 bits.
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{}, "expected a movie and an output picture"},
        {{"a.swf"}, "expected a movie and an output picture"},
        {{"a.swf", "a.png", "b.png"}, "expected a movie and an output picture"},
        {{"a.swf", "a.png", "--size"}, "--size needs a value"},
        {{"a.swf", "a.png", "--size", "320"}, "--size wants"},
        {{"a.swf", "a.png", "--size", "0x240"}, "--size wants"},
        {{"a.swf", "a.png", "--size", "16384x10"}, "--size wants"},
        {{"a.swf", "a.png", "--size", "320x240x1"}, "--size wants"},
        {{"a.swf", "a.png", "--size", "-3x4"}, "--size wants"},
        {{"a.swf", "a.png", "--frame", "0"}, "--frame wants"},
        {{"a.swf", "a.png", "--frame", "65536"}, "--frame wants"},
        {{"a.swf", "a.png", "--frame", "2 "}, "--frame wants"},
        {{"a.swf", "a.png", "--frames", "5-4"}, "--frames wants"},
        {{"a.swf", "a.png", "--frames", "5"}, "--frames wants"},
        {{"a.swf", "a.png", "--frames", "1-"}, "--frames wants"},
        {{"a.swf", "a.png", "--frames", "All"}, "--frames wants"},
        {{"a.swf", "a.png", "--frame", "2", "--frames", "1-3"}, "either --frame or --frames"},
        {{"a.swf", "a.png", "--memory", "0"}, "--memory wants"},
        {{"a.swf", "a.png", "--memory", "99999999999"}, "--memory wants"},
        {{"a.swf", "a.png", "--fps", "3"}, "unknown option --fps"},
        {{"a.swf", "a.png", "--trace"}, "--trace needs a value"},
        {{"a.swf", "a.png", "--trace", ""}, "--trace wants a file name"},
    };
    for (const auto& [arguments, message] : cases) {
        auto parsed = parse(arguments);
        EXPECT_FALSE(parsed.options);
        EXPECT_FALSE(parsed.helpWanted);
        // Matching a fragment leaves the rest of the wording free to change.
        EXPECT_NE(parsed.error.find(message), std::string::npos) << parsed.error;
    }
}

// The bad --frame 0 comes before -h, so an error met early must not end the parse with a refusal;
// the result asks for help and holds no options.
TEST(SnapOptions, HelpWinsOverEverythingElse) {
    EXPECT_TRUE(parse({"--help"}).helpWanted);
    EXPECT_TRUE(parse({"a.swf", "--frame", "0", "-h"}).helpWanted);
    EXPECT_FALSE(parse({"a.swf", "--frame", "0", "-h"}).options);
    EXPECT_NE(animsnap::usageText().find("--frames A-B"), std::string::npos);
    EXPECT_NE(animsnap::usageText().find("--trace FILE"), std::string::npos);
}

// The number is padded to at least four digits and grows beyond that, as 12345 shows. Only the
// final .png moves behind the number, so "run.1" keeps its dot, and a name without an extension
// gains .png.
TEST(SnapOptions, NumberedFileNames) {
    EXPECT_EQ(animsnap::frameFileName("out.png", 1), "out-0001.png");
    EXPECT_EQ(animsnap::frameFileName("shots/run.1.png", 20), "shots/run.1-0020.png");
    EXPECT_EQ(animsnap::frameFileName("/tmp/frame", 12345), "/tmp/frame-12345.png");
}

}  // namespace
