// One picture file into the bytes of one ZARP container: NAME, ANIM for animations, one BMP0 per
// frame, the console line of the conversion and the before/after comparison picture.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/console_output.h"
#include "converter/conversion_report.h"
#include "codec/token_trace.h"
#include "imaging/picture.h"

namespace zarp {

// What lives from one conversion to the next in a run. Single-threaded.
struct ConversionContext {
    explicit ConversionContext(ConsoleOutput& consoleOutput, TokenTrace* tokenTrace = nullptr)
        : console(consoleOutput), trace(tokenTrace) {}

    ConsoleOutput& console;
    TokenTrace* trace;                     // the compressor's trace; none when null
    ConversionTotals totals;
    std::ostream* reportFile = nullptr;    // HTML report cells; zarpconv never opens one
    // Pixel budget of every decoded frame; larger input is refused as not valid.
    std::size_t maxPixels = imaging::DEFAULT_MAX_PIXELS;
    // When set, receives the packed rows of every encoded frame of the next conversions (tests).
    std::vector<std::vector<std::uint8_t>>* packedFrames = nullptr;
};

// A picture may have at most this many frames: NAME and ANIM take two of the list's records.
inline constexpr int MAX_FRAMES = 1021;
// Frame times are twice the input's delay, at least twice this.
inline constexpr int MIN_FRAME_DELAY = 50;

// Reads the whole file and converts it, named by its path, with the preview "zarp/<path>.png".
// A file that cannot be opened (or is a directory) yields nothing and prints nothing.
std::optional<std::vector<std::uint8_t>> convertImageFile(ConversionContext& context, const std::string& inputPath,
                                                          bool littleEndian);

// Converts input bytes (untrusted). Prints the name lead-in and then either the statistics line or a
// note saying why nothing was produced: " Not Valid (<source>)", " Too many frames (<n>)",
// " Row too wide (<bytes> bytes)", " Too large", " Out of memory" or " Not Converted" (the stream
// writer refused the frame otherwise). Every refusal also ends the report row with a line break. The preview is built and saved
// only when the folder of `previewPath` exists; a failed save is ignored and no folder is created.
std::optional<std::vector<std::uint8_t>> convertImageData(ConversionContext& context,
                                                          std::span<const std::uint8_t> input, bool littleEndian,
                                                          std::string_view sourcePath, std::string_view name,
                                                          std::string_view previewPath);

}  // namespace zarp
