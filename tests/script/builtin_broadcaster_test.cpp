// AsBroadcaster: what initialize gives an object, the listener list kept without duplicates, and
// broadcastMessage's order, arguments and `this`, on a copy of the list that listeners may change.
#include <string>
#include <vector>

#include "builtin_calls.h"

namespace script::test {
namespace {

// Tests AsBroadcaster with native listener functions that write what they receive into the shared
// list heard. A source is made by passing a new object to initialize; listeners are objects with a
// "tag" and a handler, and a broadcast calls the handler named by its first argument. A test
// clears heard before a broadcast and then compares whole lines, which checks order, arguments and
// self together. One handler removes its own listener in mid-broadcast and finds the source
// through a global pointer that must be set first.
class BroadcasterTest : public BuiltinTest {
protected:
    // The object is rooted while initialize adds the list and methods to it. That root ends on
    // return, so callers store the result in a Rooted.
    Value source() {
        Value o = Value::object(e.newObject());
        Rooted<Value> keep(e.heap(), o);
        callStatic("AsBroadcaster", "initialize", {o});
        return o;
    }
    std::uint32_t listenerCount(const Value& src) { return member(src, "_listeners").asObject()->array()->length(); }
};

// Each call: the listener's "tag" and the arguments.
std::vector<std::string> heard;
Object* broadcasterSource = nullptr;

// Reads the tag from self, so a line such as "b 1 x" shows both which listener was called and the
// arguments after the message name.
Value onEvent(Engine& e, CallArgs& c) {
    std::string line = toUtf8(e.toText(e.getMember(c.self, "tag")));
    for (const Value& v : c.args) line += " " + toUtf8(e.toText(v));
    heard.push_back(line);
    return Value();
}
// Removes `this` from the source while the message is going round.
Value onEventLeave(Engine& e, CallArgs& c) {
    heard.push_back(toUtf8(e.toText(e.getMember(c.self, "tag"))) + " leaves");
    // A local copy gives the one-element span an address that stays valid during the call.
    const Value self = c.self;
    e.callMethod(Value::object(broadcasterSource), e.intern("removeListener"), std::span<const Value>(&self, 1));
    return Value();
}

TEST_F(BroadcasterTest, InitializeGivesHiddenListenersAndMethods) {
    Rooted<Value> src(e.heap(), source());
    ASSERT_TRUE(member(src, "_listeners").isObject());
    EXPECT_EQ(listenerCount(src), 0u);
    for (const char* name : {"addListener", "removeListener", "broadcastMessage"}) {
        // Comparing the objects themselves shows that sources share the AsBroadcaster functions
        // and do not get copies of them.
        EXPECT_EQ(member(src, name).asObject(), member(global("AsBroadcaster"), name).asObject()) << name;
    }
    EXPECT_TRUE(e.enumerate(src.get().asObject()).empty());
    // A second object gets its own list.
    Rooted<Value> other(e.heap(), source());
    EXPECT_NE(member(src, "_listeners").asObject(), member(other, "_listeners").asObject());
    useVersion(5);
    EXPECT_TRUE(global("AsBroadcaster").isUndefined());
}

TEST_F(BroadcasterTest, ListenersAreKeptOnceInTheOrderOfTheirLastAdd) {
    Rooted<Value> src(e.heap(), source());
    Rooted<Value> a(e.heap(), Value::object(e.newObject()));
    Rooted<Value> b(e.heap(), Value::object(e.newObject()));
    Rooted<Value> handler(e.heap(), Value::object(e.newFunction(onEvent)));
    e.setMember(a, "tag", str("a"));
    e.setMember(b, "tag", str("b"));
    e.setMember(a, "onPing", handler);
    e.setMember(b, "onPing", handler);
    EXPECT_TRUE(callMethod(src, "addListener", {a}).asBoolean());
    EXPECT_TRUE(callMethod(src, "addListener", {b}).asBoolean());
    // Adding a again moves it behind b and does not list it twice, which the order of the
    // broadcast below shows.
    EXPECT_TRUE(callMethod(src, "addListener", {a}).asBoolean());
    EXPECT_EQ(listenerCount(src), 2u);

    heard.clear();
    EXPECT_TRUE(callMethod(src, "broadcastMessage", {str("onPing"), num(1), str("x")}).isUndefined());
    EXPECT_EQ(heard, (std::vector<std::string>{"b 1 x", "a 1 x"}));

    // Listeners without that method are passed over.
    heard.clear();
    callMethod(src, "broadcastMessage", {str("onOther")});
    EXPECT_TRUE(heard.empty());

    EXPECT_TRUE(callMethod(src, "removeListener", {b}).asBoolean());
    // The second removal finds nothing and reports false, leaving the list alone.
    EXPECT_FALSE(callMethod(src, "removeListener", {b}).asBoolean());
    EXPECT_EQ(listenerCount(src), 1u);
    EXPECT_EQ(member(src, "_listeners").asObject()->array()->get(0).asObject(), a.get().asObject());
}

TEST_F(BroadcasterTest, ABroadcastGoesToTheListenersOfItsStart) {
    Rooted<Value> src(e.heap(), source());
    broadcasterSource = src.get().asObject();
    Rooted<Value> stay(e.heap(), Value::object(e.newFunction(onEvent)));
    Rooted<Value> leave(e.heap(), Value::object(e.newFunction(onEventLeave)));
    RootedValues listeners(e.heap());
    for (const char* tag : {"a", "b", "c"}) {
        Value l = Value::object(e.newObject());
        listeners.values.push_back(l);
        e.setMember(l, "tag", str(tag));
        // Only the first listener leaves. Its removal moves b to index 0, so a loop over the live
        // list would go on at index 1 and skip b.
        e.setMember(l, "onPing", std::string_view(tag) == "a" ? leave : stay);
        callMethod(src, "addListener", {l});
    }
    heard.clear();
    callMethod(src, "broadcastMessage", {str("onPing")});
    EXPECT_EQ(heard, (std::vector<std::string>{"a leaves", "b", "c"}));
    // The removal did reach the real list: the next broadcast would go to b and c only.
    EXPECT_EQ(listenerCount(src), 2u);
    broadcasterSource = nullptr;
}

TEST_F(BroadcasterTest, MethodsWithoutAListenerListDoNothing) {
    Rooted<Value> plain(e.heap(), Value::object(e.newObject()));
    Rooted<Value> add(e.heap(), member(global("AsBroadcaster"), "addListener"));
    Rooted<Value> broadcast(e.heap(), member(global("AsBroadcaster"), "broadcastMessage"));
    // The functions are taken from AsBroadcaster and called on an object that was never
    // initialized; addListener must return false and not create a list.
    const Value l = plain;
    EXPECT_FALSE(e.call(add, plain, std::span<const Value>(&l, 1)).asBoolean());
    EXPECT_TRUE(e.call(broadcast, plain, std::span<const Value>(&l, 1)).isUndefined());
    EXPECT_EQ(plain.get().asObject()->ownCount(), 0u);
}

}  // namespace
}  // namespace script::test
