// Number and Boolean: conversion calls, wrappers made by new and super(), the constants and the
// prototype methods, including methods borrowed by objects of another kind.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builtin_calls.h"

namespace script::test {
namespace {

using NumberTest = BuiltinTest;

TEST_F(NumberTest, CalledAsFunctionsTheyConvert) {
    EXPECT_EQ(call("Number", {str("7")}).asNumber(), 7);
    // A leading zero makes the text octal, so "044" is 4 * 8 + 4 = 36. The next line reads
    // hexadecimal digits after 0x, giving 2 * 16 + 12 = 44.
    EXPECT_EQ(call("Number", {str("044")}).asNumber(), 36);
    EXPECT_EQ(call("Number", {str("0x2C")}).asNumber(), 44);
    EXPECT_EQ(call("Number", {Value::boolean(true)}).asNumber(), 1);
    EXPECT_EQ(call("Number").asNumber(), 0);  // no argument is 0, not N(undefined)
    // An undefined that is really passed goes through the ordinary conversion and gives NaN here,
    // unlike the empty call above. Under version 6 the same argument gives 0, as the next test
    // checks.
    EXPECT_TRUE(std::isnan(call("Number", {Value()}).asNumber()));
    EXPECT_TRUE(call("Number", {str("7")}).isNumber());

    const Value b = call("Boolean", {str("x")});
    ASSERT_TRUE(b.isBoolean());
    EXPECT_TRUE(b.asBoolean());
    EXPECT_FALSE(call("Boolean").asBoolean());
    EXPECT_FALSE(call("Boolean", {num(std::nan(""))}).asBoolean());
}

TEST_F(NumberTest, StringRulesOfVersionSixReachTheConversions) {
    // Under version 6 undefined and "" both convert to 0, and a string is true only if its number
    // is neither 0 nor NaN. So "abc" becomes NaN and then false, while "5" is true. Switching to 7
    // within the same test shows that the same global functions follow the version in force at the
    // call.
    useVersion(6);
    EXPECT_EQ(call("Number", {Value()}).asNumber(), 0);
    EXPECT_EQ(call("Number", {str("")}).asNumber(), 0);
    EXPECT_FALSE(call("Boolean", {str("abc")}).asBoolean());
    EXPECT_TRUE(call("Boolean", {str("5")}).asBoolean());
    useVersion(7);
    EXPECT_TRUE(std::isnan(call("Number", {str("")}).asNumber()));
    EXPECT_TRUE(call("Boolean", {str("abc")}).asBoolean());
}

TEST_F(NumberTest, NewMakesWrappersThatAreObjects) {
    // The wrapper is held by a root because the calls below can allocate while it is still needed.
    Rooted<Value> n(e.heap(), construct("Number", {num(5)}));
    ASSERT_TRUE(n.get().isObject());
    EXPECT_EQ(n.get().asObject()->kind(), ObjectKind::NumberWrapper);
    EXPECT_EQ(text(Value::string(e.typeOf(n))), "object");
    EXPECT_EQ(callMethod(n, "valueOf").asNumber(), 5);
    EXPECT_EQ(e.toNumber(n), 5);
    EXPECT_EQ(text(n), "5");

    Rooted<Value> f(e.heap(), construct("Boolean", {Value::boolean(false)}));
    ASSERT_TRUE(f.get().isObject());
    EXPECT_EQ(f.get().asObject()->kind(), ObjectKind::BooleanWrapper);
    EXPECT_TRUE(e.toBoolean(f));  // every wrapper is true
    // The held value is still false. Only the truth test on the object ignores it, so code that
    // wants the boolean has to go through valueOf.
    EXPECT_FALSE(callMethod(f, "valueOf").asBoolean());
    EXPECT_EQ(text(callMethod(f, "toString")), "false");
    EXPECT_EQ(text(f), "false");
    EXPECT_EQ(e.getMember(f, e.names().proto).objectOrNull(), e.protos().boolean);
}

TEST_F(NumberTest, SuperCallGivesTheSubclassInstanceTheNumber) {
    // The instance starts as an ordinary object that merely has the Number prototype. The super
    // call has to turn this very object into a wrapper, not return a new one, so both the returned
    // pointer and the changed kind are checked.
    Rooted<Object*> instance(e.heap(), e.newObject(e.protos().number));
    // The argument span below points at this local, so it must stay in scope until the native call
    // has returned.
    const Value five = num(5);
    CallArgs args{Value::object(instance), std::span<const Value>(&five, 1), CallKind::Super, nullptr};
    Object* ctor = global("Number").asObject();
    const Value r = ctor->function()->native(e, args);
    EXPECT_EQ(r.objectOrNull(), instance.get());
    EXPECT_EQ(instance->kind(), ObjectKind::NumberWrapper);
    EXPECT_EQ(callMethod(Value::object(instance), "valueOf").asNumber(), 5);
}

TEST_F(NumberTest, ConstantsAreLockedAndPrintAsDocumented) {
    const Value number = global("Number");
    const struct {
        const char* name;
        const char* printed;
    } cases[] = {
        {"MAX_VALUE", "1.79769313486232e+308"}, {"MIN_VALUE", "4.94065645841247e-324"}, {"NaN", "NaN"},
        {"NEGATIVE_INFINITY", "-Infinity"},     {"POSITIVE_INFINITY", "Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(member(number, c.name)), c.printed) << c.name;
        Property* p = number.asObject()->findOwn(e.intern(c.name), 8);
        ASSERT_NE(p, nullptr) << c.name;
        // Each bit of the mask must be set on the property. Further bits may be present without
        // failing the check.
        EXPECT_EQ(p->attrs & attr::Constant, attr::Constant) << c.name;
        e.setMember(number, c.name, num(1));
        EXPECT_EQ(text(member(number, c.name)), c.printed) << c.name << " after a write";
    }
}

TEST_F(NumberTest, ToStringWithRadix) {
    // A radix from 2 to 36 prints the whole part only, so 255.75 in base 16 is "ff". Radix 1 and
    // 37 lie just outside and fall back to decimal, which keeps 0.5. A fractional radix is cut,
    // 16.9 to 16. The decimal form rounds to 15 significant digits, which hides the error in 0.1 +
    // 0.2.
    const struct {
        double value;
        Value radix;
        const char* text;
    } cases[] = {
        {255, Value(), "255"},        {255, num(16), "ff"},       {255, num(2), "11111111"},
        {255, num(8), "377"},         {35, num(36), "z"},         {4096, num(16), "1000"},
        {1000000, num(10), "1000000"}, {0, num(2), "0"},          {-10, num(2), "-1010"},
        {255.75, num(16), "ff"},      {0.5, num(1), "0.5"},       {0.5, num(37), "0.5"},
        {0.1 + 0.2, Value(), "0.3"},  {255, num(16.9), "ff"},     {std::nan(""), num(16), "NaN"},
    };
    for (const auto& c : cases) {
        Rooted<Value> wrapper(e.heap(), construct("Number", {num(c.value)}));
        // An undefined radix in the table stands for a call without arguments, not for undefined
        // passed as the radix.
        const Value r = c.radix.isUndefined() ? callMethod(wrapper, "toString") : callMethod(wrapper, "toString", {c.radix});
        EXPECT_EQ(text(r), c.text) << c.value;
    }
    Rooted<Value> n(e.heap(), construct("Number", {num(255)}));
    EXPECT_EQ(text(callMethod(n, "toString", {str("16")})), "ff");
}

TEST_F(NumberTest, MethodsOnOtherKindsDoNothing) {
    Rooted<Value> plain(e.heap(), Value::object(e.newObject()));
    Rooted<Value> flag(e.heap(), construct("Boolean", {Value::boolean(true)}));
    Rooted<Value> number(e.heap(), construct("Number", {num(1)}));
    for (const char* m : {"toString", "valueOf"}) {
        // This and the next line fetch the prototype objects. The method named by m is read from
        // them in each call, then run with a foreign `this`, and it answers undefined.
        const Value numberMethod = member(global("Number"), "prototype");
        const Value booleanMethod = member(global("Boolean"), "prototype");
        EXPECT_TRUE(e.call(member(numberMethod, m), plain, {}).isUndefined()) << m;
        EXPECT_TRUE(e.call(member(numberMethod, m), flag, {}).isUndefined()) << m;
        EXPECT_TRUE(e.call(member(booleanMethod, m), number, {}).isUndefined()) << m;
    }
    // A primitive `this` of the right type is served directly.
    EXPECT_EQ(e.call(member(member(global("Number"), "prototype"), "valueOf"), num(3), {}).asNumber(), 3);
}

}  // namespace
}  // namespace script::test
