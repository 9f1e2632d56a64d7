// String: the conversion function and constructor, String.fromCharCode and String.prototype.
// Indexes count UTF-16 code units; the methods convert `this` to a string first, then their
// arguments in order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "player/script/builtins.h"
#include "player/script/case_mapping.h"
#include "player/script/conversions.h"
#include "player/script/engine.h"
#include "player/script/primitive_wrapper.h"

namespace script {
namespace {

// `this` as a string, kept alive while the arguments are converted (which may run script).
class ThisText {
public:
    // `this` is converted once, here, so declaring a ThisText first in a method fixes the order of
    // conversions. The view from view() borrows the text of the string in keep_ and must not be
    // used after this object is gone.
    ThisText(Engine& e, const Value& self) : keep_(e.heap(), Value::string(e.toString(self))) {}
    std::u16string_view view() const { return keep_.get().asString()->text(); }
    String* string() const { return keep_.get().asString(); }
    std::size_t size() const { return keep_.get().asString()->length(); }

private:
    Rooted<Value> keep_;
};

// ToInteger of an index argument, limited to 0 ... len (the infinities included).
std::size_t clampIndex(double n, std::size_t len) {
    // Written as a negated test so that NaN also gives 0. The upper bound is compared as a double
    // before the cast, so infinity gives len and never reaches static_cast.
    if (!(n > 0)) return 0;
    return n >= static_cast<double>(len) ? len : static_cast<std::size_t>(n);
}

// A relative index: negative ones count from the end; then limited to 0 ... len.
std::size_t relativeIndex(double n, std::size_t len) {
    // With len 5, -2 becomes 3, while -9 becomes -4 and is then limited to 0.
    if (n < 0) n += static_cast<double>(len);
    return clampIndex(n, len);
}

Value makeString(Engine& e, std::u16string_view text) {
    // Single units are frequent (charAt in loops) and worth sharing.
    if (text.size() <= 1) return Value::string(e.intern(text));
    return e.str(std::u16string(text));
}

Value stringConstruct(Engine& e, CallArgs& c) {
    String* s = c.count() == 0 ? e.names().empty : e.toString(c.arg(0));
    if (c.kind == CallKind::Call || !c.self.isObject()) return Value::string(s);
    // The string may be newly made and belong to no object yet, so it is rooted until the wrapper
    // holds it.
    Rooted<Value> keep(e.heap(), Value::string(s));
    becomeWrapper(e, c.self.asObject(), keep);
    return c.self;
}

Value stringFromCharCode(Engine& e, CallArgs& c) {
    std::u16string out;
    out.reserve(c.count());
    // Each argument gives one UTF-16 unit, so a character above 0xFFFF takes two:
    // fromCharCode(0xD83D, 0xDE00) makes a single surrogate pair.
    for (const Value& v : c.args) out.push_back(static_cast<char16_t>(toUint16Value(e.toNumber(v))));
    return makeString(e, out);
}

// toString and valueOf: the string itself, or the value of a String wrapper.
Value stringValueOf(Engine&, CallArgs& c) {
    if (c.self.isString()) return c.self;
    return wrappedValue(c.self, ObjectKind::StringWrapper);
}

Value stringCharAt(Engine& e, CallArgs& c) {
    ThisText s(e, c.self);
    const double i = e.toInteger(c.arg(0));
    // The index is checked as a double before the cast, which keeps negative and infinite ones
    // away from substr. For "abc", index 3 is already outside and gives the empty string.
    if (i < 0 || i >= static_cast<double>(s.size())) return Value::string(e.names().empty);
    return makeString(e, s.view().substr(static_cast<std::size_t>(i), 1));
}

Value stringCharCodeAt(Engine& e, CallArgs& c) {
    ThisText s(e, c.self);
    const double i = e.toInteger(c.arg(0));
    // The bounds are those of charAt, but an index outside them gives NaN, as no code unit could
    // stand for "nothing there".
    if (i < 0 || i >= static_cast<double>(s.size())) return Value::number(std::nan(""));
    return Value::number(s.view()[static_cast<std::size_t>(i)]);
}

Value stringConcat(Engine& e, CallArgs& c) {
    ThisText s(e, c.self);
    std::u16string out(s.view());
    for (const Value& v : c.args) {
        const std::u16string& piece = e.toText(v);
        // The heap is asked for the joined size in bytes before out grows: 10 units plus a piece
        // of 5 ask for 30 bytes. The piece is copied into out before the next argument's
        // conversion can run script.
        e.heap().require((out.size() + piece.size()) * sizeof(char16_t));
        out += piece;
    }
    return makeString(e, out);
}

Value stringIndexOf(Engine& e, CallArgs& c) {
    ThisText s(e, c.self);
    Rooted<Value> sub(e.heap(), Value::string(e.toString(c.arg(0))));
    // A start past the end becomes the length, where only an empty search text can still match:
    // "abc".indexOf("", 9) gives 3.
    const std::size_t from = clampIndex(e.toInteger(c.arg(1)), s.size());
    const std::size_t at = s.view().find(sub.get().asString()->text(), from);
    return Value::number(at == std::u16string_view::npos ? -1.0 : static_cast<double>(at));
}

Value stringLastIndexOf(Engine& e, CallArgs& c) {
    ThisText s(e, c.self);
    Rooted<Value> sub(e.heap(), Value::string(e.toString(c.arg(0))));
    // An undefined start has to mean the end of the text; a start of 0 would only allow a match at
    // index 0. rfind takes the last match that begins at or before from, so
    // "abcabc".lastIndexOf("abc", 2) gives 0.
    const std::size_t from = c.arg(1).isUndefined() ? s.size() : clampIndex(e.toInteger(c.arg(1)), s.size());
    const std::size_t at = s.view().rfind(sub.get().asString()->text(), from);
    return Value::number(at == std::u16string_view::npos ? -1.0 : static_cast<double>(at));
}

Value stringSlice(Engine& e, CallArgs& c) {
    ThisText s(e, c.self);
    const std::size_t len = s.size();
    const std::size_t from = relativeIndex(e.toInteger(c.arg(0)), len);
    const std::size_t to = c.arg(1).isUndefined() ? len : relativeIndex(e.toInteger(c.arg(1)), len);
    // Crossed bounds give the empty string and are not swapped as in substring. "hello".slice(-3,
    // -1) has from 2 and to 4, which gives "ll".
    if (from >= to) return Value::string(e.names().empty);
    return makeString(e, s.view().substr(from, to - from));
}

Value stringSubstr(Engine& e, CallArgs& c) {
    ThisText s(e, c.self);
    const std::size_t len = s.size();
    const std::size_t from = relativeIndex(e.toInteger(c.arg(0)), len);
    double count = c.arg(1).isUndefined() ? static_cast<double>(len - from) : e.toInteger(c.arg(1));
    if (!(count > 0)) return Value::string(e.names().empty);
    // clampIndex first brings the double into the range of size_t, then len - from limits it to
    // what is left. "hello".substr(3, 10) takes min(5, 2) units, "lo".
    const std::size_t n = std::min(clampIndex(count, len), len - from);
    return makeString(e, s.view().substr(from, n));
}

Value stringSubstring(Engine& e, CallArgs& c) {
    ThisText s(e, c.self);
    const std::size_t len = s.size();
    std::size_t a = clampIndex(e.toInteger(c.arg(0)), len);
    std::size_t b = c.arg(1).isUndefined() ? len : clampIndex(e.toInteger(c.arg(1)), len);
    // Bounds in the wrong order are exchanged, and negative ones have become 0 instead of counting
    // from the end: "hello".substring(3, -1) turns into 0 to 3, "hel".
    if (a > b) std::swap(a, b);
    return makeString(e, s.view().substr(a, b - a));
}

Value stringToLowerCase(Engine& e, CallArgs& c) {
    ThisText s(e, c.self);
    return makeString(e, toLowerText(s.view()));
}

Value stringToUpperCase(Engine& e, CallArgs& c) {
    ThisText s(e, c.self);
    return makeString(e, toUpperText(s.view()));
}

// split(sep, limit): sep undefined gives the whole string; "" splits into units (from version 6);
// empty pieces stay; limit 0 gives none, a negative one means no limit.
Value stringSplit(Engine& e, CallArgs& c) {
    ThisText s(e, c.self);
    Rooted<Value> sep(e.heap(), c.arg(0));
    if (!sep.get().isUndefined()) sep = Value::string(e.toString(sep));
    std::uint32_t limit = UINT32_MAX;
    if (!c.arg(1).isUndefined()) {
        const double n = e.toInteger(c.arg(1));
        // Comparing with 4294967295.0 before the cast keeps larger and infinite limits from
        // overflowing uint32. A negative limit fails the first test and leaves UINT32_MAX.
        if (n >= 0) limit = n >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(n);
    }
    // The array stays rooted while the pieces are made, and parts refers to its state, so it is
    // valid only while out keeps the array alive.
    Rooted<Object*> out(e.heap(), e.newArray());
    ArrayState& parts = *out->array();
    const std::u16string_view text = s.view();
    // Tested after both conversions, so the effects of converting the separator and the limit
    // happen even when no piece is wanted.
    if (limit == 0) return Value::object(out);
    if (sep.get().isUndefined()) {
        parts.push(e.heap(), Value::string(s.string()));
        return Value::object(out);
    }
    const std::u16string_view delimiter = sep.get().asString()->text();
    // An empty delimiter needs its own branch: find would match it at start each time and start
    // would never advance. An empty text gives no pieces here from version 6, but one empty piece
    // with a delimiter such as ",".
    if (delimiter.empty()) {
        if (e.version() < 6) {
            parts.push(e.heap(), Value::string(s.string()));
        } else {
            for (std::size_t i = 0; i < text.size() && parts.length() < limit; ++i) {
                parts.push(e.heap(), makeString(e, text.substr(i, 1)));
            }
        }
        return Value::object(out);
    }
    std::size_t start = 0;
    // "a,b," split at "," gives "a", "b" and "": after the last comma start equals the length,
    // find fails and substr(start) is empty. With limit 2 the loop ends after "b" and the rest of
    // the text is dropped.
    while (parts.length() < limit) {
        const std::size_t at = text.find(delimiter, start);
        if (at == std::u16string_view::npos) {
            parts.push(e.heap(), makeString(e, text.substr(start)));
            break;
        }
        parts.push(e.heap(), makeString(e, text.substr(start, at - start)));
        start = at + delimiter.size();
    }
    return Value::object(out);
}

}  // namespace

void openString(Engine& e) {
    Object* proto = e.newObject();
    e.protos().string = proto;
    Object* ctor = e.defineClass("String", stringConstruct, proto);
    e.defineMethod(ctor, "fromCharCode", stringFromCharCode);

    // One native serves both names. It does not convert `this` as the methods below do through
    // ThisText.
    e.defineMethod(proto, "toString", stringValueOf);
    e.defineMethod(proto, "valueOf", stringValueOf);
    e.defineMethod(proto, "charAt", stringCharAt);
    e.defineMethod(proto, "charCodeAt", stringCharCodeAt);
    e.defineMethod(proto, "concat", stringConcat);
    e.defineMethod(proto, "indexOf", stringIndexOf);
    e.defineMethod(proto, "lastIndexOf", stringLastIndexOf);
    e.defineMethod(proto, "slice", stringSlice);
    e.defineMethod(proto, "split", stringSplit);
    e.defineMethod(proto, "substr", stringSubstr);
    e.defineMethod(proto, "substring", stringSubstring);
    e.defineMethod(proto, "toLowerCase", stringToLowerCase);
    e.defineMethod(proto, "toUpperCase", stringToUpperCase);
}

}  // namespace script
