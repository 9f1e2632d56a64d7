// Parsing of zarpconv's arguments and the choice of the run mode.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "converter/command_line.h"

namespace zarp {
namespace {

// Runs each table row through parseCommandLine and, when parsing succeeds, compares the four
// options and the mode that selectRunMode derives from them. A row expected to fail ends at the
// `ok` check, so the remaining columns of such rows are never compared. Parsing and mode choice
// are separate verdicts: "-i a.png -o" parses, yet yields no mode because the output path is
// absent.
struct Case {
    const char* what;
    std::vector<std::string_view> arguments;
    bool ok;
    std::optional<RunMode> mode;
    const char* input;   // nullptr: absent
    const char* output;
    const char* folder;
    bool littleEndian;
};

// The null check comes first because building a std::string from a null pointer is undefined;
// absent also stays distinct from an empty string.
std::optional<std::string> text(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }

TEST(CommandLine, ParseAndModeTable) {
    const Case cases[] = {
        {"nothing", {}, true, std::nullopt, nullptr, nullptr, nullptr, false},
        {"single file", {"-i", "a.gif", "-o", "a.zrp"}, true, RunMode::SingleFile, "a.gif", "a.zrp", nullptr, false},
        {"unknown after valid options", {"-i", "a.gif", "-o", "a.zrp", "-x"}, false, std::nullopt, "a.gif", "a.zrp", nullptr, false},
        {"bare file name", {"a.gif"}, false, std::nullopt, nullptr, nullptr, nullptr, false},
        {"options are case-sensitive", {"-L"}, false, std::nullopt, nullptr, nullptr, nullptr, false},
        {"final -o without value", {"-i", "a.png", "-o"}, true, std::nullopt, "a.png", nullptr, nullptr, false},
        {"-l then -b", {"-l", "-b", "-i", "a", "-o", "b"}, true, RunMode::SingleFile, "a", "b", nullptr, false},
        {"-b then -l", {"-b", "-l", "-i", "a", "-o", "b"}, true, RunMode::SingleFile, "a", "b", nullptr, true},
        {"value taken unexamined", {"-i", "a", "-o", "-l"}, true, RunMode::SingleFile, "a", "-l", nullptr, false},
        {"value may look unknown", {"-i", "-x", "-o", "b"}, true, RunMode::SingleFile, "-x", "b", nullptr, false},
        {"folder wins over input", {"-folder", "in", "-o", "out", "-i", "x.png"}, true, RunMode::Folder, "x.png", "out", "in", false},
        {"folder without output", {"-folder", "in", "-i", "a.png"}, true, std::nullopt, "a.png", nullptr, "in", false},
        {"repeated option overrides", {"-i", "a", "-i", "b", "-o", "c"}, true, RunMode::SingleFile, "b", "c", nullptr, false},
        {"trailing option keeps earlier value", {"-i", "a", "-o", "c", "-i"}, true, RunMode::SingleFile, "a", "c", nullptr, false},
    };
    for (const Case& c : cases) {
        // All rows share the same checks, so the trace is what names the failing row.
        SCOPED_TRACE(c.what);
        const ParsedCommandLine parsed = parseCommandLine(c.arguments);
        EXPECT_EQ(parsed.ok, c.ok);
        if (!parsed.ok) continue;
        EXPECT_EQ(parsed.options.inputPath, text(c.input));
        EXPECT_EQ(parsed.options.outputPath, text(c.output));
        EXPECT_EQ(parsed.options.folderPath, text(c.folder));
        EXPECT_EQ(parsed.options.littleEndian, c.littleEndian);
        // Comparing optionals covers both outcomes: with a folder, an output and an input the mode
        // is Folder, and without the output it must be empty.
        EXPECT_EQ(selectRunMode(parsed.options), c.mode);
    }
}

}  // namespace
}  // namespace zarp
