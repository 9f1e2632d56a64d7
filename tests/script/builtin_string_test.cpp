// String: the index rules of every method (negative, past the end, NaN, infinite, missing), split's
// separators and limits by version, case mapping beyond ASCII, fromCharCode, wrappers, methods
// borrowed by other values, and `this` kept alive while the arguments run script.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builtin_calls.h"

namespace script::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class StringTest : public BuiltinTest {
protected:
    Value method(std::string_view name) { return member(member(global("String"), "prototype"), name); }
    // `String.prototype.name` called with this = self.
    Value borrow(std::string_view name, const Value& self, std::initializer_list<Value> args = {}) {
        // The vector keeps the arguments and self alive during the call. Self goes in last and the
        // span covers args.size() entries, so it is not passed as an argument. For charAt(2) on
        // 12345 the vector holds 2 and 12345, and the method sees only the 2.
        RootedValues keep(e.heap());
        keep.values.assign(args);
        keep.values.push_back(self);
        return e.call(method(name), self, std::span<const Value>(keep.values.data(), args.size()));
    }
    // The elements of an array as "a|b|c".
    std::string elements(const Value& a) {
        // The separator is rooted before the vector is set up, and the array's own join then does
        // the work. An empty array and an array with one empty string both come out as "", so
        // callers that care about the difference check the length too.
        Rooted<Value> sep(e.heap(), str("|"));
        RootedValues args(e.heap());
        args.values.push_back(sep);
        return text(e.callMethod(a, e.intern("join"), args.values));
    }
};

TEST_F(StringTest, IndexRules) {
    // Each row runs on "hello", length 5. For substr and slice a negative index counts from the
    // end: substr(-3, 2) starts at 2 and takes two units, slice(-4, -1) covers 1 up to 4.
    // substring takes a negative index as 0 and swaps its bounds if they are reversed, so (3, 1)
    // gives units 1 and 2. NaN counts as 0, and a position past the end is cut to 5 where an empty
    // string is searched.
    const struct {
        const char* method;
        std::vector<Value> args;
        const char* result;
    } cases[] = {
        // the examples of the language reference
        {"substr", {num(-3), num(2)}, "ll"}, {"substring", {num(3), num(1)}, "el"}, {"slice", {num(-4), num(-1)}, "ell"},
        {"substr", {num(1)}, "ello"}, {"charAt", {num(9)}, ""},
        {"charAt", {num(-1)}, ""}, {"charAt", {num(1.9)}, "e"}, {"charAt", {}, "h"}, {"charAt", {num(kNaN)}, "h"},
        {"charAt", {num(kInf)}, ""}, {"charAt", {str("4")}, "o"},
        {"charCodeAt", {num(4)}, "111"}, {"charCodeAt", {num(5)}, "NaN"}, {"charCodeAt", {num(-1)}, "NaN"},
        {"indexOf", {str("l")}, "2"}, {"indexOf", {str("l"), num(3)}, "3"}, {"indexOf", {str("l"), num(-5)}, "2"},
        {"indexOf", {str(""), num(3)}, "3"}, {"indexOf", {str(""), num(99)}, "5"}, {"indexOf", {str("lo"), num(4)}, "-1"},
        {"indexOf", {}, "-1"},
        {"lastIndexOf", {str("l")}, "3"}, {"lastIndexOf", {str("l"), num(2)}, "2"}, {"lastIndexOf", {str("l"), num(1)}, "-1"},
        {"lastIndexOf", {str("h"), num(-3)}, "0"}, {"lastIndexOf", {str(""), num(99)}, "5"}, {"lastIndexOf", {str("")}, "5"},
        {"lastIndexOf", {str("l"), num(kNaN)}, "-1"},
        {"slice", {num(2)}, "llo"}, {"slice", {num(3), num(1)}, ""}, {"slice", {num(-99), num(99)}, "hello"},
        {"slice", {}, "hello"}, {"slice", {num(1), num(kInf)}, "ello"}, {"slice", {num(-kInf), num(2)}, "he"},
        {"substr", {num(-99)}, "hello"}, {"substr", {num(9)}, ""}, {"substr", {num(1), num(0)}, ""},
        {"substr", {num(1), num(-2)}, ""}, {"substr", {num(3), num(99)}, "lo"}, {"substr", {num(1), num(kNaN)}, ""},
        {"substr", {num(1), num(kInf)}, "ello"},
        {"substring", {num(-2), num(2)}, "he"}, {"substring", {num(kNaN), num(3)}, "hel"}, {"substring", {num(2)}, "llo"},
        {"substring", {num(4), num(99)}, "o"}, {"substring", {num(99), num(1)}, "ello"},
        {"concat", {num(1), Value::null(), str("!")}, "hello1null!"}, {"concat", {}, "hello"},
    };
    Rooted<Value> hello(e.heap(), str("hello"));
    for (const auto& c : cases) {
        RootedValues args(e.heap());
        args.values = c.args;
        // Results are compared as text, so one column serves strings and numbers: charCodeAt(4)
        // gives "111" for the letter o, and a failed search gives "-1".
        EXPECT_EQ(text(e.callMethod(hello, e.intern(c.method), args.values)), c.result)
            << c.method << " with " << c.args.size() << " arguments";
    }
}

