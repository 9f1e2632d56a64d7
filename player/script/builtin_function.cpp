// Function: Function.prototype.call, apply and toString, and the Function constructor.
#include <cstdint>
#include <vector>

#include "player/script/builtins.h"
#include "player/script/engine.h"

namespace script {
namespace {

// `this` of call and apply: null and undefined give an undefined `this`.
Value thisArgument(const Value& v) { return v.isNullish() ? Value() : v; }

Value functionCall(Engine& e, CallArgs& c) {
    Object* f = c.self.objectOrNull();
    if (!f || !f->isFunction()) return Value();
    const std::span<const Value> rest = c.count() > 1 ? c.args.subspan(1) : std::span<const Value>();
    return e.call(c.self, thisArgument(c.arg(0)), rest);
}

// apply(thisArg, args): the elements of the array args are the arguments; anything else gives none.
Value functionApply(Engine& e, CallArgs& c) {
    Object* f = c.self.objectOrNull();
    if (!f || !f->isFunction()) return Value();
    RootedValues args(e.heap());
    if (Object* list = c.arg(1).objectOrNull(); list && list->array()) {
        const ArrayState& a = *list->array();
        e.heap().require(std::size_t{a.length()} * sizeof(Value));
        args.values.reserve(a.length());
        for (std::uint32_t i = 0; i < a.length(); ++i) args.values.push_back(a.get(i));
    }
    return e.call(c.self, thisArgument(c.arg(0)), args.values);
}

Value functionToString(Engine& e, CallArgs&) { return e.str("[type Function]"); }

Value emptyBody(Engine&, CallArgs&) { return Value(); }

// Function() and new Function(): a function with an empty body, with its own prototype object as
// every function gets.
Value functionConstruct(Engine& e, CallArgs&) {
    Rooted<Object*> f(e.heap(), e.newFunction(emptyBody));
    Object* prototype = e.newObject();
    prototype->put(e.heap(), e.names().constructor, Value::object(f), attr::Hidden);
    f->put(e.heap(), e.names().prototype, Value::object(prototype), attr::Hidden);
    return Value::object(f);
}

}  // namespace

void openFunction(Engine& e) {
    Object* proto = e.protos().function;
    e.defineMethod(proto, "call", functionCall, attr::Hidden | attr::OnlyV6);
    e.defineMethod(proto, "apply", functionApply, attr::Hidden | attr::OnlyV6);
    e.defineMethod(proto, "toString", functionToString);
    e.defineClass("Function", functionConstruct, proto, attr::Hidden | attr::OnlyV6);
}

}  // namespace script
