/*
 * Turns the program's arguments into run options, a wish for help or a single error message, and
 * names the numbered pictures. parseCommandLine fills a local options object while it walks the
 * arguments and hands it over only after the last check, so a caller never sees half-filled
 * options. The number helpers answer bad text with nothing and leave the message to the caller,
 * which knows the option and its limits. No file is touched here.
 */
#include "animhost/animsnap/snap_options.h"

#include <charconv>
#include <cstdio>
#include <utility>
#include <vector>

#include "animhost/core/host_lifecycle.h"

namespace animsnap {

using namespace zarp::animhost;
namespace {

// The whole text as a decimal number in [low, high], or nothing.
std::optional<std::int32_t> parseNumber(std::string_view text, std::int32_t low, std::int32_t high) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and takes no plus sign, and it reports a number too large for 32
    // bits as an error. It does read a minus sign, so "-5" is refused by the range check instead.
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // Requiring stop to reach the end refuses trailing text: "12a" yields 12 but stops at the "a".
    if (text.empty() || error != std::errc{} || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

// "A<separator>B" split at the first separator, both halves numbers in their ranges.
std::optional<std::pair<std::int32_t, std::int32_t>> parsePair(std::string_view text, char separator,
                                                               std::int32_t highFirst, std::int32_t highSecond) {
    // Only the first separator splits. "320x240x2" becomes "320" and "240x2", and the second half
    // then fails as a number; "-5" has an empty first half and fails too.
    auto cut = text.find(separator);
    if (cut == std::string_view::npos) return std::nullopt;
    auto first = parseNumber(text.substr(0, cut), 1, highFirst);
    auto second = parseNumber(text.substr(cut + 1), 1, highSecond);
    if (!first || !second) return std::nullopt;
    return std::pair{*first, *second};
}

// Leaves options unset and helpWanted false, the combination main answers with the message, the
// usage text and exit status 2.
ParsedCommandLine failure(std::string message) {
    ParsedCommandLine result;
    result.error = std::move(message);
    return result;
}

}  // namespace

ParsedCommandLine parseCommandLine(std::span<const std::string_view> arguments) {
    // A separate pass before any parsing, so help wins over errors elsewhere on the line and even
    // where it stands in a value's place, as in "--frame --help".
    for (std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            ParsedCommandLine help;
            help.helpWanted = true;
            return help;
        }
    }
    SnapOptions options;
    std::vector<std::string_view> positional;
    bool frameGiven = false;
    bool framesGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // Each name here needs its own branch below, except --memory, which the final else
        // handles. An option added only here would have its value read as kilobytes.
        bool takesValue = argument == "--size" || argument == "--frame" || argument == "--frames" ||
                          argument == "--memory" || argument == "--trace";
        if (!takesValue) {
            // A lone "-" is kept as a positional argument. A file whose name starts with a dash
            // has to be written with a directory, such as "./-a.swf".
            if (argument.size() > 1 && argument.front() == '-') {
                return failure("unknown option " + std::string(argument));
            }
            positional.push_back(argument);
            continue;
        }
        if (i + 1 == arguments.size()) return failure(std::string(argument) + " needs a value");
        // Advancing i keeps the value from being read again as an argument. The value is taken
        // whatever it looks like, so "--trace --size" names a file "--size".
        std::string_view value = arguments[++i];
        if (argument == "--size") {
            auto size = parsePair(value, 'x', MAX_FRAME_WIDTH, MAX_FRAME_HEIGHT);
            if (!size) {
                return failure("--size wants WIDTHxHEIGHT, 1.." + std::to_string(MAX_FRAME_WIDTH) + " by 1.." +
                               std::to_string(MAX_FRAME_HEIGHT) + ", not '" + std::string(value) + "'");
            }
            options.width = size->first;
            options.height = size->second;
        } else if (argument == "--frame") {
            auto frame = parseNumber(value, 1, MAX_FRAME_NUMBER);
            if (!frame) return failure("--frame wants a frame number from 1, not '" + std::string(value) + "'");
            // Equal ends make the run write one picture: with 5, five steps are played and only
            // the last is written.
            options.firstFrame = options.lastFrame = *frame;
            frameGiven = true;
        } else if (argument == "--frames" && value == "all") {
            // The frame count is unknown until the movie is loaded, so lastFrame is only a filler
            // here; runSnapshot replaces it when throughLastFrame is set.
            options.firstFrame = options.lastFrame = 1;
            options.throughLastFrame = true;
            options.numberedFiles = true;
            framesGiven = true;
        } else if (argument == "--frames") {
            auto range = parsePair(value, '-', MAX_FRAME_NUMBER, MAX_FRAME_NUMBER);
            // "7-3" parses as a pair but is refused here, while "5-5" is a valid range of one
            // numbered file.
            if (!range || range->first > range->second) {
                return failure("--frames wants FIRST-LAST with 1 <= FIRST <= LAST, or all, not '" +
                               std::string(value) + "'");
            }
            options.firstFrame = range->first;
            options.lastFrame = range->second;
            options.numberedFiles = true;
            framesGiven = true;
        } else if (argument == "--trace") {
            // An empty tracePath means no trace, so an empty name would otherwise drop the option
            // silently.
            if (value.empty()) return failure("--trace wants a file name");
            options.tracePath = value;
        } else {
            auto memory = parseNumber(value, 1, MAX_PLAYER_MEMORY_KB);
            if (!memory) {
                return failure("--memory wants kilobytes, 1.." + std::to_string(MAX_PLAYER_MEMORY_KB) + ", not '" +
                               std::string(value) + "'");
            }
            options.memoryKB = *memory;
        }
    }
    // Checked after the loop, so the two options clash in either order.
    if (frameGiven && framesGiven) return failure("give either --frame or --frames, not both");
    if (positional.size() != 2) return failure("expected a movie and an output picture");
    options.moviePath = positional[0];
    options.outputPath = positional[1];
    ParsedCommandLine result;
    result.options = std::move(options);
    return result;
}

