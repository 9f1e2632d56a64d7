// The global functions: parseInt / parseFloat / isNaN / isFinite through the engine's argument
// conversions, escape and unescape by version (the global/ lang cases among them), getVersion,
// and the timer table that setInterval / setTimeout fill and the clear functions empty.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builtin_calls.h"

namespace script::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using GlobalsTest = BuiltinTest;

TEST_F(GlobalsTest, ParseIntAndParseFloat) {
    const struct {
        const char* text;
        Value radix;
        // Separates a radix that is left out from one passed as undefined. Both must let the text
        // decide, but they reach the function with different argument counts.
        bool radixGiven;
        double value;
    } cases[] = {
        {"0777", Value(), false, 511}, {"010", Value(), false, 8}, {"010", num(10), true, 10},
        {"0777", num(8), true, 511},   {"0x10", Value(), false, 16}, {"ff", str("16"), true, 255},
        {"12", Value(), true, 12},     {"12", num(kNaN), true, 12},  {"12", num(40), true, kNaN},
        {"3.9", Value(), false, 3},    {" -42px", Value(), false, -42},
    };
    // Without a radix a leading 0 means octal, so "0777" is 7*64 + 7*8 + 7 = 511, while "010" with
    // radix 10 is 10. A NaN radix counts as none, and 40 is out of range and gives NaN.
    for (const auto& c : cases) {
        const Value r = c.radixGiven ? call("parseInt", {str(c.text), c.radix}) : call("parseInt", {str(c.text)});
        // NaN is unequal to itself, so rows that expect it need this helper instead of a plain
        // comparison.
        EXPECT_TRUE(sameNumber(r.asNumber(), c.value)) << c.text << " gave " << r.asNumber();
    }
    EXPECT_EQ(call("parseInt", {num(1e21)}).asNumber(), 1);  // S(1e21) is "1e+21"
    // A missing argument leaves no digits to parse, so the result is NaN and not 0.
    EXPECT_TRUE(std::isnan(call("parseInt").asNumber()));
    EXPECT_EQ(call("parseFloat", {str("3.5e2px")}).asNumber(), 350);
    // The number is turned into text first and parsed back, so the sign and the fraction have to
    // survive both steps.
    EXPECT_EQ(call("parseFloat", {num(-0.25)}).asNumber(), -0.25);
    EXPECT_TRUE(std::isnan(call("parseFloat", {Value()}).asNumber()));
}

TEST_F(GlobalsTest, IsNaNAndIsFiniteConvertFirst) {
    const struct {
        Value in;
        bool nan;
        bool finite;
    } cases[] = {
        {num(kNaN), true, false}, {num(1), false, true},    {str("abc"), true, false},
        {str("12"), false, true}, {Value(), true, false},   {num(kInf), false, false},
        {num(-kInf), false, false}, {str("5"), false, true}, {str("x"), true, false},
        {Value::null(), true, false},
    };
    // The value is converted to a number before the test, so "12" is finite and "abc" is NaN. The
    // two answers are not opposites: an infinity is neither NaN nor finite.
    for (const auto& c : cases) {
        EXPECT_EQ(call("isNaN", {c.in}).asBoolean(), c.nan) << text(c.in);
        EXPECT_EQ(call("isFinite", {c.in}).asBoolean(), c.finite) << text(c.in);
    }
    useVersion(6);  // undefined is 0 there
    EXPECT_FALSE(call("isNaN", {Value()}).asBoolean());
    EXPECT_TRUE(call("isFinite", {Value()}).asBoolean());
}

TEST_F(GlobalsTest, NaNAndInfinityValues) {
    EXPECT_TRUE(std::isnan(global("NaN").asNumber()));
    EXPECT_EQ(global("Infinity").asNumber(), kInf);
    EXPECT_EQ(text(call("getVersion")), "LNX 8,0,0,0");
    EXPECT_TRUE(call("updateAfterEvent").isUndefined());
}

