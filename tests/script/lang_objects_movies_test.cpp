// The language test movies of the array, string, object, property-flag, getter/setter and
// call/apply topics, run straight through the engine (tests/movies, see its README for where they
// come from), each one's trace lines compared with its NAME.expected. Also the huge-array movie of
// the limits folder, whose join must stop for memory and let the next frame run.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "lang_movie_runner.h"

namespace script::test {
namespace {

std::string caseName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

// Loads NAME.swf and NAME.expected of a folder of tests/movies.
struct MovieCase {
    ActionMovie movie;
    std::vector<std::string> expected;
};

std::optional<MovieCase> loadCase(const std::string& base, std::string& error) {
    const auto file = readFile(base + ".swf");
    const auto expected = readFile(base + ".expected");
    if (!file || !expected) {
        error = base + ": movie or expected lines missing";
        return std::nullopt;
    }
    auto movie = readActionMovie(*file, error);
    if (!movie || movie->frames.empty()) {
        if (error.empty()) error = base + ": no actions";
        return std::nullopt;
    }
    return MovieCase{std::move(*movie), textLines(*expected)};
}

class ObjectsLangMovie : public ::testing::TestWithParam<const char*> {};

TEST_P(ObjectsLangMovie, TracesTheExpectedLines) {
    std::string error;
    const auto c = loadCase(std::string(MOVIES_DIR) + "/lang/" + GetParam(), error);
    ASSERT_TRUE(c) << error;
    const MovieRun run = runActionMovie(c->movie);
    for (const RunResult& r : run.blocks) EXPECT_TRUE(r.ok()) << "a block stopped";
    EXPECT_EQ(run.lines, c->expected);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ObjectsLangMovie,
    ::testing::Values("array/concat", "array/constructor_forms", "array/join", "array/length_set",
                      "array/nested_tostring", "array/push_pop", "array/sort_caseinsensitive", "array/sort_compare",
                      "array/sort_descending", "array/sort_indexed", "array/sort_numeric", "array/splice_remove",
                      "string/case", "string/charat", "string/charcodeat", "string/fromcharcode", "string/indexof",
                      "string/length", "string/slice", "string/substr", "string/wrapper", "object/constructor_prop",
                      "object/delete", "object/delete_existing", "object/hasownproperty", "object/nested",
                      "object/props", "object/references", "propflags/builtins_hidden", "propflags/dontdelete",
                      "propflags/name_lists", "getset/addproperty", "getset/doc_book", "getset/getter_calls",
                      "getset/readonly_invalid", "function/call_apply", "class/hidden_members",
                      "class/property_in_class", "misc/delete_element", "typeof/function_string",
                      "convert/tostring_values", "control/forin_break"),
    caseName);

// A player's memory: a fixed budget that refuses what would exceed it.
class Budget final : public MemoryAccount {
public:
    explicit Budget(std::size_t bytes) : left_(bytes) {}
    bool reserve(std::size_t bytes) override {
        if (bytes > left_) return false;
        left_ -= bytes;
        return true;
    }
    void release(std::size_t bytes) override { left_ += bytes; }

private:
    std::size_t left_;
};

TEST(ObjectsLimitsMovie, JoiningAHugeArrayStopsForMemoryAndTheNextFrameRuns) {
    std::string error;
    const auto c = loadCase(std::string(MOVIES_DIR) + "/limits/array_huge", error);
    ASSERT_TRUE(c) << error;
    ASSERT_EQ(c->movie.frames.size(), 2u);
    Budget budget(64u << 20);
    const MovieRun run = runActionMovie(c->movie, &budget);
    EXPECT_EQ(run.lines, c->expected);
    ASSERT_EQ(run.blocks.size(), 2u);
    EXPECT_EQ(run.blocks[0].aborted, AbortReason::OutOfMemory);
    EXPECT_TRUE(run.blocks[1].ok());
}

}  // namespace
}  // namespace script::test
