// Object: the constructor, Object.prototype (accessor properties, watchpoints, own-property
// questions, the default conversions), Object.registerClass and the global ASSetPropFlags.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "player/script/builtins.h"
#include "player/script/class_registry.h"
#include "player/script/engine.h"
#include "player/script/primitive_wrapper.h"

namespace script {
namespace {

// Prototype chains are followed this far, as the engine's look-ups do.
constexpr int MAX_CHAIN = 256;

bool isFunction(const Value& v) { return v.isObject() && v.asObject()->isFunction(); }

bool sameName(const String* a, const String* b, bool caseless) {
    return a == b || (caseless && a->folded() == b->folded());
}

// Own property of that name for the running code, array elements and an array's length included.
bool hasOwn(Engine& e, Object* o, String* name) {
    if (ArrayState* a = o->array()) {
        if (name->arrayIndex() >= 0) return a->has(static_cast<std::uint32_t>(name->arrayIndex()));
        if (sameName(name, e.names().length, e.version() < 7)) return true;
    }
    return o->findOwn(name, e.version()) != nullptr;
}

Value objectConstruct(Engine& e, CallArgs& c) {
    const Value x = c.arg(0);
    if (x.isObject()) return x;
    if (x.isString() || x.isNumber() || x.isBoolean()) return Value::object(newWrapper(e, x));
    if (c.kind != CallKind::Call && c.self.isObject()) return c.self;
    return Value::object(e.newObject());
}

// registerClass(name, ctor): false for a name that is no string or a ctor that is neither a
// function nor null; null removes the binding.
Value objectRegisterClass(Engine& e, CallArgs& c) {
    const Value name = c.arg(0), ctor = c.arg(1);
    if (!name.isString() || !(isFunction(ctor) || ctor.isNull())) return Value::boolean(false);
    String* key = e.intern(name.asString());
    const int version = e.version();
    Object* registry = classRegistry(e, true);
    if (ctor.isNull()) {
        registry->remove(key, version);
    } else if (Property* p = registry->findOwn(key, version)) {
        p->value = ctor;
    } else {
        registry->put(e.heap(), key, ctor);
    }
    return Value::boolean(true);
}

// addProperty(name, getter, setter): an own getter/setter pair; setter null makes it read-only.
Value objectAddProperty(Engine& e, CallArgs& c) {
    Object* o = c.self.objectOrNull();
    const Value name = c.arg(0), getter = c.arg(1), setter = c.arg(2);
    if (!o || !name.isString() || name.asString()->length() == 0 || !isFunction(getter) ||
        !(isFunction(setter) || setter.isNull())) {
        return Value::boolean(false);
    }
    String* key = e.intern(name.asString());
    // A replaced property keeps its attribute bits (and, before version 7, its spelling).
    Property* p = o->findOwn(key, e.version());
    if (!p) p = &o->put(e.heap(), key, Value());
    p->value = Value();
    p->getter = getter.asObject();
    p->setter = setter.objectOrNull();
    return Value::boolean(true);
}

// watch(name, callback [, userData]): one watchpoint per name, a new one replaces the old.
Value objectWatch(Engine& e, CallArgs& c) {
    Object* o = c.self.objectOrNull();
    if (!o || !isFunction(c.arg(1))) return Value::boolean(false);
    String* name = e.toName(c.arg(0));
    if (Property* p = o->findOwn(name, e.version()); p && p->isAccessor()) return Value::boolean(false);
    const bool caseless = e.version() < 7;
    auto& watches = o->watchpointsForWrite();
    for (Watchpoint& w : watches) {
        if (sameName(w.name, name, caseless)) {
            w.callback = c.arg(1).asObject();
            w.userData = c.arg(2);
            return Value::boolean(true);
        }
    }
    watches.push_back(Watchpoint{name, c.arg(1).asObject(), c.arg(2)});
    return Value::boolean(true);
}

Value objectUnwatch(Engine& e, CallArgs& c) {
    Object* o = c.self.objectOrNull();
    if (!o) return Value::boolean(false);
    auto* watches = o->watchpoints();
    if (!watches) return Value::boolean(false);
    String* name = e.toName(c.arg(0));
    const bool caseless = e.version() < 7;
    for (auto it = watches->begin(); it != watches->end(); ++it) {
        if (sameName(it->name, name, caseless)) {
            watches->erase(it);
            return Value::boolean(true);
        }
    }
    return Value::boolean(false);
}

Value objectHasOwnProperty(Engine& e, CallArgs& c) {
    Object* o = c.self.objectOrNull();
    if (!o) return Value::boolean(false);
    return Value::boolean(hasOwn(e, o, e.toName(c.arg(0))));
}

Value objectIsPropertyEnumerable(Engine& e, CallArgs& c) {
    Object* o = c.self.objectOrNull();
    if (!o) return Value::boolean(false);
    String* name = e.toName(c.arg(0));
    if (ArrayState* a = o->array(); a && name->arrayIndex() >= 0) {
        return Value::boolean(a->has(static_cast<std::uint32_t>(name->arrayIndex())));
    }
    Property* p = o->findOwn(name, e.version());
    return Value::boolean(p && !(p->attrs & attr::DontEnum));
}

Value objectIsPrototypeOf(Engine&, CallArgs& c) {
    Object* self = c.self.objectOrNull();
    Object* o = c.arg(0).objectOrNull();
    if (!self || !o) return Value::boolean(false);
    int links = 0;
    for (Object* p = o->proto(); p && links <= MAX_CHAIN; p = p->proto(), ++links) {
        if (p == self) return Value::boolean(true);
    }
    return Value::boolean(false);
}

Value objectToString(Engine& e, CallArgs&) { return e.str("[object Object]"); }

Value objectValueOf(Engine&, CallArgs& c) { return c.self; }

// Applies the attribute change to the own property `name` of o, when there is one. Hidden version
// bits do not hide it here, so a script can reveal a member to older code.
void changeFlags(Engine& e, Object* o, String* name, std::uint32_t set, std::uint32_t clear) {
    if (Property* p = o->findOwnAny(name, e.version() < 7)) p->attrs = (p->attrs & ~clear) | set;
}

// ASSetPropFlags(obj, props, set, clear): props null means every own property, a string is a
// comma-separated list of names, an array lists them.
Value assetPropFlags(Engine& e, CallArgs& c) {
    Object* o = c.arg(0).objectOrNull();
    if (!o) return Value();
    // The bits are read first: converting the names may run script, and each name is applied as soon
    // as it is known, so no name needs to outlive a conversion.
    const auto set = static_cast<std::uint32_t>(e.toInt32(c.arg(2)));
    const auto clear = static_cast<std::uint32_t>(e.toInt32(c.arg(3)));
    const Value props = c.arg(1);
    if (props.isNull()) {
        o->forEachOwnNewestFirst([&](Property& p) { p.attrs = (p.attrs & ~clear) | set; });
        return Value();
    }
    if (Object* list = props.objectOrNull(); list && list->array()) {
        std::vector<std::uint32_t> present = list->array()->presentIndexesDescending();
        for (auto it = present.rbegin(); it != present.rend(); ++it) {
            ArrayState* a = list->array();  // a conversion may have changed the list
            if (!a || !a->has(*it)) continue;
            changeFlags(e, o, e.toName(a->get(*it)), set, clear);
        }
        return Value();
    }
    Rooted<Value> text(e.heap(), Value::string(e.toString(props)));
    const std::u16string_view all = text.get().asString()->text();
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = all.find(u',', start);
        const std::size_t end = comma == std::u16string_view::npos ? all.size() : comma;
        const std::u16string_view name = all.substr(start, end - start);
        changeFlags(e, o, e.intern(name), set, clear);
        if (comma == std::u16string_view::npos) break;
        start = comma + 1;
    }
    return Value();
}

}  // namespace

