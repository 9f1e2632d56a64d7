// Where Object.registerClass keeps its bindings of linkage names (the export names of library
// symbols) to constructors, for the display to read when it creates an instance of a symbol.
//
// The bindings are the own properties of a prototype-less object stored on _global under a name no
// identifier can spell (DontEnum, DontDelete, ReadOnly): scripts neither see nor replace it, and the
// collector keeps it alive with _global. Names follow the identifier rule of the code that looks
// them up (ASCII case ignored before version 7).
#pragma once

#include <string_view>

#include "player/script/engine.h"

namespace script {

inline constexpr std::u16string_view CLASS_REGISTRY_NAME = u"\u0001registeredClasses";

// The registry object; made on first use when `create` is set, else null when there is none yet.
inline Object* classRegistry(Engine& e, bool create) {
    String* name = e.intern(CLASS_REGISTRY_NAME);
    if (Property* p = e.global()->findOwnAny(name, false); p && p->value.isObject()) return p->value.asObject();
    if (!create) return nullptr;
    Object* registry = e.newObject(nullptr);
    e.global()->put(e.heap(), name, Value::object(registry), attr::DontEnum | attr::DontDelete | attr::ReadOnly);
    return registry;
}

// The constructor bound to `linkageName` for code of `version`, or null.
inline Object* registeredClass(Engine& e, const String* linkageName, int version) {
    Object* registry = classRegistry(e, false);
    if (!registry) return nullptr;
    Property* p = registry->findOwn(linkageName, version);
    return p ? p->value.objectOrNull() : nullptr;
}

}  // namespace script
