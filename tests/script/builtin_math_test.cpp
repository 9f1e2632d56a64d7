// Math: constants as they print, the functions' results (the math/ lang cases among them),
// rounding of halves, max/min of any count, the missing-argument rule by version, and random.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "builtin_calls.h"

namespace script::test {
namespace {

using MathTest = BuiltinTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST_F(MathTest, ConstantsPrintAsDocumentedAndAreLocked) {
    const Value math = global("Math");
    const struct {
        const char* name;
        const char* printed;
    } cases[] = {
        {"E", "2.71828182845905"},       {"LN10", "2.30258509299405"}, {"LN2", "0.693147180559945"},
        {"LOG10E", "0.434294481903252"}, {"LOG2E", "1.44269504088896"}, {"PI", "3.14159265358979"},
        {"SQRT1_2", "0.707106781186548"}, {"SQRT2", "1.4142135623731"},
    };
    // Numbers print with at most 15 significant digits and without trailing zeros, so SQRT2,
    // 1.41421356237310 when rounded, loses its last 0. Each constant is overwritten with 0 and
    // read again, since the write must have no effect.
    for (const auto& c : cases) {
        EXPECT_EQ(text(member(math, c.name)), c.printed) << c.name;
        e.setMember(math, c.name, num(0));
        EXPECT_EQ(text(member(math, c.name)), c.printed) << c.name << " after a write";
    }
    // Compares the stored double itself, because the printed form would hide a difference in the
    // last bits.
    EXPECT_EQ(member(math, "PI").asNumber(), std::numbers::pi);
    EXPECT_EQ(member(math, "SQRT1_2").asNumber(), 0.70710678118654752440);
}

struct MathCase {
    const char* function;
    // A list, because the functions under test take one or two arguments.
    std::vector<double> args;
    double result;
};

TEST_F(MathTest, FunctionsOfTheLangCases) {
    const std::vector<MathCase> cases = {
        {"pow", {2, 10}, 1024},      {"pow", {2, -2}, 0.25},     {"pow", {9, 0.5}, 3},
        {"pow", {-2, 3}, -8},        {"pow", {5, 0}, 1},         {"pow", {0, 0}, 1},
        {"pow", {-8, 1.0 / 3}, kNaN}, {"pow", {kNaN, 0}, 1},      {"sqrt", {144}, 12},
        {"sqrt", {0.25}, 0.5},       {"sqrt", {-1}, kNaN},       {"sqrt", {0}, 0},
        {"exp", {0}, 1},             {"log", {1}, 0},            {"log", {0}, -kInf},
        {"log", {-1}, kNaN},         {"log", {std::numbers::e}, 1},          {"floor", {3.5}, 3},
        {"floor", {-3.5}, -4},       {"ceil", {3.5}, 4},         {"floor", {0.999999}, 0},
        {"abs", {-0.1}, 0.1},        {"abs", {-kInf}, kInf},     {"sin", {0}, 0},
        {"cos", {0}, 1},             {"tan", {0}, 0},            {"atan", {0}, 0},
        {"atan2", {0, 1}, 0},        {"atan2", {1, 0}, std::numbers::pi / 2}, {"atan2", {-1, -1}, -3 * std::numbers::pi / 4},
        {"cos", {std::numbers::pi}, -1},         {"asin", {1}, std::numbers::pi / 2},    {"acos", {1}, 0},
        {"asin", {2}, kNaN},         {"floor", {kNaN}, kNaN},
    };
    for (const auto& c : cases) {
        RootedValues args(e.heap());
        for (double a : c.args) args.values.push_back(num(a));
        // The function is called with an undefined receiver, so it has to work without Math as its
        // this.
        const Value r = e.call(member(global("Math"), c.function), Value(), args.values);
        ASSERT_TRUE(r.isNumber()) << c.function;
        // Several rows expect NaN, which a plain comparison would never match. Examples are a
        // negative base with a fractional exponent, as in pow(-8, 1/3), and the logarithm of -1.
        // By contrast, pow(NaN, 0) is 1.
        EXPECT_TRUE(sameNumber(r.asNumber(), c.result)) << c.function << " gave " << r.asNumber();
    }
}

TEST_F(MathTest, RoundTakesHalvesUp) {
    const struct {
        double in;
        double out;
    } cases[] = {
        {2.5, 3},   {-2.5, -2}, {2.4, 2},  {-2.6, -3}, {0.5, 1},        {1.5, 2},
        {-1.5, -1}, {3, 3},     {-5.5, -5}, {kInf, kInf}, {-kInf, -kInf}, {kNaN, kNaN},
        {4503599627370497.0, 4503599627370497.0},  // whole numbers past 2^52 stay as they are
    };
    // Halves go towards positive infinity, not away from zero: 2.5 gives 3, but -2.5 gives -2 and
    // -5.5 gives -5. The row past 2^52 catches rounding by adding 0.5 and taking the floor: the
    // sum can't be held exactly there and would land on the next even number, one too high.
    for (const auto& c : cases) {
        const double r = callStatic("Math", "round", {num(c.in)}).asNumber();
        EXPECT_TRUE(sameNumber(r, c.out)) << c.in << " gave " << r;
    }
    // Rounding -0.5 up gives zero, and it must print without a minus sign.
    EXPECT_EQ(text(callStatic("Math", "round", {num(-0.5)})), "0");
}

TEST_F(MathTest, MaxAndMinTakeAnyCount) {
    // With no arguments each function returns the value that any number would replace: minus
    // infinity for max and plus infinity for min.
    EXPECT_EQ(callStatic("Math", "max").asNumber(), -kInf);
    EXPECT_EQ(callStatic("Math", "min").asNumber(), kInf);
    EXPECT_EQ(callStatic("Math", "max", {num(3)}).asNumber(), 3);
    EXPECT_EQ(callStatic("Math", "max", {num(1), num(7), num(-2), num(5)}).asNumber(), 7);
    EXPECT_EQ(callStatic("Math", "min", {num(1), num(7), num(-2), num(5)}).asNumber(), -2);
    EXPECT_EQ(callStatic("Math", "max", {str("12"), num(3)}).asNumber(), 12);
    // NaN stands between two numbers here and first in the next check, because a simple less-than
    // comparison could skip it, depending on its place.
    EXPECT_TRUE(std::isnan(callStatic("Math", "max", {num(1), num(kNaN), num(2)}).asNumber()));
    EXPECT_TRUE(std::isnan(callStatic("Math", "min", {num(kNaN), num(1)}).asNumber()));
    // The two zeros compare equal, so only the sign bit shows which one came back: max must prefer
    // the positive zero and min the negative one.
    EXPECT_FALSE(std::signbit(callStatic("Math", "max", {num(-0.0), num(0.0)}).asNumber()));
    EXPECT_TRUE(std::signbit(callStatic("Math", "min", {num(0.0), num(-0.0)}).asNumber()));
    // The clamping of math/integer_helpers.
    const Value inner = callStatic("Math", "min", {num(15), num(10)});
    // The inner call limits 15 to 10 and the outer one applies the lower limit 0, which leaves 10.
    EXPECT_EQ(callStatic("Math", "max", {inner, num(0)}).asNumber(), 10);
}

TEST_F(MathTest, MissingArgumentConvertsByVersion) {
    useVersion(6);
    // A missing argument converts like undefined, which is 0 up to version 6 and NaN from 7, so
    // the same call gives sqrt(0) = 0 or NaN.
    EXPECT_EQ(callStatic("Math", "sqrt").asNumber(), 0);
    EXPECT_EQ(callStatic("Math", "abs", {Value()}).asNumber(), 0);
    useVersion(7);
    EXPECT_TRUE(std::isnan(callStatic("Math", "sqrt").asNumber()));
    EXPECT_TRUE(std::isnan(callStatic("Math", "max", {Value(), num(1)}).asNumber()));
}

TEST_F(MathTest, RandomStaysInUnitIntervalAndVaries) {
    // The start values are the opposite ends of the interval, so the first draws replace them.
    double lowest = 1;
    double highest = 0;
    std::vector<int> buckets(10, 0);
    for (int i = 0; i < 10000; ++i) {
        const Value r = callStatic("Math", "random");
        ASSERT_TRUE(r.isNumber());
        const double v = r.asNumber();
        ASSERT_GE(v, 0);
        // One must be excluded, and the assertion also guards the bucket index below: a value of 1
        // would give index 10 in a vector of ten.
        ASSERT_LT(v, 1);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        ++buckets[static_cast<std::size_t>(v * 10)];
    }
    // Ten thousand uniform draws: every tenth of the interval gets roughly a thousand.
    for (int count : buckets) {
        // The expected count is 1000 with a standard deviation of about 30, so the limits lie more
        // than six deviations away and chance alone will hardly ever break them.
        EXPECT_GT(count, 800);
        EXPECT_LT(count, 1200);
    }
    // Ten thousand even draws practically can't all miss the lowest or the highest hundredth, so a
    // failure points to a range that is too narrow.
    EXPECT_LT(lowest, 0.01);
    EXPECT_GT(highest, 0.99);
}

}  // namespace
}  // namespace script::test