TEST_F(GlobalsTest, EscapeKeepsOnlyLettersAndDigits) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"abc123", "abc123"},       {"a b", "a%20b"},       {"a-b_c.d", "a%2Db%5Fc%2Ed"},
        {"x@y*z+w/v", "x%40y%2Az%2Bw%2Fv"}, {"100%", "100%25"}, {"?&=", "%3F%26%3D"},
        {"\"quoted\"", "%22quoted%22"}, {"", ""},           {"\x7f", "%7F"},
    };
    // Anything but an ASCII letter or digit becomes a percent sign and two uppercase hex digits.
    // That includes marks that other URL encoders often leave alone, such as "-" as %2D, "_" as
    // %5F and "." as %2E.
    for (const auto& c : cases) EXPECT_EQ(text(call("escape", {str(c.in)})), c.out) << c.in;
}

TEST_F(GlobalsTest, EscapeBytesByVersion) {
    const std::u16string text16 = u"a b&\u00FC\u20AC";
    // The escaping works on UTF-8 bytes, so the u with umlaut gives two groups and the euro sign
    // three.
    EXPECT_EQ(text(call("escape", {str16(text16)})), "a%20b%26%C3%BC%E2%82%AC");
    useVersion(6);
    EXPECT_EQ(text(call("escape", {str16(text16)})), "a%20b%26%C3%BC%E2%82%AC");
    useVersion(5);  // the code page: Latin-1, "?" for what it lacks
    // The euro sign is replaced by "?" first and escaped afterwards, which is why it ends as %3F
    // and not as a bare question mark.
    EXPECT_EQ(text(call("escape", {str16(text16)})), "a%20b%26%FC%3F");
}

TEST_F(GlobalsTest, UnescapeDecodesHexPairs) {
    const struct {
        const char* in;
        // A counted string rather than a C string, because one row expects a NUL character inside
        // the text.
        std::u16string out;
    } cases[] = {
        {"%41%42%43", u"ABC"},       {"a%20b", u"a b"},          {"%7e%7E", u"~~"},
        {"no%2Dchange", u"no-change"}, {"plain", u"plain"},      {"%25", u"%"},
        {"a+b", u"a+b"},             {"%", u"%"},                {"%4", u"%4"},
        {"%4G%41", u"%4GA"},         {"%u0041", u"%u0041"},      {"%C3%BC", u"\u00FC"},
        {"%E2%82%AC!", u"\u20AC!"},  {"%FC", u"\u00FC"},         {"%C3x", u"\u00C3x"},
        {"%00z", std::u16string(u"\0z", 2)},
    };
    // Decoded bytes are read as UTF-8 where they form a valid sequence: %C3%BC becomes one
    // character. A lone %FC or %C3 is not valid and becomes the character with that code. An
    // incomplete or non-hex group stays as written and decoding goes on after it, so "%4G%41"
    // gives "%4GA". A plus sign does not become a space.
    for (const auto& c : cases) EXPECT_EQ(text16(call("unescape", {str(c.in)})), c.out) << c.in;
    EXPECT_EQ(text16(call("unescape", {call("escape", {str("a b&c")})})), u"a b&c");
    // Characters that need no escaping stay as they are, whatever their code.
    EXPECT_EQ(text16(call("unescape", {str16(u"\u20AC%20")})), u"\u20AC ");
    useVersion(5);
    // At version 5 the bytes are not joined as UTF-8, so the same input gives two characters, one
    // for each byte.
    EXPECT_EQ(text16(call("unescape", {str("%C3%BC")})), u"\u00C3\u00BC");
}

// ---- timers ----

class TimerTest : public BuiltinTest {
protected:
    // Keeps the first argument and the receiver of each call. It is static because the engine
    // takes a plain function, so it can't reach a fixture instance and writes to static lists
    // instead.
    static Value record(Engine& engine, CallArgs& c) {
        calls.push_back(engine.toText(c.arg(0)));
        selves.push_back(c.self);
        return Value();
    }
    static inline std::vector<std::u16string> calls;
    static inline std::vector<Value> selves;

