// Wrapper objects of primitives made by the built-ins (`new String(s)`, `Object(5)`): the wrapper
// kind, the hidden value and the prototype of the primitive's class. A string wrapper also holds its
// length as a read-only own property, since only primitive strings have `length` built in.
#pragma once

#include <memory>

#include "player/script/engine.h"

namespace script {

// Turns `obj` into the wrapper of the string, number or boolean `v`, keeping its prototype (a fresh
// object of `new`, or a subclass instance under super()).
inline void becomeWrapper(Engine& e, Object* obj, const Value& v) {
    const ObjectKind kind = v.isString()   ? ObjectKind::StringWrapper
                            : v.isNumber() ? ObjectKind::NumberWrapper
                                           : ObjectKind::BooleanWrapper;
    obj->becomeKind(kind, std::make_unique<PrimitiveState>(v));
    if (v.isString()) {
        obj->put(e.heap(), e.names().length, Value::number(static_cast<double>(v.asString()->length())),
                 attr::DontEnum | attr::DontDelete | attr::ReadOnly);
    }
}

// A new wrapper of the string, number or boolean `v` whose prototype is that of its class.
inline Object* newWrapper(Engine& e, const Value& v) {
    Rooted<Value> keep(e.heap(), v);
    Object* proto = v.isString() ? e.protos().string : v.isNumber() ? e.protos().number : e.protos().boolean;
    Object* obj = e.newObject(proto ? proto : e.protos().object);
    becomeWrapper(e, obj, v);
    return obj;
}

// The primitive a wrapper holds; undefined for anything else.
inline Value wrappedValue(const Value& v, ObjectKind kind) {
    Object* o = v.objectOrNull();
    if (!o || o->kind() != kind) return Value();
    auto* state = o->stateAs<PrimitiveState>();
    return state ? state->value : Value();
}

}  // namespace script
