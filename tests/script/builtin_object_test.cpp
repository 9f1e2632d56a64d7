// Object: what Object(x) gives, addProperty's checks, watchpoints (the callback's arguments, its
// result stored, replace and remove), the own-property questions on arrays and hidden members,
// registerClass and where it keeps its bindings, ASSetPropFlags' name lists and bits, and the
// version each member appears in.
#include <string>
#include <vector>

#include "builtin_calls.h"
#include "player/script/class_registry.h"

namespace script::test {
namespace {

// Adds the steps that the Object tests repeat to the shared fixture. object() and function() root
// nothing themselves, so a test that keeps such a value for long puts it in a Rooted.
class ObjectTest : public BuiltinTest {
protected:
    Value object() { return Value::object(e.newObject()); }
    Value function(NativeFn fn) { return Value::object(e.newFunction(fn)); }
    // Returns the property record itself, or null if the object has none of that name. This lets a
    // test look at attribute bits or at absence without running a getter or following the
    // prototype chain.
    Property* own(const Value& o, std::string_view name) { return o.asObject()->findOwnAny(e.intern(name), false); }
    // for..in names of o, in order, as "a,b".
    std::string enumerated(const Value& o) {
        std::string out;
        // Properties come newest first, so an object given p and then q reads "q,p". The expected
        // strings in the tests below depend on that order.
        for (String* name : e.enumerate(o.asObject())) out += (out.empty() ? "" : ",") + text(Value::string(name));
        return out;
    }
    // An omitted clear mask is still passed, as an undefined fourth argument.
    Value setFlags(const Value& o, const Value& props, double set, Value clear = Value()) {
        return call("ASSetPropFlags", {o, props, num(set), clear});
    }
};

Value returnsSeven(Engine&, CallArgs&) { return Value::number(7); }

TEST_F(ObjectTest, ObjectOfAValue) {
    Rooted<Value> o(e.heap(), object());
    // An object passes through unchanged, with or without new. Comparing the pointers proves that
    // it is not copied.
    EXPECT_EQ(call("Object", {o}).asObject(), o.get().asObject());
    EXPECT_EQ(construct("Object", {o}).asObject(), o.get().asObject());
    const struct {
        Value in;
        ObjectKind kind;
        Object* proto;
    } wrapped[] = {
        {str("ab"), ObjectKind::StringWrapper, e.protos().string},
        {num(5), ObjectKind::NumberWrapper, e.protos().number},
        {Value::boolean(false), ObjectKind::BooleanWrapper, e.protos().boolean},
    };
    for (const auto& c : wrapped) {
        for (const bool withNew : {false, true}) {
            Rooted<Value> w(e.heap(), withNew ? construct("Object", {c.in}) : call("Object", {c.in}));
            ASSERT_TRUE(w.get().isObject());
            EXPECT_EQ(w.get().asObject()->kind(), c.kind);
            EXPECT_EQ(w.get().asObject()->proto(), c.proto);
            // Converting the wrapper back must yield the original value with its type, so strict
            // equality is used. A wrapper around false therefore gives the boolean false, not a
            // string or 0.
            EXPECT_TRUE(e.strictEquals(e.toPrimitive(w, Hint::None), c.in)) << text(c.in);
        }
    }
    // Undefined and null have nothing to wrap, so each call makes a new plain object under the
    // Object prototype.
    for (const Value& none : {Value(), Value::null()}) {
        for (const bool withNew : {false, true}) {
            const Value fresh = withNew ? construct("Object", {none}) : call("Object", {none});
            ASSERT_TRUE(fresh.isObject());
            EXPECT_EQ(fresh.asObject()->kind(), ObjectKind::Plain);
            EXPECT_EQ(fresh.asObject()->proto(), e.protos().object);
        }
    }
    EXPECT_EQ(text(callMethod(o, "toString")), "[object Object]");
    EXPECT_EQ(text(callMethod(o, "toLocaleString")), "[object Object]");
    EXPECT_EQ(callMethod(o, "valueOf").asObject(), o.get().asObject());
}

TEST_F(ObjectTest, AddPropertyChecksItsArguments) {
    Rooted<Value> o(e.heap(), object());
    Rooted<Value> get(e.heap(), function(returnsSeven));
    // The name must be a string that is not empty, the getter a function, and the setter a
    // function or an explicit null. The row for "t" passes o as the getter, showing that being an
    // object is not enough if it cannot be called.
    const struct {
        Value name, getter, setter;
        bool ok;
    } cases[] = {
        {str("p"), get, get, true},
        {str("q"), get, Value::null(), true},
        {str("r"), get, Value(), false},  // a missing setter is not null
        {str(""), get, Value::null(), false},
        {num(1), get, Value::null(), false},
        {str("s"), str("f"), Value::null(), false},
        {str("t"), o, Value::null(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(callMethod(o, "addProperty", {c.name, c.getter, c.setter}).asBoolean(), c.ok) << text(c.name);
        // A refused call must leave no property behind, so presence has to match the returned
        // flag. The lookup works by string name, so the row with the number 1 checks the returned
        // flag alone.
        if (c.name.isString()) {
            EXPECT_EQ(own(o, text(c.name)) != nullptr, c.ok) << text(c.name);
        }
    }
    EXPECT_EQ(member(o, "p").asNumber(), 7);
    e.setMember(o, "q", num(1));  // no setter: the write is dropped
    EXPECT_EQ(member(o, "q").asNumber(), 7);
    EXPECT_EQ(enumerated(o), "q,p");

    // Replacing a plain property keeps its attribute bits.
    e.setMember(o, "hidden", num(1));
    // Bit 1 takes the name out of enumeration. If addProperty reset the bits when it swaps the
    // value for a getter, the last check would list "hidden" first.
    setFlags(o, str("hidden"), 1);
    EXPECT_TRUE(callMethod(o, "addProperty", {str("hidden"), get, Value::null()}).asBoolean());
    EXPECT_EQ(member(o, "hidden").asNumber(), 7);
    EXPECT_EQ(enumerated(o), "q,p");
}

// One call of the watch callback. The arguments are turned into text at once, so the record holds
// no script values that would need rooting. The pointer to `this` serves for an identity check
// while the test keeps the object alive.
struct WatchCall {
    std::string name, oldValue, newValue, data;
    Object* self;
};
// The callback is a plain native function that captures nothing, so its records go to this shared
// list. A test that counts them has to clear it first.
std::vector<WatchCall> watchCalls;

// Records its arguments and stores the new value doubled.
Value doublingWatch(Engine& e, CallArgs& c) {
    auto t = [&](const Value& v) { return toUtf8(e.toText(v)); };
    watchCalls.push_back({t(c.arg(0)), t(c.arg(1)), t(c.arg(2)), t(c.arg(3)), c.self.objectOrNull()});
    // What the callback returns is stored in place of the value the script wrote.
    return Value::number(e.toNumber(c.arg(2)) * 2);
}
// Adds nothing to watchCalls, so an unchanged count shows that the recording callback was no
// longer run.
Value constantWatch(Engine&, CallArgs&) { return Value::number(-1); }

TEST_F(ObjectTest, Watchpoints) {
    Rooted<Value> o(e.heap(), object());
    Rooted<Value> doubling(e.heap(), function(doublingWatch));
    Rooted<Value> constant(e.heap(), function(constantWatch));
    watchCalls.clear();
    EXPECT_FALSE(callMethod(o, "watch", {str("x"), str("notAFunction")}).asBoolean());
    EXPECT_TRUE(callMethod(o, "watch", {str("x"), doubling, str("data")}).asBoolean());
    // Writing 5 stores 10, because the callback doubles it. The write of 6 therefore sees "10" as
    // the old value and "6" as the new one, and leaves 12 in the property.
    e.setMember(o, "x", num(5));  // creation is watched too
    e.setMember(o, "x", num(6));
    ASSERT_EQ(watchCalls.size(), 2u);
    EXPECT_EQ(watchCalls[0].name, "x");
    EXPECT_EQ(watchCalls[0].oldValue, "undefined");
    EXPECT_EQ(watchCalls[1].oldValue, "10");
    EXPECT_EQ(watchCalls[1].newValue, "6");
    EXPECT_EQ(watchCalls[1].data, "data");
    EXPECT_EQ(watchCalls[1].self, o.get().asObject());
    EXPECT_EQ(member(o, "x").asNumber(), 12);

    // One watchpoint per name: a second watch replaces the first.
    EXPECT_TRUE(callMethod(o, "watch", {str("x"), constant}).asBoolean());
    // The write of 1 ends as -1, the result of the second callback. The count stays at 2, so the
    // first callback was really replaced and does not run before it.
    e.setMember(o, "x", num(1));
    EXPECT_EQ(member(o, "x").asNumber(), -1);
    EXPECT_EQ(watchCalls.size(), 2u);
    EXPECT_EQ(o.get().asObject()->watchpoints()->size(), 1u);

    EXPECT_TRUE(callMethod(o, "unwatch", {str("x")}).asBoolean());
    // Removal reports whether there was something to remove. The second call for the same name
    // finds nothing and answers false, like the call for a name that was never watched.
    EXPECT_FALSE(callMethod(o, "unwatch", {str("x")}).asBoolean());
    EXPECT_FALSE(callMethod(o, "unwatch", {str("never")}).asBoolean());
    e.setMember(o, "x", num(3));
    EXPECT_EQ(member(o, "x").asNumber(), 3);

    // A getter/setter property cannot be watched.
    Rooted<Value> get(e.heap(), function(returnsSeven));
    callMethod(o, "addProperty", {str("acc"), get, Value::null()});
    EXPECT_FALSE(callMethod(o, "watch", {str("acc"), doubling}).asBoolean());

    // Before version 7 the names of watchpoints ignore case.
    useVersion(6);
    EXPECT_TRUE(callMethod(o, "watch", {str("Y"), doubling}).asBoolean());
    EXPECT_TRUE(callMethod(o, "watch", {str("y"), constant}).asBoolean());
    // By now the watchpoint on x is gone and the one on acc was refused, so a single entry means
    // that "y" took the place of "Y".
    EXPECT_EQ(o.get().asObject()->watchpoints()->size(), 1u);
    EXPECT_TRUE(callMethod(o, "unwatch", {str("Y")}).asBoolean());
}

TEST_F(ObjectTest, OwnPropertyQuestions) {
    Rooted<Value> base(e.heap(), object());
    // With base as its prototype, o can read "inherited", but both questions look at the object's
    // own properties and answer false for it.
    Rooted<Value> o(e.heap(), Value::object(e.newObject(base.get().asObject())));
    e.setMember(base, "inherited", num(1));
    e.setMember(o, "own", num(1));
    e.setMember(o, "quiet", num(1));
    setFlags(o, str("quiet"), 1);
    Rooted<Value> a(e.heap(), Value::object(e.newArray()));
    // Writing index 2 to an empty array leaves 0 and 1 as holes. So "1" is not an own property,
    // although it lies below the length. The length itself is own but not enumerable, and "push"
    // comes from the prototype.
    e.setMember(a, "2", num(1));
    const struct {
        // The rows point at the values inside the roots, so o and a must outlive the table.
        const Value* on;
        const char* name;
        bool has, enumerable;
    } cases[] = {
        {&o.get(), "own", true, true},     {&o.get(), "quiet", true, false}, {&o.get(), "inherited", false, false},
        {&o.get(), "none", false, false},  {&a.get(), "2", true, true},      {&a.get(), "1", false, false},
        {&a.get(), "length", true, false}, {&a.get(), "push", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(callMethod(*c.on, "hasOwnProperty", {str(c.name)}).asBoolean(), c.has) << c.name;
        EXPECT_EQ(callMethod(*c.on, "isPropertyEnumerable", {str(c.name)}).asBoolean(), c.enumerable) << c.name;
    }
    // The walk starts at the prototype of the argument and goes up: from o to base, then to the
    // Object prototype. The starting object is not counted, so o is not its own prototype, and an
    // argument that is no object gives false.
    EXPECT_TRUE(callMethod(base, "isPrototypeOf", {o}).asBoolean());
    EXPECT_TRUE(callMethod(Value::object(e.protos().object), "isPrototypeOf", {o}).asBoolean());
    EXPECT_FALSE(callMethod(o, "isPrototypeOf", {base}).asBoolean());
    EXPECT_FALSE(callMethod(o, "isPrototypeOf", {o}).asBoolean());
    EXPECT_FALSE(callMethod(base, "isPrototypeOf", {str("x")}).asBoolean());
    // A prototype cycle a script made ends the walk instead of looping.
    base.get().asObject()->setProto(o.get().asObject());
    // With base and o as each other's prototype, the chain has no end. The array a is not part of
    // it, so a search without a stop would never finish.
    EXPECT_FALSE(callMethod(a, "isPrototypeOf", {o}).asBoolean());
    // Puts base back under the Object prototype, so the cycle does not outlast the check.
    base.get().asObject()->setProto(e.protos().object);
}

TEST_F(ObjectTest, RegisterClassKeepsBindingsWhereTheDisplayFindsThem) {
    Rooted<Value> ctor(e.heap(), function(returnsSeven));
    // The name must be a string and the class a function or an explicit null. A missing class is
    // not read as a request to unregister, and null does not excuse a bad name.
    const struct {
        Value name, ctor;
        bool ok;
    } checks[] = {
        {num(1), ctor, false}, {str("A"), str("f"), false}, {str("A"), Value(), false}, {Value(), Value::null(), false},
    };
    for (const auto& c : checks) EXPECT_EQ(callStatic("Object", "registerClass", {c.name, c.ctor}).asBoolean(), c.ok);
    // Refused calls must not create the registry as a side effect.
    EXPECT_EQ(classRegistry(e, false), nullptr);

    EXPECT_TRUE(callStatic("Object", "registerClass", {str("Ball"), ctor}).asBoolean());
    EXPECT_EQ(registeredClass(e, e.intern("Ball"), 7), ctor.get().asObject());
    // The version passed to the lookup decides whether case counts. The same binding is missed as
    // "ball" under 7 and found under 6, so the registry has to keep the name as it was written.
    EXPECT_EQ(registeredClass(e, e.intern("ball"), 7), nullptr);
    EXPECT_EQ(registeredClass(e, e.intern("ball"), 6), ctor.get().asObject());
    EXPECT_EQ(registeredClass(e, e.intern("toString"), 7), nullptr);  // no prototype behind it
    // Scripts neither list the registry nor replace it.
    EXPECT_EQ(enumerated(Value::object(e.global())).find("registeredClasses"), std::string::npos);
    // The write is dropped, and the binding made above must still be found after it.
    e.setMember(Value::object(e.global()), e.intern(CLASS_REGISTRY_NAME), num(5));
    EXPECT_EQ(registeredClass(e, e.intern("Ball"), 7), ctor.get().asObject());

    // Null removes the binding and also reports success.
    EXPECT_TRUE(callStatic("Object", "registerClass", {str("Ball"), Value::null()}).asBoolean());
    EXPECT_EQ(registeredClass(e, e.intern("Ball"), 7), nullptr);
    useVersion(5);
    EXPECT_TRUE(member(global("Object"), "registerClass").isUndefined());
}

TEST_F(ObjectTest, SetPropFlagsNameListsAndBits) {
    // Each case needs a new object, because the bits it sets stay on the properties. Enumerated
    // newest first, an untouched object reads " d,c,b,a".
    auto fresh = [&] {
        Value o = object();
        for (const char* name : {"a", "b", "c", " d"}) e.setMember(o, name, num(1));
        return o;
    };
    // Bit 1 hides a name, so `visible` lists what the call left alone: "a,c" leaves " d,b". The
    // list "a, d" splits into "a" and " d", and the second piece matches only because one property
    // starts with a space. Null selects all the properties, while the number 7 selects none.
    const struct {
        Value props;
        double set;
        Value clear;
        const char* visible;
    } cases[] = {
        {str("a,c"), 1, Value(), " d,b"},
        {str("a, d"), 1, Value(), "c,b"},    // names are not trimmed
        {str("zz,b,"), 1, Value(), " d,c,a"}, // unknown and empty names are skipped
        {Value::null(), 1, Value(), ""},
        {num(7), 1, Value(), " d,c,b,a"},
        {str("a"), 1, num(1), " d,c,b"},    // a bit both set and cleared ends up set
    };
    for (const auto& c : cases) {
        Rooted<Value> o(e.heap(), fresh());
        EXPECT_TRUE(setFlags(o, c.props, c.set, c.clear).isUndefined());
        EXPECT_EQ(enumerated(o), c.visible) << text(c.props);
    }
    Rooted<Value> o(e.heap(), fresh());
    Rooted<Value> names(e.heap(), Value::object(e.newArray()));
    callMethod(names, "push", {str("b"), str("c")});
    // An array names its properties by element. The mask 7 sets the three lowest bits together, so
    // b and c vanish from enumeration and also refuse the write below.
    setFlags(o, names, 7);
    EXPECT_EQ(enumerated(o), " d,a");
    EXPECT_EQ(own(o, "b")->attrs, 7u);
    e.setMember(o, "b", num(2));
    EXPECT_EQ(member(o, "b").asNumber(), 1);  // read-only
    // Null again selects all the properties. Nothing is set and the bits of 7 are cleared, so the
    // attributes of b go from 7 to 0 and both names show up again.
    setFlags(o, Value::null(), 0, num(7));
    EXPECT_EQ(enumerated(o), " d,c,b,a");
    EXPECT_EQ(own(o, "b")->attrs, 0u);

    // Not an object: nothing happens.
    EXPECT_TRUE(setFlags(str("abc"), Value::null(), 1).isUndefined());
}

TEST_F(ObjectTest, VersionBitsHideMembersAndSetPropFlagsCanRevealThem) {
    // The six members sit on the Object prototype all the time. Under version 5 a lookup passes
    // over them as if they were absent, while toString stays visible.
    Rooted<Value> o(e.heap(), object());
    useVersion(5);
    for (const char* name : {"addProperty", "watch", "unwatch", "hasOwnProperty", "isPropertyEnumerable", "isPrototypeOf"}) {
        EXPECT_TRUE(member(o, name).isUndefined()) << name;
    }
    EXPECT_TRUE(member(o, "toString").isObject());
    EXPECT_TRUE(global("ASSetPropFlags").isObject());
    // The bit has to be cleared on the prototype, where the member lives, not on o. With 0x80
    // gone, hasOwnProperty can be read while version 5 is still in force.
    setFlags(Value::object(e.protos().object), str("hasOwnProperty"), 0, num(0x80));
    EXPECT_TRUE(member(o, "hasOwnProperty").isObject());
    useVersion(6);
    EXPECT_TRUE(member(o, "watch").isObject());
}

}  // namespace
}  // namespace script::test