    void SetUp() override {
        // The lists are static and survive from one test to the next, so they have to be emptied
        // before each.
        calls.clear();
        selves.clear();
        callback = e.newFunction(record);
        // The fixture holds only a raw pointer, which the collector can't see, so the function is
        // registered as a root. TearDown must remove the same root.
        e.addRoot(callback);
    }
    void TearDown() override { e.removeRoot(callback); }
    Object* callback = nullptr;
};

TEST_F(TimerTest, VisibleFromTheirVersions) {
    useVersion(5);
    EXPECT_TRUE(global("setInterval").isUndefined());
    EXPECT_TRUE(global("clearInterval").isUndefined());
    useVersion(6);
    EXPECT_TRUE(global("setInterval").isObject());
    EXPECT_TRUE(global("clearInterval").isObject());
    EXPECT_TRUE(global("setTimeout").isUndefined());
    // Version 7 is checked as well, to show that the timeout pair arrives only at 8, two versions
    // after the interval pair.
    useVersion(7);
    EXPECT_TRUE(global("clearTimeout").isUndefined());
    useVersion(8);
    EXPECT_TRUE(global("setTimeout").isObject());
    EXPECT_TRUE(global("clearTimeout").isObject());
}

TEST_F(TimerTest, FunctionFormAndMethodForm) {
    // The clock is set by hand so that due times can be compared exactly: 1000 + 50 = 1050 for the
    // first timer.
    e.setClock(1000);
    const Value fn = Value::object(callback);
    const Value id1 = call("setInterval", {fn, num(50), str("a"), num(7)});
    ASSERT_TRUE(id1.isNumber());
    EXPECT_EQ(id1.asNumber(), 1);
    const Timer& t1 = e.timers().at(1);
    EXPECT_EQ(t1.function.objectOrNull(), callback);
    EXPECT_EQ(t1.method, nullptr);
    // The function and the interval are not part of the stored arguments; only what follows them
    // is.
    ASSERT_EQ(t1.args.size(), 2u);
    EXPECT_EQ(text(t1.args[0]), "a");
    EXPECT_EQ(t1.args[1].asNumber(), 7);
    EXPECT_EQ(t1.interval, 50);
    EXPECT_EQ(t1.due, 1050);
    EXPECT_TRUE(t1.repeat);

    Rooted<Value> obj(e.heap(), Value::object(e.newObject()));
    // With an object first, the method name takes the second place and the interval the third, so
    // only "x" is left as an argument. It is due at 1000 + 20 = 1020.
    const Value id2 = call("setTimeout", {obj, str("fire"), num(20), str("x")});
    EXPECT_EQ(id2.asNumber(), 2);
    const Timer& t2 = e.timers().at(2);
    EXPECT_EQ(t2.function.objectOrNull(), obj.get().asObject());
    ASSERT_NE(t2.method, nullptr);
    // Names are compared by pointer, which works because interning the same text gives the same
    // name.
    EXPECT_EQ(t2.method, e.intern("fire"));
    ASSERT_EQ(t2.args.size(), 1u);
    EXPECT_EQ(t2.due, 1020);
    EXPECT_FALSE(t2.repeat);

    // A function with a string after it is an object with a method name (a class's static method).
    const Value id3 = call("setInterval", {fn, str("call"), num(100)});
    EXPECT_EQ(id3.asNumber(), 3);
    EXPECT_EQ(e.timers().at(3).method, e.intern("call"));
}

