// Console texts of a conversion and the running totals.
#include <gtest/gtest.h>

#include <string>

#include "converter/conversion_report.h"

namespace zarp {
namespace {

// Compares the console and report texts with literal strings. recordStatistics first adds a file's
// lengths to the totals, then prints the file's own ratio followed by the running one, so the
// order of calls on one ConversionTotals affects the text. Tests that need a clean running figure
// start with new totals.
ConversionFigures figures(std::string_view source, std::int64_t input, std::int64_t container, std::string_view label,
                          bool little) {
    ConversionFigures f;
    f.sourcePath = source;
    f.inputLength = input;
    f.containerLength = container;
    f.formatLabel = label;
    f.littleEndian = little;
    return f;
}

TEST(ConversionReport, NameLeadInFillsFortyEightColumns) {
    EXPECT_EQ(formatNameLeadIn("a.png"), "a.png" + std::string(43, '.'));
    EXPECT_EQ(formatNameLeadIn(""), std::string(48, '.'));
    const std::string exact(48, 'n');
    EXPECT_EQ(formatNameLeadIn(exact), exact);
    const std::string longer(60, 'n');
    // Names of 48 characters or more get no dots and are not cut.
    EXPECT_EQ(formatNameLeadIn(longer), longer);
}

TEST(ConversionReport, NotValidNote) {
    EXPECT_EQ(formatNameLeadIn("x.txt") + formatNotValidNote("x.txt"),
              "x.txt" + std::string(43, '.') + " Not Valid (x.txt)\n");
}

TEST(ConversionReport, StatisticsLinesAndRunningFigure) {
    ConversionTotals totals;
    // 1234 · 10000 / 5678 = 2173 gives 21.73, and the running figure is 21; both truncate. The B
    // after the label marks big-endian, L little-endian.
    EXPECT_EQ(recordStatistics(totals, figures("a.png", 5678, 1234, "565", false)),
              "  1234   5678  21.73% ( 21%) 565B a.png\n");
    EXPECT_EQ(totals.totalInputBytes, 5678);
    EXPECT_EQ(totals.totalOutputBytes, 1234);
    // Running figure: (1234 + 800) · 100 / (5678 + 2000) = 26.
    EXPECT_EQ(recordStatistics(totals, figures("b.gif", 2000, 800, "ARGB", true)),
              "   800   2000  40.00% ( 26%) ARGBL b.gif\n");
}

TEST(ConversionReport, LargeAndGrowingContainers) {
    ConversionTotals totals;
    EXPECT_EQ(recordStatistics(totals, figures("big", 1000, 1500, "55X5", false)),
              "  1500   1000 150.00% (150%) 55X5B big\n");
    // Several megabytes: container · 10000 overflows 32 bits but not the 64-bit arithmetic.
    ConversionTotals fresh;
    // The quotient is 8504.8, so truncation prints 85.04 where rounding would give 85.05.
    EXPECT_EQ(recordStatistics(fresh, figures("photo", 9'000'000, 7'654'321, "565", false)),
              "7654321 9000000  85.04% ( 85%) 565B photo\n");
    // Totals beyond 32 bits keep a correct running figure.
    ConversionTotals huge{3'000'000'000LL, 1'500'000'000LL};
    EXPECT_EQ(recordStatistics(huge, figures("c", 1000, 1000, "565", false)),
              "  1000   1000 100.00% ( 50%) 565B c\n");
}

TEST(ConversionReport, LeadingReportCell) {
    EXPECT_EQ(formatLeadingReportCell("in/a.png"),
              "<td><img src='in/a.png'></td><td><font face=verdana size=-2>in/a.png</td>");
}

}  // namespace
}  // namespace zarp