void openObject(Engine& e) {
    Object* proto = e.protos().object;
    Object* ctor = e.defineClass("Object", objectConstruct, proto);
    e.defineMethod(ctor, "registerClass", objectRegisterClass, attr::Hidden | attr::OnlyV6);

    e.defineMethod(proto, "addProperty", objectAddProperty, attr::Hidden | attr::OnlyV6);
    e.defineMethod(proto, "watch", objectWatch, attr::Hidden | attr::OnlyV6);
    e.defineMethod(proto, "unwatch", objectUnwatch, attr::Hidden | attr::OnlyV6);
    e.defineMethod(proto, "hasOwnProperty", objectHasOwnProperty, attr::Hidden | attr::OnlyV6);
    e.defineMethod(proto, "isPropertyEnumerable", objectIsPropertyEnumerable, attr::Hidden | attr::OnlyV6);
    e.defineMethod(proto, "isPrototypeOf", objectIsPrototypeOf, attr::Hidden | attr::OnlyV6);
    e.defineMethod(proto, "toString", objectToString);
    e.defineMethod(proto, "toLocaleString", objectToString);
    e.defineMethod(proto, "valueOf", objectValueOf);

    e.defineMethod(e.global(), "ASSetPropFlags", assetPropFlags);
}

}  // namespace script