std::string usageText() {
    return "usage: animsnap MOVIE.swf OUT.png [--size WxH] [--frame N | --frames A-B | --frames all] [--memory KB]\n"
           "                [--trace FILE]\n"
           "Plays the movie with the animation host's player and writes frames as PNG pictures.\n"
           "  --size WxH    frame size in pixels; the stage is scaled to fit (default " +
           std::to_string(DEFAULT_WIDTH) + "x" + std::to_string(DEFAULT_HEIGHT) +
           ")\n"
           "  --frame N     play N steps and write what step N shows to OUT.png (default 1; frame 1 is\n"
           "                the first one shown; N may exceed the movie's frame count)\n"
           "  --frames A-B  write frames A to B as OUT-000A.png ... OUT-000B.png\n"
           "  --frames all  write frames 1 to the movie's frame count so\n"
           "  --memory KB   memory handed to the player (default " +
           std::to_string(DEFAULT_MEMORY_KB) +
           ")\n"
           "  --trace FILE  write the movie's trace lines to FILE (emptied first), as UTF-8, one per line\n"
           "Exit status: 0 written, 1 the movie could not be played or written, 2 bad arguments.\n";
}

// Only the last path component changes: "pics/out.png" with frame 5 gives "pics/out-0005.png".
std::filesystem::path frameFileName(const std::filesystem::path& output, std::int32_t frame) {
    char number[16];
    // Four digits are a minimum width, so frame 12345 gives "-12345". Even the longest 32-bit
    // number fits the 16 characters with its dash and terminator.
    std::snprintf(number, sizeof number, "-%04d", static_cast<int>(frame));
    // Only the last suffix counts as the extension, dot included: "a.b.png" splits into "a.b" and
    // ".png".
    std::filesystem::path extension = output.has_extension() ? output.extension() : std::filesystem::path(".png");
    std::filesystem::path name = output;
    name.replace_filename(output.stem().string() + number + extension.string());
    return name;
}

}  // namespace animsnap