TEST_F(StringTest, Split) {
    // There is one piece more than there are separators, so a separator at either end adds an
    // empty piece. In "aaa" the match of "aa" at 0 moves the scan to 2, leaving "" and "a". A
    // missing separator gives the whole text as one piece. A limit is cut to a whole number, 2.9
    // to 2, and 0 gives an empty array.
    const struct {
        const char* text;
        Value sep;
        Value limit;
        // Needed besides the joined text, because no pieces and one empty piece both join to "".
        std::uint32_t count;
        const char* parts;
    } cases[] = {
        {"a,b,", str(","), Value(), 3, "a|b|"},
        {",a", str(","), Value(), 2, "|a"},
        {"", str(","), Value(), 1, ""},
        {"abc", Value(), Value(), 1, "abc"},
        {"abc", Value(), num(0), 0, ""},
        {"abc", str(""), Value(), 3, "a|b|c"},
        {"", str(""), Value(), 0, ""},
        {"a::b::::c", str("::"), Value(), 4, "a|b||c"},
        {"aaa", str("aa"), Value(), 2, "|a"},         // occurrences do not overlap
        {"a,b,c", str(","), num(2), 2, "a|b"},
        {"a,b,c", str(","), num(-1), 3, "a|b|c"},    // a negative limit is no limit
        {"a,b,c", str(","), num(0), 0, ""},
        {"a,b,c", str(","), num(2.9), 2, "a|b"},
        {"abc", str(""), num(2), 2, "a|b"},
        {"a1b1c", num(1), Value(), 3, "a|b|c"},
        {"xyz", str("xyz"), Value(), 2, "|"},
    };
    for (const auto& c : cases) {
        Rooted<Value> s(e.heap(), str(c.text));
        Rooted<Value> parts(e.heap(), callMethod(s, "split", {c.sep, c.limit}));
        // Stops the test before the lines below follow a null array pointer.
        ASSERT_TRUE(parts.get().isObject() && parts.get().asObject()->array()) << c.text;
        EXPECT_EQ(parts.get().asObject()->array()->length(), c.count) << c.text;
        EXPECT_EQ(elements(parts), c.parts) << c.text;
    }
    useVersion(5);  // an empty separator splits nothing there
    Rooted<Value> s(e.heap(), str("abc"));
    EXPECT_EQ(elements(callMethod(s, "split", {str("")})), "abc");
}

