// The language test movies of the number, Math, Date, conversion and global-function topics, run
// straight through the engine: the first frame's action blocks of each movie (tests/movies/lang,
// see its README for where they come from) with the movie's version, and the trace lines compared
// with NAME.expected.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "player/script/conversions.h"
#include "player/script/engine.h"

namespace script::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::optional<Bytes> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Movie {
    int version = 0;
    std::vector<Bytes> frameOneBlocks;  // DoAction bodies of the first frame, in file order
};

// Just enough of the file format to find the first frame's actions; an error message on failure.
std::optional<Movie> parseMovie(const Bytes& file, std::string& error) {
    if (file.size() < 8 || !((file[0] == 'F' || file[0] == 'C') && file[1] == 'W' && file[2] == 'S')) {
        error = "not a movie file";
        return std::nullopt;
    }
    Movie movie;
    movie.version = file[3];
    const std::uint32_t total = file[4] | file[5] << 8 | file[6] << 16 | static_cast<std::uint32_t>(file[7]) << 24;
    if (total < 8 || total > (1u << 24)) {
        error = "implausible length";
        return std::nullopt;
    }
    Bytes body;
    if (file[0] == 'C') {
        body.resize(total - 8);
        uLongf size = body.size();
        if (uncompress(body.data(), &size, file.data() + 8, file.size() - 8) != Z_OK || size != body.size()) {
            error = "bad compressed body";
            return std::nullopt;
        }
    } else {
        body.assign(file.begin() + 8, file.end());
    }
    if (body.empty()) {
        error = "no header";
        return std::nullopt;
    }
    const std::size_t rectBits = 5 + 4 * static_cast<std::size_t>(body[0] >> 3);
    std::size_t pos = (rectBits + 7) / 8 + 4;  // frame rectangle, rate, count
    while (pos + 2 <= body.size()) {
        const unsigned head = body[pos] | body[pos + 1] << 8;
        pos += 2;
        const unsigned code = head >> 6;
        std::size_t length = head & 0x3F;
        if (length == 0x3F) {
            if (pos + 4 > body.size()) break;
            length = body[pos] | body[pos + 1] << 8 | body[pos + 2] << 16 | static_cast<std::size_t>(body[pos + 3]) << 24;
            pos += 4;
        }
        if (length > body.size() - pos) {
            error = "tag past the end";
            return std::nullopt;
        }
        if (code == 12) movie.frameOneBlocks.emplace_back(body.begin() + pos, body.begin() + pos + length);
        if (code == 1 || code == 0) return movie;  // ShowFrame or End
        pos += length;
    }
    return movie;
}

std::vector<std::string> expectedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

class LangMovie : public ::testing::TestWithParam<const char*> {};

TEST_P(LangMovie, TracesTheExpectedLines) {
    const std::string base = std::string(LANG_MOVIES_DIR) + "/" + GetParam();
    const auto file = readFile(base + ".swf");
    ASSERT_TRUE(file) << base << ".swf is missing";
    const auto expected = readFile(base + ".expected");
    ASSERT_TRUE(expected) << base << ".expected is missing";
    std::string error;
    const auto movie = parseMovie(*file, error);
    ASSERT_TRUE(movie) << error;
    ASSERT_FALSE(movie->frameOneBlocks.empty());

    Engine engine;
    std::vector<std::string> lines;
    engine.setTraceHandler([&](std::u16string_view line) { lines.push_back(toUtf8(line)); });
    Object* timeline = engine.newObject();
    engine.addRoot(timeline);
    for (const Bytes& block : movie->frameOneBlocks) {
        BlockContext context;
        context.version = movie->version;
        context.timeline = timeline;
        const RunResult r = engine.runBlock(block, context);
        EXPECT_TRUE(r.ok()) << "block stopped";
    }
    engine.removeRoot(timeline);
    EXPECT_EQ(lines, expectedLines(std::string(expected->begin(), expected->end())));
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
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '/') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace script::test
