// A getter/setter property of a built-in object, as addProperty makes one: native functions that
// run with `this` = the object read, on its own or inherited through a prototype.
#pragma once

#include <string_view>

#include "player/script/engine.h"

namespace player {

// set null: read-only (writes are ignored). Hidden from for..in.
inline void defineAccessor(script::Engine& e, script::Object* on, std::string_view name, script::NativeFn get,
                           script::NativeFn set) {
    script::Object* getter = e.newFunction(get);
    script::Object* setter = set ? e.newFunction(set) : nullptr;
    script::Property& p = on->put(e.heap(), e.intern(name), script::Value(), script::attr::Hidden);
    p.getter = getter;
    p.setter = setter;
}

}  // namespace player