TEST_F(StringTest, SplitAndJoinOfManyItemsRoundTrip) {
    std::u16string all;
    for (int i = 0; i < 100000; ++i) {
        // The comma goes before each item but the first. With none at the end, the split gives
        // exactly 100000 pieces and the join can restore the same text.
        if (i) all += u',';
        for (const char c : "item" + std::to_string(i)) all += static_cast<char16_t>(c);
    }
    Rooted<Value> s(e.heap(), e.str(all));
    Rooted<Value> parts(e.heap(), callMethod(s, "split", {str(",")}));
    ASSERT_EQ(parts.get().asObject()->array()->length(), 100000u);
    EXPECT_EQ(text(parts.get().asObject()->array()->get(99999)), "item99999");
    EXPECT_EQ(text16(callMethod(parts, "join", {str(",")})), all);
}

TEST_F(StringTest, CaseMappingCoversMoreThanAscii) {
    const struct {
        // Both results are made from `in`, not from each other. The mapping keeps the length, one
        // unit for one unit, so a letter whose capital would need two units stays as it is.
        std::u16string in, lower, upper;
    } cases[] = {
        {u"Hello World 123!", u"hello world 123!", u"HELLO WORLD 123!"},
        {u"\u00C9t\u00E9 \u00DF", u"\u00E9t\u00E9 \u00DF", u"\u00C9T\u00C9 \u00DF"},  // ß has no one-unit capital
        {u"\u0391\u03B2\u0393", u"\u03B1\u03B2\u03B3", u"\u0391\u0392\u0393"},          // Greek
        {u"\u041F\u0440\u0438\u0432\u0435\u0442", u"\u043F\u0440\u0438\u0432\u0435\u0442",
         u"\u041F\u0420\u0418\u0412\u0415\u0422"},                                      // Cyrillic
        {u"\u0100\u0101\u017D", u"\u0101\u0101\u017E", u"\u0100\u0100\u017D"},          // alternating pairs
        {u"\u0130", u"i", u"\u0130"},
        {u"\uFF21\uFF41", u"\uFF41\uFF41", u"\uFF21\uFF21"},                              // full width
        {u"\U0001F600x", u"\U0001F600x", u"\U0001F600X"},  // the surrogates of U+1F600 stay
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        Rooted<Value> s(e.heap(), str16(c.in));
        EXPECT_EQ(text16(callMethod(s, "toLowerCase")), c.lower);
        EXPECT_EQ(text16(callMethod(s, "toUpperCase")), c.upper);
    }
}

TEST_F(StringTest, FromCharCodeTakesUnitsModulo65536) {
    EXPECT_EQ(text(callStatic("String", "fromCharCode", {num(72), num(105)})), "Hi");
    // Each number is reduced to 16 bits: 65536 + 65 becomes 65, and -65536 + 66 becomes 66. The
    // string "67" is converted to a number first.
    EXPECT_EQ(text(callStatic("String", "fromCharCode", {num(65536 + 65), num(-65536 + 66), str("67")})), "ABC");
    // The length is given because the expected text ends in a zero unit, where a constructor that
    // takes only the pointer would stop.
    EXPECT_EQ(text16(callStatic("String", "fromCharCode", {num(0x263A), num(0)})), std::u16string(u"\u263A\0", 2));
    EXPECT_EQ(text(callStatic("String", "fromCharCode")), "");
    // NaN becomes unit 0, so the result has one character and is not empty.
    EXPECT_EQ(text16(callStatic("String", "fromCharCode", {num(kNaN)})), std::u16string(1, u'\0'));
}

