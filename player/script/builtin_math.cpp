// Math: the constants and the functions of one or two numbers, max/min of any count, random.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

#include "player/script/builtins.h"
#include "player/script/engine.h"

namespace script {
namespace {

using Unary = double (*)(double);

// One native per C function, made by the template so the table below stays a table.
template <Unary F>
Value unary(Engine& e, CallArgs& c) {
    return Value::number(F(e.toNumber(c.arg(0))));
}

double absOf(double x) { return std::fabs(x); }
double ceilOf(double x) { return std::ceil(x); }
double floorOf(double x) { return std::floor(x); }
double sqrtOf(double x) { return std::sqrt(x); }
double expOf(double x) { return std::exp(x); }
double logOf(double x) { return std::log(x); }
double sinOf(double x) { return std::sin(x); }
double cosOf(double x) { return std::cos(x); }
double tanOf(double x) { return std::tan(x); }
double asinOf(double x) { return std::asin(x); }
double acosOf(double x) { return std::acos(x); }
double atanOf(double x) { return std::atan(x); }

// Halves round up (2.5 -> 3, -2.5 -> -2). Whole numbers are returned as they are, so values past
// 2^52 do not pick up the rounding error of the addition.
double roundOf(double x) {
    if (std::floor(x) == x) return x;
    return std::floor(x + 0.5);
}

Value mathAtan2(Engine& e, CallArgs& c) {
    const double y = e.toNumber(c.arg(0));
    const double x = e.toNumber(c.arg(1));
    return Value::number(std::atan2(y, x));
}

Value mathPow(Engine& e, CallArgs& c) {
    const double x = e.toNumber(c.arg(0));
    const double y = e.toNumber(c.arg(1));
    return Value::number(std::pow(x, y));
}

// Every argument is converted (their valueOf may have effects) before NaN decides the result.
template <bool Max>
Value mathExtreme(Engine& e, CallArgs& c) {
    double best = Max ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    bool sawNaN = false;
    for (std::size_t i = 0; i < c.count(); ++i) {
        const double v = e.toNumber(c.arg(i));
        if (std::isnan(v)) {
            sawNaN = true;
        } else if (Max ? (v > best || (v == 0 && best == 0 && !std::signbit(v)))
                       : (v < best || (v == 0 && best == 0 && std::signbit(v)))) {
            best = v;
        }
    }
    return Value::number(sawNaN ? std::numeric_limits<double>::quiet_NaN() : best);
}

// Each thread that runs engines has its own generator, so players on several threads do not
// share (or race on) one state.
std::mt19937_64& generator() {
    thread_local std::mt19937_64 rng([] {
        const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        std::seed_seq seed{static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(now) >> 32};
        return std::mt19937_64(seed);
    }());
    return rng;
}

Value mathRandom(Engine&, CallArgs&) {
    // 53 random bits scaled into [0, 1); never 1.
    return Value::number(static_cast<double>(generator()() >> 11) * 0x1.0p-53);
}

struct FunctionEntry {
    const char* name;
    NativeFn fn;
};

}  // namespace

void openMath(Engine& e) {
    Object* math = e.newObject();
    e.defineValue(e.global(), "Math", Value::object(math));

    const struct {
        const char* name;
        double value;
    } constants[] = {
        {"E", std::numbers::e},          {"LN10", std::numbers::ln10},      {"LN2", std::numbers::ln2},
        {"LOG10E", std::numbers::log10e}, {"LOG2E", std::numbers::log2e},    {"PI", std::numbers::pi},
        {"SQRT1_2", std::numbers::sqrt2 / 2}, {"SQRT2", std::numbers::sqrt2},
    };
    for (const auto& k : constants) e.defineValue(math, k.name, Value::number(k.value), attr::Constant);

    const FunctionEntry functions[] = {
        {"abs", unary<absOf>},       {"ceil", unary<ceilOf>},   {"floor", unary<floorOf>},
        {"sqrt", unary<sqrtOf>},     {"exp", unary<expOf>},     {"log", unary<logOf>},
        {"sin", unary<sinOf>},       {"cos", unary<cosOf>},     {"tan", unary<tanOf>},
        {"asin", unary<asinOf>},     {"acos", unary<acosOf>},   {"atan", unary<atanOf>},
        {"round", unary<roundOf>},   {"atan2", mathAtan2},      {"pow", mathPow},
        {"max", mathExtreme<true>},  {"min", mathExtreme<false>}, {"random", mathRandom},
    };
    for (const auto& f : functions) e.defineMethod(math, f.name, f.fn);
}

}  // namespace script
