// A small fixture for calling the built-ins of a fresh engine through its C++ interface: read a
// global, call a function or method, construct, convert results to ASCII text for comparing, and
// pick the movie version that the calls run under.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "player/script/conversions.h"
#include "player/script/engine.h"

namespace script::test {

class BuiltinTest : public ::testing::Test {
protected:
    Engine e;

    // Built-ins see the version of the last top-level entry when no code runs, so one empty
    // top-level call selects it.
    void useVersion(int version) {
        const RunResult r = e.runCall(global("updateAfterEvent"), Value(), {}, version);
        ASSERT_TRUE(r.ok());
        ASSERT_EQ(e.version(), version);
    }

    Value global(std::string_view name) { return e.getMember(Value::object(e.global()), name); }
    Value member(const Value& obj, std::string_view name) { return e.getMember(obj, name); }

    Value call(std::string_view function, std::initializer_list<Value> args = {}) {
        RootedValues keep(e.heap());
        keep.values.assign(args);
        return e.call(global(function), Value(), keep.values);
    }
    Value callMethod(const Value& obj, std::string_view name, std::initializer_list<Value> args = {}) {
        RootedValues keep(e.heap());
        keep.values.assign(args);
        keep.values.push_back(obj);
        return e.callMethod(obj, e.intern(name), std::span<const Value>(keep.values.data(), args.size()));
    }
    // `Class.name(args)`, as Math.round(x) or Date.UTC(...).
    Value callStatic(std::string_view cls, std::string_view name, std::initializer_list<Value> args = {}) {
        return callMethod(global(cls), name, args);
    }
    Value construct(std::string_view cls, std::initializer_list<Value> args = {}) {
        RootedValues keep(e.heap());
        keep.values.assign(args);
        return e.construct(global(cls), keep.values);
    }

    Value num(double d) { return Value::number(d); }
    Value str(std::string_view ascii) { return e.str(ascii); }
    Value str16(std::u16string text) { return e.str(std::move(text)); }

    // The value as the script would print it, in ASCII ('?' for anything else).
    std::string text(const Value& v) {
        std::string out;
        for (char16_t c : e.toText(v)) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }
    std::u16string text16(const Value& v) { return e.toText(v); }
};

// NaN equals NaN here, and -0 differs from +0.
inline bool sameNumber(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace script::test
