// Error: visible from version 7 only, the message of the instance or the prototype's, toString,
// and Error(m) without new.
#include <string>

#include "builtin_calls.h"

namespace script::test {
namespace {

using ErrorTest = BuiltinTest;

// The version is switched on one engine, so the same global lookup gives undefined at 6 and a
// function at 7. The last check compares object identity: the prototype a script sees is the very
// object the engine keeps in its table.
TEST_F(ErrorTest, VisibleFromVersionSeven) {
    useVersion(6);
    EXPECT_TRUE(global("Error").isUndefined());
    useVersion(7);
    ASSERT_TRUE(global("Error").isObject());
    EXPECT_TRUE(global("Error").asObject()->isFunction());
    EXPECT_EQ(member(global("Error"), "prototype").objectOrNull(), e.protos().error);
}

TEST_F(ErrorTest, MessageOfTheInstanceOrOfThePrototype) {
    Rooted<Value> withMessage(e.heap(), construct("Error", {str("boom")}));
    ASSERT_TRUE(withMessage.get().isObject());
    EXPECT_EQ(text(member(withMessage, "message")), "boom");
    EXPECT_EQ(text(member(withMessage, "name")), "Error");
    EXPECT_EQ(text(callMethod(withMessage, "toString")), "boom");
    EXPECT_EQ(text(withMessage), "boom");
    // The message is the instance's own member here, not one found through the prototype chain.
    EXPECT_NE(withMessage.get().asObject()->findOwn(e.names().message, 8), nullptr);

    // Without an argument no own message is stored, so toString finds the prototype's, which reads
    // "Error".
    Rooted<Value> bare(e.heap(), construct("Error"));
    EXPECT_EQ(bare.get().asObject()->findOwn(e.names().message, 8), nullptr);
    EXPECT_EQ(text(callMethod(bare, "toString")), "Error");

    Rooted<Value> number(e.heap(), construct("Error", {num(42)}));
    const Value m = member(number, "message");
    ASSERT_TRUE(m.isString());  // converted when stored
    EXPECT_EQ(text(m), "42");

    // An undefined that is passed explicitly counts as a message, unlike a missing argument, and
    // is stored as the text "undefined".
    Rooted<Value> undefinedMessage(e.heap(), construct("Error", {Value()}));
    EXPECT_EQ(text(member(undefinedMessage, "message")), "undefined");
}

TEST_F(ErrorTest, CalledWithoutNewItStillMakesAnError) {
    Rooted<Value> made(e.heap(), call("Error", {str("plain call")}));
    ASSERT_TRUE(made.get().isObject());
    EXPECT_EQ(made.get().asObject()->proto(), e.protos().error);
    EXPECT_EQ(text(member(made, "message")), "plain call");
}

TEST_F(ErrorTest, ToStringReadsMessageOfAnyThis) {
    // A subclass-style object that only inherits toString.
    Rooted<Value> custom(e.heap(), Value::object(e.newObject(e.protos().error)));
    // This object never went through the constructor, so toString has to read the message from
    // whatever object it is called on.
    e.setMember(custom, "message", str("custom text"));
    EXPECT_EQ(text(callMethod(custom, "toString")), "custom text");
    e.setMember(Value::object(e.protos().error), "message", str("changed"));
    Rooted<Value> bare(e.heap(), construct("Error"));
    // The prototype's message is looked up at each conversion, so an error without its own message
    // shows the changed text.
    EXPECT_EQ(text(bare), "changed");
}

}  // namespace
}  // namespace script::test
