// AsBroadcaster: gives an object a list of listeners (`_listeners`) and the methods that keep it and
// send messages to it. Key, Mouse, Stage and the other event sources broadcast the same way.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "player/script/builtins.h"
#include "player/script/engine.h"

namespace script {
namespace {

// The `_listeners` array of `this`, or null when there is none.
Object* listenersOf(Engine& e, const CallArgs& c) {
    if (!c.self.isObject()) return nullptr;
    Object* list = e.getMember(c.self, e.names().listeners).objectOrNull();
    return list && list->array() ? list : nullptr;
}

// Removes the first entry identical to v; whether there was one.
bool removeFirst(Engine& e, ArrayState& a, const Value& v) {
    const std::uint32_t len = a.length();
    for (std::uint32_t i = 0; i < len; ++i) {
        if (!Engine::strictEquals(a.get(i), v)) continue;
        for (std::uint32_t k = i + 1; k < len; ++k) {
            if (a.has(k)) {
                a.set(e.heap(), k - 1, a.get(k));
            } else {
                a.remove(k - 1);
            }
        }
        a.setLength(e.heap(), len - 1);
        return true;
    }
    return false;
}

Value addListener(Engine& e, CallArgs& c) {
    Object* list = listenersOf(e, c);
    if (!list) return Value::boolean(false);
    removeFirst(e, *list->array(), c.arg(0));
    list->array()->push(e.heap(), c.arg(0));
    return Value::boolean(true);
}

Value removeListener(Engine& e, CallArgs& c) {
    Object* list = listenersOf(e, c);
    if (!list) return Value::boolean(false);
    return Value::boolean(removeFirst(e, *list->array(), c.arg(0)));
}

// broadcastMessage(name, args ...): calls listener[name](args ...) on each listener of a copy of the
// list, so listeners that add or remove themselves do not disturb this message.
Value broadcastMessage(Engine& e, CallArgs& c) {
    Object* list = listenersOf(e, c);
    if (!list) return Value();
    RootedValues listeners(e.heap());
    const ArrayState& a = *list->array();
    listeners.values.reserve(a.length());
    for (std::uint32_t i = 0; i < a.length(); ++i) listeners.values.push_back(a.get(i));
    Rooted<Value> name(e.heap(), Value::string(e.toName(c.arg(0))));
    const std::span<const Value> args = c.count() > 1 ? c.args.subspan(1) : std::span<const Value>();
    for (const Value& listener : listeners.values) e.callMethod(listener, name.get().asString(), args);
    return Value();
}

struct Method {
    std::string_view name;
    NativeFn native;
};
constexpr Method BROADCASTER_METHODS[] = {
    {"addListener", addListener}, {"removeListener", removeListener}, {"broadcastMessage", broadcastMessage}};

// initialize(obj): a new `_listeners` array and the three methods, all hidden from for..in. The
// methods are the ones AsBroadcaster holds now, so a patched one is handed on.
Value initialize(Engine& e, CallArgs& c) {
    Object* target = c.arg(0).objectOrNull();
    if (!target) return Value();
    target->put(e.heap(), e.names().listeners, Value::object(e.newArray()), attr::DontEnum);
    for (const auto& [name, native] : BROADCASTER_METHODS) {
        Value method = c.self.isObject() ? e.getMember(c.self, name) : Value();
        // Called apart from AsBroadcaster (or with its methods deleted): the built-in ones.
        if (!method.isObject() || !method.asObject()->isFunction()) method = Value::object(e.newFunction(native));
        target->put(e.heap(), e.intern(name), method, attr::DontEnum);
    }
    return Value();
}

Value broadcasterConstruct(Engine&, CallArgs&) { return Value(); }

}  // namespace

void openBroadcaster(Engine& e) {
    Object* broadcaster = e.newFunction(broadcasterConstruct);
    e.global()->put(e.heap(), e.intern("AsBroadcaster"), Value::object(broadcaster), attr::Hidden | attr::OnlyV6);
    e.defineMethod(broadcaster, "initialize", initialize);
    for (const auto& [name, native] : BROADCASTER_METHODS) e.defineMethod(broadcaster, name, native);
}

}  // namespace script
