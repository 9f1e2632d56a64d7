/*
 * Formats the console line and the HTML report row of a conversion and keeps the byte totals of
 * the run. The padded name comes first without a line break; the not-valid note or the statistics
 * line then continues and ends that line. The report row is split the same way, with one cell made
 * before decoding and the rest written after success. Both outputs take their ratio from one
 * helper, so they show the same figure.
 */
#include "converter/conversion_report.h"

#include <cinttypes>
#include <cstdio>

#include "converter/pixel_analysis.h"
#include "imaging/picture.h"

namespace zarp {
namespace {

inline constexpr std::size_t LEAD_IN_COLUMNS = 48;

// printf-style formatting into a string; the texts here are short, paths aside.
template <typename... Args>
std::string formatText(const char* format, Args... args) {
    // The first call only measures; the extra byte makes room for the terminator that the second
    // call writes, and the final resize drops it again.
    const int needed = std::snprintf(nullptr, 0, format, args...);
    if (needed <= 0) return {};
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<std::size_t>(needed));
    return text;
}

// Container length in hundredths of a per cent of the input length.
std::int64_t ratioHundredths(const ConversionFigures& figures) {
    if (figures.inputLength <= 0) return 0;
    // Multiplying before the integer division keeps two decimals, cut rather than rounded: 1234
    // bytes from 5000 give 2468, shown as 24.68%.
    return figures.containerLength * 10000 / figures.inputLength;
}

}  // namespace

std::string formatNameLeadIn(std::string_view name) {
    std::string line(name);
    // The size check also keeps the unsigned subtraction from wrapping for long names.
    if (line.size() < LEAD_IN_COLUMNS) line.append(LEAD_IN_COLUMNS - line.size(), '.');
    return line;
}

std::string formatNotValidNote(std::string_view sourcePath) {
    return " Not Valid (" + std::string(sourcePath) + ")\n";
}

std::string recordStatistics(ConversionTotals& totals, const ConversionFigures& figures) {
    // The totals grow first, so the running percentage includes this conversion. It compares sums
    // and does not average ratios: 50 of 100 bytes, then 90 of 300, gives 140 * 100 / 400 = 35.
    totals.totalInputBytes += figures.inputLength;
    totals.totalOutputBytes += figures.containerLength;
    const std::int64_t ratio = ratioHundredths(figures);
    const std::int64_t running =
        totals.totalInputBytes > 0 ? totals.totalOutputBytes * 100 / totals.totalInputBytes : 0;
    // A string_view need not end in a zero byte, which %s relies on, hence the copies.
    const std::string label(figures.formatLabel);
    const std::string source(figures.sourcePath);
    return formatText("%6" PRId64 " %6" PRId64 " %3" PRId64 ".%02" PRId64 "%% (%3" PRId64 "%%) %s%c %s\n",
                      figures.containerLength, figures.inputLength, ratio / 100, ratio % 100, running,
                      label.c_str(), figures.littleEndian ? 'L' : 'B', source.c_str());
}

std::string formatLeadingReportCell(std::string_view sourcePath) {
    const std::string source(sourcePath);
    return formatText("<td><img src='%s'></td><td><font face=verdana size=-2>%s</td>", source.c_str(),
                      source.c_str());
}

void writeReportCells(std::ostream& report, const ConversionFigures& figures, imaging::Picture& picture,
                      std::span<const std::uint8_t> inputBytes) {
    const std::int64_t ratio = ratioHundredths(figures);
    report << formatText("<td><font face=verdana size=-2>%4d x %4d</td>", figures.width, figures.height);
    report << formatText("<td><font face=verdana size=-2>PNG: %5" PRId64 "</td>", figures.inputLength);
    report << formatText("<td><font face=verdana size=-2>UCL: %5" PRId64 "</td>", figures.containerLength);
    report << formatText("<td><font face=verdana size=-2> %3" PRId64 ".%02" PRId64 " </td>", ratio / 100,
                         ratio % 100);
    report << "<td><font face=verdana size=-2>";
    if (figures.frameCount > 1) {
        report << " ANIM(";
        for (int k = 0; k < figures.frameCount; ++k) {
            // The delays shown are those stored in the input, read frame by frame; a frame that no
            // longer decodes shows what the picture reports after the failed decode.
            picture.selectFrame(k);
            (void)picture.decodeFromMemory(inputBytes);
            report << formatText("%s%d", k == 0 ? "" : ",", picture.frameDelay());
        }
        report << ") ";
    }
    // After the loop above the picture stands at the last frame, so the palette and alpha figures
    // describe that one.
    if (picture.hasPalette()) report << " PALETTE ";
    report << formatText(" ALPHA(%" PRId64 ",%d) ", countPartialAlphaPixels(picture), countPartialAlphaValues(picture));
    report << " " << figures.formatLabel << " ";
    report << "</td>" << "\n";
}

}  // namespace zarp
