// The console line of each conversion, the running totals over a run and the optional HTML report cells.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace zarp {

namespace imaging {
class Picture;
}

// Byte counts of every successful conversion of the process so far; only grows.
struct ConversionTotals {
    std::int64_t totalInputBytes = 0;
    std::int64_t totalOutputBytes = 0;
};

// Figures of one successful conversion as the statistics line and the report cells show them.
struct ConversionFigures {
    std::string_view sourcePath;
    std::int64_t inputLength = 0;
    std::int64_t containerLength = 0;
    int width = 0;   // frame 0
    int height = 0;  // frame 0
    int frameCount = 1;
    bool littleEndian = false;
    std::string_view formatLabel;  // of the last encoded frame
};

// The name followed by dots up to column 48; no line break. Names of 48 characters or more get no dots.
std::string formatNameLeadIn(std::string_view name);

// " Not Valid (<source path>)" and a line break, continuing the lead-in.
std::string formatNotValidNote(std::string_view sourcePath);

// Adds the conversion to the totals and returns its statistics line (line break included).
// 64-bit arithmetic throughout; an input length of 0 shows a ratio of 0 instead of dividing by it.
std::string recordStatistics(ConversionTotals& totals, const ConversionFigures& figures);

// The cell written before decoding, naming the source path twice.
std::string formatLeadingReportCell(std::string_view sourcePath);

// Writes the cells that follow a successful conversion. `picture` is the last frame as it now stands;
// for an animation the frame delays are read by decoding `inputBytes` again frame by frame, so the
// picture afterwards holds the last frame. Not thread-safe with other users of `picture`.
void writeReportCells(std::ostream& report, const ConversionFigures& figures, imaging::Picture& picture,
                      std::span<const std::uint8_t> inputBytes);

}  // namespace zarp
