// Error (movies of version 7 and later): the constructor, name and message on the prototype, and
// toString.
#include "player/script/builtins.h"
#include "player/script/engine.h"

namespace script {
namespace {

Value errorCtor(Engine& e, CallArgs& c) {
    // Called without `new` it still makes an error.
    if (c.kind == CallKind::Call) return c.callee ? e.construct(Value::object(c.callee), c.args) : Value();
    if (!c.self.isObject()) return Value();
    // Without a message the instance has none of its own and shows the prototype's.
    if (c.count() > 0) {
        Rooted<Value> message(e.heap(), Value::string(e.toString(c.arg(0))));
        e.setMember(c.self, e.names().message, message.get());
    }
    return c.self;
}

Value errorToString(Engine& e, CallArgs& c) {
    return Value::string(e.toString(e.getMember(c.self, e.names().message)));
}

}  // namespace

void openError(Engine& e) {
    Object* proto = e.newObject();
    e.protos().error = proto;
    e.defineValue(proto, "name", e.str("Error"));
    e.defineValue(proto, "message", e.str("Error"));
    e.defineMethod(proto, "toString", errorToString);
    e.defineClass("Error", errorCtor, proto, attr::Hidden | attr::OnlyV7);
}

}  // namespace script
