// Text for the tests' action assembler (tests/script/action_assembler.h) that drives the drawing
// methods of clips: values pushed, method calls on a variable or a register, and ellipses made of
// eight quadratic curves. Used by the drawing tests, the bouncing-balls sample and the scene
// benchmark.
#pragma once

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace drawing_script {

// Each of these is assembler text pushing one value.
inline std::string num(double v) {
    char text[64];
    if (v == std::floor(v) && std::fabs(v) < 2e9) {
        std::snprintf(text, sizeof text, "push %.0f\n", v);
    } else {
        std::snprintf(text, sizeof text, "push d:%.17g\n", v);
    }
    return text;
}
inline std::string str(const std::string& s) { return "push \"" + s + "\"\n"; }
inline std::string var(const std::string& name) { return str(name) + "getvariable\n"; }
inline std::string reg(int r) { return "push r:" + std::to_string(r) + "\n"; }
inline std::string member(const std::string& object, const std::string& name) {
    return object + str(name) + "getmember\n";
}
inline std::string array(const std::vector<double>& values) {
    std::string out;
    for (auto it = values.rbegin(); it != values.rend(); ++it) out += num(*it);
    return out + num(static_cast<double>(values.size())) + "initarray\n";
}
inline std::string object(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out;
    for (const auto& [name, value] : members) out += str(name) + value;
    return out + num(static_cast<double>(members.size())) + "initobject\n";
}
// a + b * k
inline std::string plusTimes(const std::string& a, const std::string& b, double k) {
    return a + b + num(k) + "multiply\nadd2\n";
}

// `target.method(args)`, its result dropped; target and each argument push one value.
inline std::string call(const std::string& target, const std::string& method, const std::vector<std::string>& args) {
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + num(static_cast<double>(args.size())) + target + str(method) + "callmethod\npop\n";
}

inline std::string rectangle(const std::string& target, double x0, double y0, double x1, double y1) {
    return call(target, "moveTo", {num(x0), num(y0)}) + call(target, "lineTo", {num(x1), num(y0)}) +
           call(target, "lineTo", {num(x1), num(y1)}) + call(target, "lineTo", {num(x0), num(y1)}) +
           call(target, "lineTo", {num(x0), num(y0)});
}

// An ellipse centred on (x, y) with radii rx, ry: a moveTo to its right end and eight curveTo
// calls, each control point on the tangents at a segment's ends.
inline std::string ellipse(const std::string& target, const std::string& x, const std::string& y,
                           const std::string& rx, const std::string& ry) {
    const double step = std::numbers::pi / 4;
    const double out = 1 / std::cos(step / 2);
    std::string code = call(target, "moveTo", {plusTimes(x, rx, 1), y});
    for (int i = 0; i < 8; ++i) {
        const double mid = step * (i + 0.5), end = step * (i + 1);
        code += call(target, "curveTo",
                     {plusTimes(x, rx, out * std::cos(mid)), plusTimes(y, ry, out * std::sin(mid)),
                      plusTimes(x, rx, std::cos(end)), plusTimes(y, ry, std::sin(end))});
    }
    return code;
}

}  // namespace drawing_script
