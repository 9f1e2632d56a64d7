/*
 * Keeps the listener array on the source object itself and looks it up afresh for every operation.
 * Adding creates the array on demand, while removing and sending only look for one. Both senders
 * copy the array into rooted storage and call from that copy; they differ in how each call is made
 * and in whether a script abort reaches the caller.
 */
#include "player/display/listener_list.h"

namespace player {
namespace {

using script::Engine;
using script::Object;
using script::Value;

Object* listenersOf(Engine& e, const Value& source, bool make) {
    Object* o = source.objectOrNull();
    if (!o) return nullptr;
    script::Property* p = o->findOwn(e.names().listeners, e.version());
    // Only an own data property holding an array is accepted. A getter is not run, and anything
    // else found there counts as no list, to be replaced when make is set.
    if (p && !p->isAccessor() && p->value.isObject() && p->value.asObject()->array()) return p->value.asObject();
    if (!make) return nullptr;
    Object* list = e.newArray();
    o->put(e.heap(), e.names().listeners, Value::object(list), script::attr::DontEnum);
    return list;
}

bool removeFirst(Engine& e, script::ArrayState& a, const Value& v) {
    const std::uint32_t length = a.length();
    for (std::uint32_t i = 0; i < length; ++i) {
        if (!Engine::strictEquals(a.get(i), v)) continue;
        // Closes the gap in order: removing A from [A, B, C] writes B to 0 and C to 1, then the
        // length drops to 2.
        for (std::uint32_t k = i + 1; k < length; ++k) a.set(e.heap(), k - 1, a.get(k));
        a.setLength(e.heap(), length - 1);
        return true;
    }
    return false;
}

void copyOf(Object* list, std::vector<Value>& out) {
    if (!list || !list->array()) return;
    for (std::uint32_t i = 0; i < list->array()->length(); ++i) out.push_back(list->array()->get(i));
}

}  // namespace

Value addListenerMethod(Engine& e, script::CallArgs& c) {
    Object* list = listenersOf(e, c.self, true);
    if (!list) return Value::boolean(false);
    // Taking out an equal entry first means a listener added again moves to the end: adding A to
    // [A, B] gives [B, A].
    removeFirst(e, *list->array(), c.arg(0));
    list->array()->push(e.heap(), c.arg(0));
    return Value::boolean(true);
}

Value removeListenerMethod(Engine& e, script::CallArgs& c) {
    Object* list = listenersOf(e, c.self, false);
    return Value::boolean(list && removeFirst(e, *list->array(), c.arg(0)));
}

void makeListenerSource(Engine& e, Object* on, std::uint32_t methodAttrs) {
    listenersOf(e, Value::object(on), true);
    e.defineMethod(on, "addListener", addListenerMethod, methodAttrs);
    e.defineMethod(on, "removeListener", removeListenerMethod, methodAttrs);
}

void broadcast(Engine& e, const Value& source, std::string_view event, std::span<const Value> args) {
    script::RootedValues listeners(e.heap());
    // A listener that a handler removes during the send is still in this rooted copy, so it stays
    // alive and is still called.
    copyOf(listenersOf(e, source, false), listeners.values);
    script::Rooted<script::String*> name(e.heap(), e.intern(event));
    for (const Value& l : listeners.values) e.callMethod(l, name, args);
}

bool broadcastTopLevel(Engine& e, Object* source, std::string_view event, int version, std::span<const Value> args) {
    script::RootedValues listeners(e.heap());
    try {
        copyOf(listenersOf(e, Value::object(source), false), listeners.values);
        script::Rooted<script::String*> name(e.heap(), e.intern(event));
        for (const Value& l : listeners.values) e.runCall(Value(), l, args, version, name);
    } catch (const script::ScriptAbort&) {
        // No memory to send it: the budget's refusal is reported with the step.
    }
    // Answered from the copy, so it stays true when handlers empty the list or an abort cuts the
    // sending short.
    return !listeners.values.empty();
}

}  // namespace player