TEST_F(StringTest, ConversionAndWrappers) {
    useVersion(6);
    // An undefined argument follows the version, "" under 6 and "undefined" under 7.
    EXPECT_EQ(text(call("String", {Value()})), "");
    EXPECT_EQ(text(call("String")), "");
    useVersion(7);
    EXPECT_EQ(text(call("String", {Value()})), "undefined");
    EXPECT_TRUE(call("String", {num(12)}).isString());

    Rooted<Value> w(e.heap(), construct("String", {num(12.5)}));
    ASSERT_TRUE(w.get().isObject());
    EXPECT_EQ(w.get().asObject()->kind(), ObjectKind::StringWrapper);
    EXPECT_EQ(w.get().asObject()->proto(), e.protos().string);
    EXPECT_EQ(text(Value::string(e.typeOf(w))), "object");
    // The number was turned into "12.5" when the wrapper was made, so the length is 4. It is an
    // own property that ignores writes and does not show up in enumeration.
    EXPECT_EQ(member(w, "length").asNumber(), 4);
    e.setMember(w, "length", num(99));
    EXPECT_EQ(member(w, "length").asNumber(), 4);
    EXPECT_TRUE(e.enumerate(w.get().asObject()).empty());
    const Value v = callMethod(w, "valueOf");
    ASSERT_TRUE(v.isString());
    EXPECT_EQ(text(v), "12.5");
    EXPECT_EQ(text(callMethod(w, "charAt", {num(2)})), ".");
    EXPECT_EQ(text(w), "12.5");
    EXPECT_EQ(member(construct("String"), "length").asNumber(), 0);
}

TEST_F(StringTest, BorrowedMethodsConvertThisButToStringIsOnlyForStrings) {
    // The number becomes "12345" before the index is applied, so index 2 is "3".
    EXPECT_EQ(text(borrow("charAt", num(12345), {num(2)})), "3");
    EXPECT_EQ(text(borrow("toUpperCase", Value::boolean(true))), "TRUE");
    Rooted<Value> plain(e.heap(), Value::object(e.newObject()));
    EXPECT_EQ(text(borrow("slice", plain, {num(1), num(7)})), "object");  // of "[object Object]"
    // Unlike the methods above, toString and valueOf do not convert a foreign `this`. They answer
    // undefined for it, and a primitive string is served directly.
    EXPECT_TRUE(borrow("toString", num(5)).isUndefined());
    EXPECT_TRUE(borrow("valueOf", plain).isUndefined());
    EXPECT_EQ(text(borrow("valueOf", str("s"))), "s");
}

// Counts the collections, so the test below can tell that the argument's valueOf really ran in
// each case.
int collections = 0;
// valueOf of an index argument that runs the collector before answering 1.
Value collectingValueOf(Engine& e, CallArgs&) {
    ++collections;
    e.collectGarbage();
    return Value::number(1);
}

TEST_F(StringTest, ThisStaysAliveWhileArgumentsRunScript) {
    Rooted<Value> index(e.heap(), Value::object(e.newObject()));
    // The object is passed as an index or limit, so converting it to a number runs the collector
    // in the middle of the string method.
    e.defineMethod(index.get().asObject(), "valueOf", collectingValueOf);
    Rooted<Value> four(e.heap(), str("4"));
    Rooted<Value> comma(e.heap(), str(","));
    // The index converts to 1 and `this` to "12345.5". So charAt gives "2" and the three cutting
    // methods start there. The "4" at index 3 is found going forward from 1 but not going backward
    // from it. As the limit of split, 1 keeps the single piece.
    const struct {
        const char* method;
        std::vector<Value> args;
        const char* result;
    } cases[] = {
        {"charAt", {index}, "2"},          {"substr", {index}, "2345.5"},   {"slice", {index}, "2345.5"},
        {"substring", {index}, "2345.5"},  {"indexOf", {four, index}, "3"}, {"lastIndexOf", {four, index}, "-1"},
        {"split", {comma, index}, "12345.5"},
    };
    collections = 0;
    for (const auto& c : cases) {
        // `this` converts to a new string that only the method itself holds while valueOf collects.
        RootedValues args(e.heap());
        args.values = c.args;
        // The number is passed directly, not in a Rooted, because rooting a finished string here
        // would keep it alive and the test would prove nothing.
        EXPECT_EQ(text(e.call(method(c.method), num(12345.5), args.values)), c.result) << c.method;
    }
    // Seven cases and seven collections: each method converted its index argument exactly once.
    EXPECT_EQ(collections, 7);
}

}  // namespace
}  // namespace script::test
