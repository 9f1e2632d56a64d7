// The language test movies of the number, Math, Date, conversion and global-function topics, run
// straight through the engine: the first frame's action blocks of each movie (tests/movies/lang,
// see its README for where they come from) with the movie's version, and the trace lines compared
// with NAME.expected.
#include <gtest/gtest.h>

#include <string>

#include "tests/script/lang_movie_runner.h"

namespace script::test {
namespace {

class LangMovie : public ::testing::TestWithParam<const char*> {};

TEST_P(LangMovie, TracesTheExpectedLines) {
    const std::string base = std::string(LANG_MOVIES_DIR) + "/" + GetParam();
    const auto file = readFile(base + ".swf");
    ASSERT_TRUE(file) << base << ".swf is missing";
    const auto expected = readFile(base + ".expected");
    ASSERT_TRUE(expected) << base << ".expected is missing";
    std::string error;
    const auto movie = readActionMovie(*file, error);
    ASSERT_TRUE(movie) << error;
    // readActionMovie drops a last frame without actions, so a movie with no DoAction at all can
    // come back with no frames. Checking this before front() is used also keeps a movie whose
    // first frame has no blocks from passing with nothing run.
    ASSERT_FALSE(movie->frames.empty() || movie->frames.front().empty());
    const ActionMovie firstFrame{movie->version, {movie->frames.front()}};
    const MovieRun run = runActionMovie(firstFrame);
    for (const RunResult& r : run.blocks) EXPECT_TRUE(r.ok()) << "block stopped";
    // textLines splits at newlines, and a final newline in the expected file adds no empty line: a
    // file holding 1, newline, 2, newline gives two lines.
    EXPECT_EQ(run.lines, textLines(*expected));
}

INSTANTIATE_TEST_SUITE_P(Numbers, LangMovie,
                         ::testing::Values("numfmt/concat_precision", "numfmt/decimals", "numfmt/doc_example",
                                           "numfmt/exponent_forms", "numfmt/fifteen_digits",
                                           "convert/octal_string", "convert/radix_tostring", "convert/toboolean",
                                           "convert/tostring_numbers", "convert/tostring_values",
                                           "math/exp_log", "math/integer_helpers", "math/pow_sqrt", "math/random",
                                           "math/round", "math/trig_exact", "date/differences",
                                           "date/fullyear_setters", "date/month_end", "date/set_rollover",
                                           "date/utc_components", "global/conversion_functions", "global/escape",
                                           "global/isnan_isfinite", "global/parseint_octal", "global/unescape",
                                           "version6/undef_number_v6", "version6/bool_string_v6",
                                           "version6/bool_string_v7"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter's name, so math/round runs as math_round. Two paths that
                             // came out the same would clash.
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '/') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace script::test
