// The trace log: lines appended as UTF-8 in order and on disk at once, nothing without the variable.
#include "player/trace_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/player/player_harness.h"

namespace {

// Gives each test a new, empty folder and an unset trace variable, both before and after it runs,
// so neither the shell's setting nor a path left by an earlier test can steer the log under test.
class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated buffer;
        // `pattern` names the real folder only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "trace-log-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        unsetenv(player::TRACE_FILE_VARIABLE);
    }
    void TearDown() override {
        unsetenv(player::TRACE_FILE_VARIABLE);
        // The error_code overload reports a failed removal here instead of throwing out of the
        // teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string at(const char* name) const { return (folder_ / name).string(); }
    static std::string contents(const std::string& path) {
        // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as
        // an empty string, the same as an empty file.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder_;
};

TEST_F(TraceLogTest, LinesAreAppendedAsUtf8InOrderAndFlushedAtOnce) {
    const std::u16string longLine(700, u'\u20AC');  // 2100 bytes of UTF-8, past any small buffer
    // A surrogate without its partner is expected as U+FFFD, bytes EF BF BD. In D83D D83D DE00 the
    // first unit is alone and is replaced, while the other two join: 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. The explicit length 3 keeps the zero unit inside "x\0y", where a plain
    // literal would end the string.
    const struct {
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {u"hello", "hello"},
        {u"", ""},
        {u"caf\u00E9 \u20AC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {u"\U0001F600!", "\xF0\x9F\x98\x80!"},        // a surrogate pair is one character
        {u"a\xD800", "a\xEF\xBF\xBD"},                  // high surrogate at the end
        {u"\xD800" u"b", "\xEF\xBF\xBD" "b"},           // high surrogate before a non-surrogate
        {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // the pair's halves reversed
        {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {std::u16string(u"x\0y", 3), std::string("x\0y", 3)},
        {longLine, [] {
             std::string s;
             for (int i = 0; i < 700; ++i) s += "\xE2\x82\xAC";
             return s;
         }()},
    };
    const std::string path = at("trace.txt");
    // The temporary stream closes at the end of this statement, so "kept" is on disk before the
    // log opens the file; losing it would mean the log truncates.
    std::ofstream(path) << "kept\n";
    setenv(player::TRACE_FILE_VARIABLE, path.c_str(), 1);
    player::TraceLog log = player::TraceLog::fromEnvironment();
    ASSERT_TRUE(log.writing());
    std::string expected = "kept\n";
    // All cases share one open log, so `expected` accumulates, and each check covers the earlier
    // lines too.
    for (const auto& c : cases) {
        log.line(c.text);
        expected += c.utf8 + "\n";
        // Read while the log is still open: each line must already be in the file.
        ASSERT_EQ(contents(path), expected) << "after line of " << c.text.size() << " units";
    }
}

TEST_F(TraceLogTest, WithoutAUsableFileNothingIsWritten) {
    player::TraceLog unset = player::TraceLog::fromEnvironment();
    EXPECT_FALSE(unset.writing());
    unset.line(u"dropped");

    setenv(player::TRACE_FILE_VARIABLE, "", 1);
    player::TraceLog empty = player::TraceLog::fromEnvironment();
    EXPECT_FALSE(empty.writing());
    empty.line(u"dropped");

    // The parent folder does not exist, and opening a file does not create it.
    setenv(player::TRACE_FILE_VARIABLE, at("no-such-folder/trace.txt").c_str(), 1);
    player::TraceLog unopenable = player::TraceLog::fromEnvironment();
    EXPECT_FALSE(unopenable.writing());
    unopenable.line(u"dropped");

    setenv(player::TRACE_FILE_VARIABLE, folder_.c_str(), 1);  // a folder, not a file
    player::TraceLog folder = player::TraceLog::fromEnvironment();
    EXPECT_FALSE(folder.writing());
    folder.line(u"dropped");

    EXPECT_TRUE(std::filesystem::is_empty(folder_)) << "nothing was created";
}

// Lines are written only after the variable has changed and been unset, so a log that looked it up
// at write time would fail here.
TEST_F(TraceLogTest, EachPlayerTakesTheVariableAsItIsWhenCreated) {
    const std::string first = at("first.txt"), second = at("second.txt");
    setenv(player::TRACE_FILE_VARIABLE, first.c_str(), 1);
    player_test::StubHost one(10, 10);
    setenv(player::TRACE_FILE_VARIABLE, second.c_str(), 1);
    player_test::StubHost two(10, 10);
    unsetenv(player::TRACE_FILE_VARIABLE);
    player_test::StubHost three(10, 10);

    one.state().trace.line(u"one");
    two.state().trace.line(u"two");
    EXPECT_FALSE(three.state().trace.writing());
    one.state().trace.line(u"one again");
    EXPECT_EQ(contents(first), "one\none again\n");
    EXPECT_EQ(contents(second), "two\n");
}

}  // namespace