TEST_F(TimerTest, ShortAndBadIntervalsCountAsTen) {
    const Value fn = Value::object(callback);
    const struct {
        Value ms;
        double interval;
    } cases[] = {{num(0), 10}, {num(9.9), 10}, {num(-5), 10}, {num(kNaN), 10}, {Value(), 10},
                 {num(10), 10}, {num(10.5), 10.5}, {Value::boolean(true), 10}};
    // Ten is the lower limit: 9.9, negative numbers, NaN and undefined all end there, and true
    // converts to 1 and is raised too. Above it fractions are kept, so 10.5 is not rounded.
    for (const auto& c : cases) {
        const Value id = call("setInterval", {fn, c.ms});
        ASSERT_TRUE(id.isNumber());
        const Timer& t = e.timers().at(static_cast<std::int32_t>(id.asNumber()));
        EXPECT_EQ(t.interval, c.interval) << text(c.ms);
        EXPECT_EQ(t.due, e.clock() + c.interval) << text(c.ms);
    }
    // The interval goes through N: a numeric string counts.
    Rooted<Value> obj(e.heap(), Value::object(e.newObject()));
    // The object has no member "tick", yet the timer is accepted: the method need not exist when
    // the timer is set.
    const Value id = call("setInterval", {obj, str("tick"), str("250")});
    ASSERT_TRUE(id.isNumber());
    EXPECT_EQ(e.timers().at(static_cast<std::int32_t>(id.asNumber())).interval, 250);
}

TEST_F(TimerTest, NoTimerForOtherFirstArguments) {
    Rooted<Value> obj(e.heap(), Value::object(e.newObject()));
    // Refused are calls with no arguments, a number, string or null in first place, and an object
    // followed by a number where the method name belongs.
    const std::vector<std::vector<Value>> bad = {
        {}, {num(5), num(10)}, {str("fn"), num(10)}, {obj, num(10)}, {Value::null(), str("m"), num(10)},
    };
    for (const auto& args : bad) {
        RootedValues keep(e.heap());
        keep.values = args;
        EXPECT_TRUE(e.call(global("setInterval"), Value(), keep.values).isUndefined());
    }
    EXPECT_TRUE(e.timers().empty());
    // A refused call uses up no id.
    EXPECT_EQ(call("setInterval", {Value::object(callback), num(10)}).asNumber(), 1);
}

TEST_F(TimerTest, IdsAreSharedAndNeverReused) {
    const Value fn = Value::object(callback);
    EXPECT_EQ(call("setInterval", {fn, num(10)}).asNumber(), 1);
    EXPECT_EQ(call("setTimeout", {fn, num(10)}).asNumber(), 2);
    call("clearInterval", {num(1)});
    // The count is checked at once, before another timer is added, so a reused id could not hide a
    // failed removal.
    EXPECT_EQ(e.timers().count(1), 0u);
    EXPECT_EQ(call("setInterval", {fn, num(10)}).asNumber(), 3);
    call("clearTimeout", {num(2)});
    call("clearTimeout", {num(3)});  // either clear function removes either kind
    EXPECT_TRUE(e.timers().empty());
    // The table is empty here, so these calls have nothing to remove. The next id must still be 4.
    for (const Value id : {num(99), num(-1), num(kNaN), num(1.5), str("x"), Value()}) {
        call("clearInterval", {id});  // unknown ids are ignored
    }
    EXPECT_EQ(call("setTimeout", {fn, num(10)}).asNumber(), 4);
    // The id is converted to a number first, so the text "4" finds timer 4.
    call("clearInterval", {str("4")});
    EXPECT_TRUE(e.timers().empty());
}

TEST_F(TimerTest, EntriesRunWhenDue) {
    e.setClock(0);
    Rooted<Value> obj(e.heap(), Value::object(e.newObject()));
    // The method form finds its function by name, so the callback has to be stored under "fire"
    // before the timers run.
    e.setMember(obj, "fire", Value::object(callback));
    call("setInterval", {Value::object(callback), num(30), str("interval")});
    call("setTimeout", {obj, str("fire"), num(15), str("timeout")});
    // At 20 only the timeout, due at 15, has come up; the interval is due at 30.
    e.setClock(20);
    e.runTimers(8);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], u"timeout");
    // In the method form the object itself is the receiver of the call.
    EXPECT_EQ(selves[0].objectOrNull(), obj.get().asObject());
    e.setClock(40);
    e.runTimers(8);
    // The interval adds the second entry. A timeout that fired again would make it three.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], u"interval");
    EXPECT_EQ(e.timers().size(), 1u);  // the timeout ran once and is gone
}

}  // namespace
}  // namespace script::test
