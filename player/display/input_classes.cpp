// Key (v5), Mouse (v5), Selection (v5) and Flash Lite's ExtendedKey. The host gives this player
// no keys and no pointer, so no key is ever down, the pointer never moves and only focus set by
// a script exists; their listeners are kept for the events that never come.
#include <memory>
#include <string>

#include "player/display/display_classes.h"
#include "player/display/field_variable.h"
#include "player/display/listener_list.h"
#include "player/display/script_bridge.h"
#include "player/display/text_field_script.h"
#include "player/script/conversions.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Object;
using script::Value;

Value zero(Engine&, CallArgs&) { return Value::number(0); }
Value no(Engine&, CallArgs&) { return Value::boolean(false); }
Value minusOne(Engine&, CallArgs&) { return Value::number(-1); }
Value nothing(Engine&, CallArgs&) { return Value(); }

constexpr std::pair<std::string_view, int> KEY_CODES[] = {
    {"BACKSPACE", 8}, {"TAB", 9},     {"ENTER", 13}, {"SHIFT", 16}, {"CONTROL", 17}, {"CAPSLOCK", 20},
    {"ESCAPE", 27},   {"SPACE", 32},  {"PGUP", 33},  {"PGDN", 34},  {"END", 35},     {"HOME", 36},
    {"LEFT", 37},     {"UP", 38},     {"RIGHT", 39}, {"DOWN", 40},  {"INSERT", 45},  {"DELETEKEY", 46},
};

void openKey(Engine& e) {
    Object* key = e.newObject();
    e.global()->put(e.heap(), e.intern("Key"), Value::object(key), script::attr::Hidden);
    for (const auto& [name, code] : KEY_CODES) e.defineValue(key, name, Value::number(code), script::attr::Constant);
    e.defineMethod(key, "getAscii", zero);
    e.defineMethod(key, "getCode", zero);
    e.defineMethod(key, "isDown", no);
    e.defineMethod(key, "isToggled", no);
    makeListenerSource(e, key, script::attr::Hidden | script::attr::OnlyV6);

    Object* extended = e.newObject();
    e.global()->put(e.heap(), e.intern("ExtendedKey"), Value::object(extended),
                    script::attr::Hidden | script::attr::OnlyV6);
    for (int i = 1; i <= 12; ++i) {
        const std::string n = std::to_string(i);
        e.defineValue(extended, "SOFT" + n, e.str("soft" + n), script::attr::Constant);
    }
}

// ---- Mouse ----

class PointerState final : public script::ObjectState {
public:
    bool visible = true;
};

// show() and hide() answer 1 when the pointer was visible before the call, else 0.
template <bool Show>
Value showPointer(Engine&, CallArgs& c) {
    Object* mouse = c.self.objectOrNull();
    auto* state = mouse ? mouse->stateAs<PointerState>() : nullptr;
    if (!state) return Value::number(0);
    const bool was = state->visible;
    state->visible = Show;
    return Value::number(was ? 1 : 0);
}

void openMouse(Engine& e) {
    Object* mouse = e.newObject();
    mouse->becomeKind(script::ObjectKind::Other, std::make_unique<PointerState>());
    e.global()->put(e.heap(), e.intern("Mouse"), Value::object(mouse), script::attr::Hidden);
    e.defineMethod(mouse, "show", showPointer<true>);
    e.defineMethod(mouse, "hide", showPointer<false>);
    makeListenerSource(e, mouse, script::attr::Hidden);
}

// ---- Selection ----

class FocusState final : public script::ObjectState {
public:
    Value focus;  // the field object given focus, or null
    void trace(script::Tracer& t) override { t.mark(focus); }
};

FocusState* focusOf(const Value& self) {
    Object* o = self.objectOrNull();
    return o ? o->stateAs<FocusState>() : nullptr;
}

// The dot path of the focused field, or null (no focus, or the field left the display).
Value getFocus(Engine& e, CallArgs& c) {
    FocusState* state = focusOf(c.self);
    TextField* field = state ? fieldOf(state->focus) : nullptr;
    auto* bridge = static_cast<ScriptBridge*>(e.host());
    DisplayObject* placed = field ? placementOf(*field) : nullptr;
    Object* parent = placed && bridge ? bridge->objectFor(field->parent()) : nullptr;
    if (!parent) return Value::null();
    return e.str(bridge->dotPath(*parent) + u"." + script::fromUtf8(placed->name));
}

// setFocus(field or path): true when it names a text field, which gets the focus; anything else
// takes the focus away and answers false.
Value setFocus(Engine& e, CallArgs& c) {
    Value target = c.arg(0);
    auto* bridge = static_cast<ScriptBridge*>(e.host());
    if (target.isString() && bridge) {
        Object* root = bridge->level(0);
        const std::u16string path = target.asString()->text();
        target = root ? readVariable(e, *root, path) : Value();
    }
    FocusState* state = focusOf(c.self);
    if (!state) return Value::boolean(false);
    const bool field = fieldOf(target) != nullptr;
    state->focus = field ? target : Value::null();
    return Value::boolean(field);
}

void openSelection(Engine& e) {
    Object* selection = e.newObject();
    selection->becomeKind(script::ObjectKind::Other, std::make_unique<FocusState>());
    e.global()->put(e.heap(), e.intern("Selection"), Value::object(selection), script::attr::Hidden);
    e.defineMethod(selection, "getFocus", getFocus);
    e.defineMethod(selection, "setFocus", setFocus);
    e.defineMethod(selection, "getBeginIndex", minusOne);
    e.defineMethod(selection, "getEndIndex", minusOne);
    e.defineMethod(selection, "getCaretIndex", minusOne);
    e.defineMethod(selection, "setSelection", nothing);
    makeListenerSource(e, selection, script::attr::Hidden);
}

}  // namespace

void openInputClasses(Engine& e, ScriptBridge&) {
    openKey(e);
    openMouse(e);
    openSelection(e);
}

}  // namespace player
