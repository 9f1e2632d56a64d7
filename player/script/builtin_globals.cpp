// The global functions and values of _global: NaN, Infinity, parseInt, parseFloat, isNaN,
// isFinite, escape, unescape, getVersion, updateAfterEvent, and the timers (setInterval,
// clearInterval, setTimeout, clearTimeout), which only enter and leave the engine's timer table.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "player/script/builtins.h"
#include "player/script/conversions.h"
#include "player/script/engine.h"

namespace script {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Intervals and timeouts shorter than this wait this long.
constexpr double kMinTimerMs = 10;

Value globalParseInt(Engine& e, CallArgs& c) {
    Rooted<Value> text(e.heap(), Value::string(e.toString(c.arg(0))));
    // A radix that is not given (or undefined, NaN or 0) lets the prefix choose.
    const double radix = c.count() > 1 ? e.toNumber(c.arg(1)) : kNaN;
    return Value::number(parseIntText(text.get().asString()->text(), radix));
}

Value globalParseFloat(Engine& e, CallArgs& c) { return Value::number(parseFloatText(e.toText(c.arg(0)))); }

Value globalIsNaN(Engine& e, CallArgs& c) { return Value::boolean(std::isnan(e.toNumber(c.arg(0)))); }

Value globalIsFinite(Engine& e, CallArgs& c) { return Value::boolean(std::isfinite(e.toNumber(c.arg(0)))); }

bool isAsciiAlnum(std::uint32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The bytes escape() writes: UTF-8 from version 6, the code page (Latin-1 here) before, where a
// character the code page lacks becomes "?".
std::string escapeBytes(std::u16string_view text, int version) {
    if (version >= 6) return toUtf8(text);
    std::string bytes;
    bytes.reserve(text.size());
    for (char16_t ch : text) bytes.push_back(ch <= 0xFF ? static_cast<char>(ch) : '?');
    return bytes;
}

Value globalEscape(Engine& e, CallArgs& c) {
    const std::string bytes = escapeBytes(e.toText(c.arg(0)), e.version());
    e.heap().require(bytes.size() * 3 * sizeof(char16_t));
    static constexpr char hex[] = "0123456789ABCDEF";
    std::u16string out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (isAsciiAlnum(b)) {
            out.push_back(b);
        } else {
            out.push_back(u'%');
            out.push_back(static_cast<char16_t>(hex[b >> 4]));
            out.push_back(static_cast<char16_t>(hex[b & 0xF]));
        }
    }
    return e.str(std::move(out));
}

// Runs of %XX bytes are decoded together (a UTF-8 sequence spans several); every other character
// is kept as it is.
Value globalUnescape(Engine& e, CallArgs& c) {
    const std::u16string& text = e.toText(c.arg(0));
    const bool utf8 = e.version() >= 6;
    std::u16string out;
    out.reserve(text.size());
    std::string pending;
    auto flush = [&] {
        if (pending.empty()) return;
        out += utf8 ? fromUtf8(pending) : fromLatin1(pending);
        pending.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0) {
            pending.push_back(static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2])));
            i += 2;
        } else {
            flush();
            out.push_back(text[i]);
        }
    }
    flush();
    return e.str(std::move(out));
}

Value globalGetVersion(Engine& e, CallArgs&) { return e.str("LNX 8,0,0,0"); }

Value globalUpdateAfterEvent(Engine&, CallArgs&) { return Value(); }

// setInterval / setTimeout in either form: (function, ms, args...) or (object, "method", ms,
// args...). The method form is tried first, since a class's static method is a method of a function.
Value addTimer(Engine& e, CallArgs& c, bool repeat) {
    const Value target = c.arg(0);
    std::size_t msIndex = 0;
    if (target.isObject() && c.arg(1).isString()) {
        msIndex = 2;
    } else if (target.isObject() && target.asObject()->isFunction()) {
        msIndex = 1;
    } else {
        return Value();
    }
    double ms = e.toNumber(c.arg(msIndex));
    if (std::isnan(ms) || ms < kMinTimerMs) ms = kMinTimerMs;

    Timer timer;
    timer.function = target;
    if (msIndex == 2) timer.method = e.intern(c.arg(1).asString());
    for (std::size_t i = msIndex + 1; i < c.count(); ++i) timer.args.push_back(c.arg(i));
    timer.interval = ms;
    timer.due = e.clock() + ms;
    timer.repeat = repeat;
    const std::int32_t id = e.nextTimerId();
    e.timers()[id] = std::move(timer);
    return Value::number(id);
}

Value globalSetInterval(Engine& e, CallArgs& c) { return addTimer(e, c, true); }
Value globalSetTimeout(Engine& e, CallArgs& c) { return addTimer(e, c, false); }

// Intervals and timeouts share one id space, so either clear function removes either kind.
Value globalClearTimer(Engine& e, CallArgs& c) {
    const double id = e.toNumber(c.arg(0));
    if (std::isfinite(id) && id == std::trunc(id) && id >= 1 && id <= std::numeric_limits<std::int32_t>::max()) {
        e.timers().erase(static_cast<std::int32_t>(id));
    }
    return Value();
}

struct Member {
    const char* name;
    NativeFn fn;
    std::uint32_t attrs;
};

}  // namespace

void openGlobals(Engine& e) {
    Object* global = e.global();
    e.defineValue(global, "NaN", Value::number(kNaN), attr::Constant);
    e.defineValue(global, "Infinity", Value::number(std::numeric_limits<double>::infinity()), attr::Constant);
    const Member members[] = {
        {"parseInt", globalParseInt, attr::Hidden},
        {"parseFloat", globalParseFloat, attr::Hidden},
        {"isNaN", globalIsNaN, attr::Hidden},
        {"isFinite", globalIsFinite, attr::Hidden},
        {"escape", globalEscape, attr::Hidden},
        {"unescape", globalUnescape, attr::Hidden},
        {"getVersion", globalGetVersion, attr::Hidden},
        {"updateAfterEvent", globalUpdateAfterEvent, attr::Hidden},
        {"setInterval", globalSetInterval, attr::Hidden | attr::OnlyV6},
        {"clearInterval", globalClearTimer, attr::Hidden | attr::OnlyV6},
        {"setTimeout", globalSetTimeout, attr::Hidden | attr::OnlyV8},
        {"clearTimeout", globalClearTimer, attr::Hidden | attr::OnlyV8},
    };
    for (const auto& m : members) e.defineMethod(global, m.name, m.fn, m.attrs);
}

}  // namespace script
