// The engine-free conversions: the number format, ToNumber's string grammar by movie version,
// parseInt / parseFloat, the integer conversions and the UTF-8 / Latin-1 text conversions.
// Most expected texts are trace lines of the language test movies (numfmt/, convert/, global/).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "player/script/conversions.h"

namespace script {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Keeps ASCII and turns each other UTF-16 unit into one '?', so a stray character in a formatted
// number shows up as a text mismatch.
std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::u16string widen(std::string_view s) { return fromAscii(s); }

// NaN equals NaN here, and -0 differs from +0.
bool sameNumber(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // 0.0 == -0.0 holds, hence the sign bit: "-0" has to parse to -0.0, and a result of +0 has to
    // fail the case.
    return a == b && std::signbit(a) == std::signbit(b);
}

struct FormatCase {
    double value;
    const char* text;
};

// Rounding to fifteen significant digits comes first, then trailing zeros of a fraction go: 0.1 +
// 0.2 lies slightly above 0.3 and prints as 0.3, and 1.4142135623730951 rounds to 1.41421356237310
// and loses its last zero. Longer whole numbers are padded with zeros, as 123456789012345678
// becomes 123456789012346000. The exponent form is in use at 1e21 and at 1e-7, while 0.0000015 is
// still written out.
TEST(FormatNumber, FifteenDigitsAndTheFourForms) {
    const std::vector<FormatCase> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
        {123, "123"},
        {-45.5, "-45.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.1 * 3, "0.3"},
        {0.7 + 0.1, "0.8"},
        {1.1 * 1.1, "1.21"},
        {0.3 - 0.1, "0.2"},
        {1.0 / 7, "0.142857142857143"},
        {22.0 / 7, "3.14285714285714"},
        {100 * 2.718281828459045 - 100, "171.828182845905"},
        {0.005, "0.005"},
        {123.456, "123.456"},
        {1.5e3, "1500"},
        {123456789012345, "123456789012345"},
        {123456789012345678.0, "123456789012346000"},
        {1e21 - 65536, "1e+21"},  // rounds up into the exponent form
        {123456789012345000000.0, "123456789012345000000"},
        {1e21, "1e+21"},
        {-1e21, "-1e+21"},
        {1e22, "1e+22"},
        {1.5e300, "1.5e+300"},
        {1e100, "1e+100"},
        {std::ldexp(1.0, 70), "1.18059162071741e+21"},
        {std::numeric_limits<double>::max(), "1.79769313486232e+308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
        {0.000001, "0.000001"},
        {0.0000015, "0.0000015"},
        {1e-7, "1e-7"},
        {2.5e-8, "2.5e-8"},
        {3e-10, "3e-10"},
        {-4.5e-9, "-4.5e-9"},
        {0.001, "0.001"},
        {2.718281828459045, "2.71828182845905"},
        {3.141592653589793, "3.14159265358979"},
        {1.4142135623730951, "1.4142135623731"},
        {0.6931471805599453, "0.693147180559945"},
    };
    for (const auto& c : cases) EXPECT_EQ(narrow(formatNumber(c.value)), c.text) << c.value;
}

// Values lying exactly halfway at the 15th digit round away from zero, where printf's
// round-half-even would keep the even digit; values merely near a tie round to nearest.
TEST(FormatNumber, ExactTiesRoundAwayFromZero) {
    // 450359962737048.5 is held exactly by a double, so its sixteenth digit is a true tie and the
    // text ends in 049, where half-even would keep 048. The carry can run through the whole
    // number: 999999999999999.5 gives 1000000000000000. The literal 1.00000000000000050 is stored
    // as about 1.00000000000000044, below the tie, and prints as 1.
    const std::vector<FormatCase> cases = {
        {450359962737048.5, "450359962737049"},
        {-450359962737048.5, "-450359962737049"},
        {1000000000000005.0, "1000000000000010"},
        {999999999999999.5, "1000000000000000"},
        {1.00000000000000050, "1"},  // not exactly representable: nearest wins
        {0.5, "0.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(narrow(formatNumber(c.value)), c.text) << c.value;
}

struct RadixCase {
    double value;
    int radix;
    std::string text;
};

TEST(FormatNumberRadix, DigitsOfTheTruncatedValue) {
    const std::vector<RadixCase> cases = {
        {255, 16, "ff"}, {255, 2, "11111111"}, {255, 8, "377"}, {35, 36, "z"}, {4096, 16, "1000"},
        {1000000, 10, "1000000"}, {0, 2, "0"}, {-10, 2, "-1010"}, {-0.0, 16, "0"}, {255.9, 16, "ff"},
        {-0.5, 2, "0"}, {kNaN, 16, "NaN"}, {kInf, 2, "Infinity"}, {-kInf, 36, "-Infinity"},
        {0.5, 10, "0.5"}, {0.5, 1, "0.5"}, {0.5, 37, "0.5"},  // other radixes print as radix 10
        {4294967296.0, 16, "100000000"}, {std::ldexp(1.0, 60), 2, "1" + std::string(60, '0')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(narrow(formatNumberRadix(c.value, c.radix)), c.text) << c.value << " radix " << c.radix;
    }
}

struct ParseCase {
    const char* text;
    int version;
    double value;
};

// Some texts appear under two versions because the version changes their value: "0x2C" is 44 in 8
// but 0 in 4, "abc" is NaN in 5 but 0 in 4, and empty text is 0 in 6 but NaN in 7. "044" is octal
// in 8, 4 * 8 + 4 = 36, and decimal in 4. A sign is accepted before octal digits but not before
// 0x.
TEST(ParseNumber, StringGrammarByVersion) {
    const std::vector<ParseCase> cases = {
        {"44", 8, 44},
        {"044", 8, 36},  // a leading zero with octal digits only is octal
        {"-044", 8, -36},
        {"089", 8, 89},
        {"0.5", 8, 0.5},
        {"00", 8, 0},
        {"0", 8, 0},
        {"044", 4, 44},
        {"0x2C", 8, 44},
        {"0X2c", 5, 44},
        {"0x2C", 4, 0},
        {"0x", 8, kNaN},
        {"0x2G", 8, kNaN},
        {"-0x10", 8, kNaN},
        {"", 6, 0},
        {"  \t", 6, 0},
        {"", 7, kNaN},
        {" \r\n\v\f", 7, kNaN},
        {"  12  ", 7, 12},
        {"\t-3.5e2\n", 7, -350},
        {"+7", 7, 7},
        {".5", 7, 0.5},
        {"5.", 7, 5},
        {"1e3", 7, 1000},
        {"1E-3", 7, 0.001},
        {"1e", 7, kNaN},
        {".", 7, kNaN},
        {"-", 7, kNaN},
        {"1 2", 7, kNaN},
        {"abc", 7, kNaN},
        {"abc", 5, kNaN},
        {"abc", 4, 0},
        {"12px", 6, kNaN},
        {"Infinity", 7, kInf},
        {"+Infinity", 7, kInf},
        {" -Infinity ", 6, -kInf},
        {"infinity", 7, kNaN},
        {"1e400", 7, kInf},
        {"-1e400", 7, -kInf},
        {"1e-400", 7, 0},
        {"-1e-400", 7, -0.0},
        {"0.0000000000000000000000000000000000000000000000000000001e-300", 7, 0},
        {"4.9406564584124654e-324", 7, std::numeric_limits<double>::denorm_min()},
        {"-0", 7, -0.0},
    };
    for (const auto& c : cases) {
        const double got = parseNumber(widen(c.text), c.version);
        EXPECT_TRUE(sameNumber(got, c.value)) << '"' << c.text << "\" v" << c.version << " gave " << got;
    }
}

TEST(ParseNumber, LiteralsBeyondTheDoublesOverflowOrUnderflow) {
    EXPECT_EQ(parseNumber(u"2" + std::u16string(309, u'0'), 7), kInf);
    // EXPECT_EQ also passes for -0 against 0.0, so the line after it checks the sign bit on its
    // own.
    EXPECT_EQ(parseNumber(u"-0." + std::u16string(400, u'0') + u"1", 7), 0.0);
    EXPECT_TRUE(std::signbit(parseNumber(u"-0." + std::u16string(400, u'0') + u"1", 7)));
}

TEST(ParseNumber, OnlyAsciiWhiteSpaceIsTrimmed) {
    EXPECT_TRUE(std::isnan(parseNumber(u"\u00A012", 7)));
    EXPECT_TRUE(std::isnan(parseNumber(u"\uFF11", 7)));  // a full-width digit is no digit
}

struct ParseIntCase {
    const char* text;
    double radix;
    double value;
};

TEST(ParseInt, RadixPrefixesAndDigitRuns) {
    const std::vector<ParseIntCase> cases = {
        {"3.9", kNaN, 3},
        {" -42px", kNaN, -42},
        {"0x1F", kNaN, 31},
        {"-0x1F", kNaN, -31},
        {"0x10", kNaN, 16},
        {"010", kNaN, 8},
        {"0777", kNaN, 511},
        {"09", kNaN, 0},
        {"010", 10, 10},
        {"0777", 8, 511},
        {"ff", 16, 255},
        {"0xff", 16, 255},
        {"0xff", 10, 0},
        {"z", 36, 35},
        {"Z", 36, 35},
        {"abc", kNaN, kNaN},
        {"", kNaN, kNaN},
        {"0x", kNaN, kNaN},
        {"-", kNaN, kNaN},
        {"12", 0, 12},
        {"12", 1, kNaN},
        {"12", 37, kNaN},
        {"12", 2.9, 1},  // the radix is truncated first
        {"12", kInf, kNaN},
        {"\n\t 7", kNaN, 7},
        {"+7", kNaN, 7},
        {"123456789012345678901234567890", 10, 123456789012345678901234567890.0},
        {"11111111111111111111111111111111", 2, 4294967295.0},
    };
    for (const auto& c : cases) {
        const double got = parseIntText(widen(c.text), c.radix);
        EXPECT_TRUE(sameNumber(got, c.value)) << '"' << c.text << "\" radix " << c.radix << " gave " << got;
    }
}

struct ParseFloatCase {
    const char* text;
    double value;
};

// An exponent counts only when a digit follows, so "1e" gives 1 here where parseNumber gives NaN.
// Prefixes mean nothing: "0x10" stops at the x with 0, and "010" is 10.
TEST(ParseFloat, LongestDecimalPrefix) {
    const std::vector<ParseFloatCase> cases = {
        {"3.5e2px", 350}, {".5", 0.5},        {"0x10", 0},        {"  -1.25", -1.25}, {"1e", 1},
        {"1e+", 1},       {"1.5.5", 1.5},     {"-.5e1x", -5},     {"abc", kNaN},      {"", kNaN},
        {".", kNaN},      {"-", kNaN},        {"Infinityx", kInf}, {"-Infinity", -kInf}, {"+5", 5},
        {"010", 10},      {"1e999", kInf},    {"5e-999", 0},
    };
    for (const auto& c : cases) {
        const double got = parseFloatText(widen(c.text));
        EXPECT_TRUE(sameNumber(got, c.value)) << '"' << c.text << "\" gave " << got;
    }
}

struct IntegerCase {
    double in;
    double integer;
    std::int32_t int32;
    std::uint32_t uint32;
    std::uint16_t uint16;
};

// The fixed-width results are the truncated value modulo 2^32 or 2^16: -3.9 becomes -3, then
// 4294967293 and 65533 unsigned; 4294967297.5 becomes 4294967297, then 1. NaN and the infinities
// give 0 there, while toIntegerValue keeps the infinities. The smallest int32 is written as
// -2147483647 - 1 because 2147483648 doesn't fit an int before the minus is applied.
TEST(IntegerConversions, TruncateAndWrap) {
    const std::vector<IntegerCase> cases = {
        {kNaN, 0, 0, 0, 0},
        {kInf, kInf, 0, 0, 0},
        {-kInf, -kInf, 0, 0, 0},
        {3.9, 3, 3, 3, 3},
        {-3.9, -3, -3, 4294967293u, 65533},
        {2147483648.0, 2147483648.0, -2147483647 - 1, 2147483648u, 0},
        {4294967296.0, 4294967296.0, 0, 0, 0},
        {4294967297.5, 4294967297.0, 1, 1, 1},
        {-4294967297.0, -4294967297.0, -1, 4294967295u, 65535},
        {65537, 65537, 65537, 65537, 1},
        {1e20, 1e20, 1661992960, 1661992960u, 0},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(sameNumber(toIntegerValue(c.in), c.integer)) << c.in;
        EXPECT_EQ(toInt32Value(c.in), c.int32) << c.in;
        EXPECT_EQ(toUint32Value(c.in), c.uint32) << c.in;
        EXPECT_EQ(toUint16Value(c.in), c.uint16) << c.in;
    }
    // Truncation keeps the sign, so -0.5 gives -0, which sameNumber tells from 0.
    EXPECT_TRUE(sameNumber(toIntegerValue(-0.5), -0.0));
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::u16string text;
};

// A sequence that isn't valid UTF-8 falls back byte by byte, each byte becoming the unit of the
// same value: "\xE2\x82" gives U+00E2 U+0082. Overlong forms, encoded surrogates and values past
// U+10FFFF take this path too, although their lead and continuation bytes are in the right places.
TEST(Utf8, DecodesAndTakesInvalidBytesAsLatin1) {
    const std::vector<Utf8Case> cases = {
        {"ascii", "abc", u"abc"},
        {"two bytes", "\xC3\xBC", u"\u00FC"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"lone continuation", "a\x80z", u"a\u0080z"},
        {"truncated sequence", "\xE2\x82", u"\u00E2\u0082"},
        {"overlong", "\xC0\xAF", u"\u00C0\u00AF"},
        {"overlong three", "\xE0\x80\xAF", u"\u00E0\u0080\u00AF"},
        {"encoded surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u0080"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
        {"latin-1 word", "caf\xE9!", u"caf\u00E9!"},
        {"NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(fromUtf8(c.bytes), c.text) << c.name;
}

TEST(Utf8, EncodesPairsAndReplacesLoneSurrogates) {
    EXPECT_EQ(toUtf8(u"a\u00FC\u20AC\U0001F600"), "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(toUtf8(u"x" + std::u16string(1, char16_t(0xDC00))), "x\xEF\xBF\xBD");
    const std::u16string text = u"\u0000\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF";
    EXPECT_EQ(fromUtf8(toUtf8(text)), text);
}

TEST(Latin1, EveryByteIsItsCharacter) {
    std::string bytes;
    // Where char is signed, bytes from 128 up are negative here, so fromLatin1 has to widen them
    // without the sign: 0xE9 must give U+00E9, not U+FFE9.
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    const std::u16string text = fromLatin1(bytes);
    ASSERT_EQ(text.size(), 256u);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(text[static_cast<std::size_t>(b)], static_cast<char16_t>(b));
}

}  // namespace
}  // namespace script
