// Function: call and apply (`this` for null and undefined, the argument lists apply takes and the ones
// it ignores), toString, and the Function constructor of version 6.
#include <string>
#include <vector>

#include "builtin_calls.h"

namespace script::test {
namespace {

using FunctionTest = BuiltinTest;

// What the last call of `recorder` saw.
struct Seen {
    Value self;
    std::vector<std::string> args;
} seen;

Value recorder(Engine& e, CallArgs& c) {
    // The record is shared by the calls in this file, so each call overwrites the receiver and
    // empties the argument list before filling it.
    seen.self = c.self;
    seen.args.clear();
    // Arguments are kept as text, which still tells null from undefined and leaves no argument
    // values to keep alive.
    for (const Value& v : c.args) seen.args.push_back(toUtf8(e.toText(v)));
    return Value::number(static_cast<double>(c.count()));
}

TEST_F(FunctionTest, CallAndApply) {
    Rooted<Value> f(e.heap(), Value::object(e.newFunction(recorder)));
    Rooted<Value> o(e.heap(), Value::object(e.newObject()));
    Rooted<Value> list(e.heap(), Value::object(e.newArray()));
    callMethod(list, "push", {num(1), Value::null()});
    // Raising the length from 2 to 3 adds no element at index 2, and apply has to pass that hole
    // as undefined. This is why the rows using the list expect three arguments.
    e.setMember(list, e.names().length, num(3));  // and a hole
    const struct {
        const char* method;
        std::vector<Value> args;
        // False means the function must see an undefined receiver, which is expected for a
        // missing, null or undefined first argument.
        bool selfIsO;
        std::vector<std::string> seenArgs;
    } cases[] = {
        {"call", {o, num(1), str("b")}, true, {"1", "b"}},
        {"call", {o}, true, {}},
        {"call", {}, false, {}},
        {"call", {Value::null(), num(2)}, false, {"2"}},
        {"apply", {o, list}, true, {"1", "null", "undefined"}},
        {"apply", {o, str("ab")}, true, {}},       // not an array: no arguments
        {"apply", {o, Value::object(e.newObject())}, true, {}},
        {"apply", {Value(), list}, false, {"1", "null", "undefined"}},
        {"apply", {o}, true, {}},
    };
    for (const auto& c : cases) {
        RootedValues args(e.heap());
        args.values = c.args;
        const Value r = e.callMethod(f, e.intern(c.method), args.values);
        // The recorder returns its argument count, so this also checks that call and apply hand
        // back the function's result. For call with o, 1 and "b" the count is 2, since the
        // receiver is not counted.
        EXPECT_EQ(r.asNumber(), static_cast<double>(c.seenArgs.size())) << c.method << " " << c.args.size();
        EXPECT_EQ(seen.args, c.seenArgs) << c.method << " " << c.args.size();
        if (c.selfIsO) {
            EXPECT_EQ(seen.self.objectOrNull(), o.get().asObject());
        } else {
            EXPECT_TRUE(seen.self.isUndefined());
        }
    }
    // A primitive `this` stays primitive.
    callMethod(f, "call", {num(4)});
    EXPECT_TRUE(seen.self.isNumber());
    // The record outlives the test, so it is reset to leave no value of this engine behind.
    seen = Seen{};
}

TEST_F(FunctionTest, CallOnSomethingThatIsNoFunctionGivesUndefined) {
    // The two methods are fetched as plain values, so they can be run with a receiver that is an
    // object without code, or a string.
    Rooted<Value> call(e.heap(), member(Value::object(e.protos().function), "call"));
    Rooted<Value> apply(e.heap(), member(Value::object(e.protos().function), "apply"));
    Rooted<Value> plain(e.heap(), Value::object(e.newObject()));
    EXPECT_TRUE(e.call(call, plain, {}).isUndefined());
    EXPECT_TRUE(e.call(apply, str("x"), {}).isUndefined());
}

TEST_F(FunctionTest, ToStringAndTheConstructor) {
    Rooted<Value> f(e.heap(), Value::object(e.newFunction(recorder)));
    EXPECT_EQ(text(callMethod(f, "toString")), "[type Function]");
    EXPECT_EQ(text(f), "[type Function]");

    // Calling the constructor with and without new must give the same kind of result: a fresh
    // function that returns undefined.
    for (const bool withNew : {true, false}) {
        Rooted<Value> made(e.heap(), withNew ? construct("Function") : call("Function"));
        ASSERT_TRUE(made.get().isObject() && made.get().asObject()->isFunction());
        EXPECT_TRUE(e.call(made, Value(), {}).isUndefined());
        EXPECT_EQ(made.get().asObject()->proto(), e.protos().function);
        Rooted<Value> proto(e.heap(), member(made, "prototype"));
        ASSERT_TRUE(proto.get().isObject());
        // The new function and its prototype object refer to each other, as the construct call
        // below needs for linking instances.
        EXPECT_EQ(member(proto, "constructor").asObject(), made.get().asObject());
        // Its instances are plain objects linked to that prototype.
        const Value instance = e.construct(made, {});
        EXPECT_EQ(instance.asObject()->proto(), proto.get().asObject());
    }
    EXPECT_EQ(member(global("Function"), "prototype").asObject(), e.protos().function);
    useVersion(5);
    // At version 5 the constructor and the call member are hidden even for a function made
    // earlier, while conversion to text keeps working.
    EXPECT_TRUE(global("Function").isUndefined());
    EXPECT_TRUE(member(f, "call").isUndefined());
    EXPECT_EQ(text(f), "[type Function]");
}

}  // namespace
}  // namespace script::test
