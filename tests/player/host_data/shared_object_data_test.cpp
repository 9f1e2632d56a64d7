// A shared object's data through its stored form and back, on a bare engine: value kinds keep their
// types, shared and cyclic objects come back shared, functions are left out, and nesting past the
// limit makes the capture fail rather than the stack.
#include "player/display/shared_object_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using script::Object;
using script::Value;

// gtest builds a new fixture for each test, so no object, root or property carries over between
// tests. Two tests compare a data object with its roundTrip copy; the other two call captureData
// or restoreData directly.
class SharedObjectDataTest : public ::testing::Test {
protected:
    script::Engine e;

    Value get(const Value& o, std::string_view name) { return e.getMember(o, name); }
    void set(Object* o, std::string_view name, const Value& v) { e.setMember(Value::object(o), name, v); }

    // data -> bytes -> a fresh data object.
    Object* roundTrip(Object* data) {
        // The result can be empty, so it is checked before use. ASSERT macros need a function
        // returning void, so a null return lets the caller's ASSERT_NE stop the test instead.
        const auto doc = player::captureData(e, data);
        EXPECT_TRUE(doc.has_value());
        if (!doc) return nullptr;
        const player::amf0::EncodeResult bytes = player::amf0::encode(*doc);
        EXPECT_EQ(bytes.status, player::amf0::EncodeStatus::Ok);
        const player::amf0::DecodeResult back = player::amf0::decode(bytes.bytes);
        EXPECT_EQ(back.status, player::amf0::DecodeStatus::Ok);
        Object* fresh = e.newObject();
        // Only a C++ local points at the new object, so it becomes a root before restoreData
        // creates more objects on this engine.
        e.addRoot(fresh);
        player::restoreData(e, nullptr, back.document, fresh);
        return fresh;
    }
};

TEST_F(SharedObjectDataTest, ValuesKeepTheirTypes) {
    Object* data = e.newObject();
    e.addRoot(data);
    set(data, "num", Value::number(-7.25));
    set(data, "str", e.str(u"h\u00E9llo"));
    set(data, "yes", Value::boolean(true));
    set(data, "nothing", Value::null());
    set(data, "undef", Value());
    set(data, "nan", Value::number(std::nan("")));
    set(data, "fn", Value::object(e.newFunction([](script::Engine&, script::CallArgs&) { return Value(); })));
    Object* back = roundTrip(data);
    ASSERT_NE(back, nullptr);
    const Value b = Value::object(back);
    EXPECT_EQ(get(b, "num").asNumber(), -7.25);
    EXPECT_EQ(e.toText(get(b, "str")), u"h\u00E9llo");
    EXPECT_TRUE(get(b, "yes").isBoolean() && get(b, "yes").asBoolean());
    EXPECT_TRUE(get(b, "nothing").isNull());
    EXPECT_TRUE(std::isnan(get(b, "nan").asNumber()));
    // The value alone could not tell a stored undefined from a missing name, so the property
    // itself is looked up.
    EXPECT_TRUE(back->findOwnAny(e.intern("undef"), false) != nullptr);  // stored as undefined, not dropped
    EXPECT_EQ(back->findOwnAny(e.intern("fn"), false), nullptr);
    // for..in order survives: newest first before and after.
    std::vector<std::u16string> before, after;
    for (auto* n : e.enumerate(data)) {
        // data holds seven names and back six, as the function is left out; unfiltered, the lists
        // could not match.
        if (n->text() != u"fn") before.push_back(n->text());
    }
    for (auto* n : e.enumerate(back)) after.push_back(n->text());
    EXPECT_EQ(before, after);
}

TEST_F(SharedObjectDataTest, ArraysDatesAndCyclesComeBack) {
    Object* data = e.newObject();
    e.addRoot(data);
    Object* list = e.newArray();
    set(data, "list", Value::object(list));
    list->array()->set(e.heap(), 0, e.str("a"));
    // Indexes 0 and 5 leave a gap at 1 to 4. The length is the highest index plus one, 6, and the
    // gap must come back as absent elements.
    list->array()->set(e.heap(), 5, Value::number(5));
    set(list, "tag", e.str("t"));
    Object* node = e.newObject();
    set(node, "self", Value::object(node));
    set(data, "node", Value::object(node));
    set(data, "again", Value::object(node));
    // One day after the epoch: 24 * 60 * 60 * 1000 ms. Reading it back through getTime shows that
    // the copy also works as a Date.
    Object* when = e.construct(get(Value::object(e.global()), "Date"), std::vector<Value>{Value::number(86400000)}).asObject();
    set(data, "when", Value::object(when));

    Object* back = roundTrip(data);
    ASSERT_NE(back, nullptr);
    const Value b = Value::object(back);
    Object* l = get(b, "list").objectOrNull();
    ASSERT_TRUE(l && l->array());
    EXPECT_EQ(l->array()->length(), 6u);
    EXPECT_EQ(e.toText(l->array()->get(0)), u"a");
    EXPECT_EQ(l->array()->get(5).asNumber(), 5);
    EXPECT_FALSE(l->array()->has(3));
    EXPECT_EQ(e.toText(get(get(b, "list"), "tag")), u"t");
    Object* n = get(b, "node").objectOrNull();
    ASSERT_NE(n, nullptr);
    // Pointers are compared because separate copies of node would look alike and still have lost
    // the sharing.
    EXPECT_EQ(get(Value::object(n), "self").objectOrNull(), n);
    EXPECT_EQ(get(b, "again").objectOrNull(), n);
    const Value w = get(b, "when");
    ASSERT_TRUE(w.isObject());
    EXPECT_EQ(w.asObject()->kind(), script::ObjectKind::Date);
    EXPECT_EQ(e.toNumber(e.callMethod(w, e.intern("getTime"), {})), 86400000);
}

TEST_F(SharedObjectDataTest, NestingPastTheLimitFailsTheCapture) {
    Object* data = e.newObject();
    e.addRoot(data);
    Object* at = data;
    // Five levels past the limit, so the chain is too deep whether or not data itself counts. Each
    // object joins the rooted chain before the next is created, which keeps it reachable.
    for (int i = 0; i < player::amf0::MAX_NESTING + 5; ++i) {
        Object* next = e.newObject();
        set(at, "x", Value::object(next));
        at = next;
    }
    EXPECT_FALSE(player::captureData(e, data).has_value());
}

TEST_F(SharedObjectDataTest, RestoreOverwritesSameNamedProperties) {
    Object* data = e.newObject();
    e.addRoot(data);
    set(data, "count", Value::number(1));
    set(data, "kept", Value::number(9));
    player::amf0::Document doc;
    // This document names only count, so count goes from 1 to 2 while kept stays 9: restoring
    // merges into the object without clearing it.
    doc.members.push_back({"count", player::amf0::Value::ofNumber(2)});
    player::restoreData(e, nullptr, doc, data);
    EXPECT_EQ(get(Value::object(data), "count").asNumber(), 2);
    EXPECT_EQ(get(Value::object(data), "kept").asNumber(), 9);
}

}  // namespace
