// The variable a text field shows: a name on the field's parent timeline, or a path ("/:score",
// "/a/b:score", "_root.score", "a.b.score", "../x"), found the way SetVariable finds it from that
// timeline. Reads and writes may run script (getters, setters, watchpoints): call them only from
// running code or a native, where the engine catches what a script throws.
#pragma once

#include <string_view>

#include "player/script/engine.h"

namespace player {

struct VariableSlot {
    script::Object* holder = nullptr;  // null: the path leads nowhere
    script::String* name = nullptr;
};

// The clip a slash path ("/a/b", "../c", "_level0/a") or dot path ("_root.a.b") names from
// `from`, or null.
script::Object* resolveClipPath(script::Engine& e, script::Object& from, std::u16string_view path);

VariableSlot resolveVariable(script::Engine& e, script::Object& timeline, std::u16string_view path);
// Undefined when the path leads nowhere.
script::Value readVariable(script::Engine& e, script::Object& timeline, std::u16string_view path);
// Nothing happens when the path leads nowhere.
void writeVariable(script::Engine& e, script::Object& timeline, std::u16string_view path, const script::Value& v);

}  // namespace player
