// Key (v5), Mouse (v5), Selection (v5) and Flash Lite's ExtendedKey, over the input state the
// bridge keeps (input_router.h feeds it and sends the listeners their events).
#include <algorithm>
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

Value no(Engine&, CallArgs&) { return Value::boolean(false); }
Value nothing(Engine&, CallArgs&) { return Value(); }

InputState* inputOf(Engine& e) {
    auto* bridge = static_cast<ScriptBridge*>(e.host());
    return bridge ? &bridge->input() : nullptr;
}

constexpr std::pair<std::string_view, int> KEY_CODES[] = {
    {"BACKSPACE", 8}, {"TAB", 9},     {"ENTER", 13}, {"SHIFT", 16}, {"CONTROL", 17}, {"CAPSLOCK", 20},
    {"ESCAPE", 27},   {"SPACE", 32},  {"PGUP", 33},  {"PGDN", 34},  {"END", 35},     {"HOME", 36},
    {"LEFT", 37},     {"UP", 38},     {"RIGHT", 39}, {"DOWN", 40},  {"INSERT", 45},  {"DELETEKEY", 46},
};

Value getAscii(Engine& e, CallArgs&) {
    const InputState* input = inputOf(e);
    return Value::number(input ? input->lastAscii : 0);
}

Value getCode(Engine& e, CallArgs&) {
    const InputState* input = inputOf(e);
    return Value::number(input ? input->lastCode : 0);
}

Value isDown(Engine& e, CallArgs& c) {
    const InputState* input = inputOf(e);
    const double code = e.toNumber(c.arg(0));
    if (!input || !(code >= 0 && code < static_cast<double>(input->keysDown.size()))) return Value::boolean(false);
    return Value::boolean(input->keysDown.test(static_cast<std::size_t>(code)));
}

Object* openKey(Engine& e) {
    Object* key = e.newObject();
    e.global()->put(e.heap(), e.intern("Key"), Value::object(key), script::attr::Hidden);
    for (const auto& [name, code] : KEY_CODES) e.defineValue(key, name, Value::number(code), script::attr::Constant);
    e.defineMethod(key, "getAscii", getAscii);
    e.defineMethod(key, "getCode", getCode);
    e.defineMethod(key, "isDown", isDown);
    e.defineMethod(key, "isToggled", no);
    makeListenerSource(e, key, script::attr::Hidden | script::attr::OnlyV6);

    Object* extended = e.newObject();
    e.global()->put(e.heap(), e.intern("ExtendedKey"), Value::object(extended),
                    script::attr::Hidden | script::attr::OnlyV6);
    for (int i = 1; i <= 12; ++i) {
        const std::string n = std::to_string(i);
        e.defineValue(extended, "SOFT" + n, e.str("soft" + n), script::attr::Constant);
    }
    return key;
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

Object* openMouse(Engine& e) {
    Object* mouse = e.newObject();
    mouse->becomeKind(script::ObjectKind::Other, std::make_unique<PointerState>());
    e.global()->put(e.heap(), e.intern("Mouse"), Value::object(mouse), script::attr::Hidden);
    e.defineMethod(mouse, "show", showPointer<true>);
    e.defineMethod(mouse, "hide", showPointer<false>);
    makeListenerSource(e, mouse, script::attr::Hidden);
    return mouse;
}

// ---- Selection ----

// Moves the focus to `to` (a field object, or null), from inside script: the old field hears
// onKillFocus(new), the new one onSetFocus(old), then Selection's listeners onSetFocus(old, new).
void moveFocus(Engine& e, InputState& input, const Value& to) {
    script::RootedValues both(e.heap());
    both.values = {input.focus, to};
    if (Engine::strictEquals(both.values[0], both.values[1])) return;
    input.focus = to;
    if (TextField* old = fieldOf(both.values[0])) old->focused = false;
    if (TextField* now = fieldOf(to)) now->focused = true;
    if (fieldOf(both.values[0])) e.callMethod(both.values[0], e.intern("onKillFocus"), {&both.values[1], 1});
    if (fieldOf(both.values[1])) e.callMethod(both.values[1], e.intern("onSetFocus"), {&both.values[0], 1});
    if (input.selection) broadcast(e, Value::object(input.selection), "onSetFocus", both.values);
}

Value moveFocusNative(Engine& e, CallArgs& c) {
    if (InputState* input = inputOf(e)) moveFocus(e, *input, c.arg(0));
    return Value();
}

// The dot path of the focused field, or null (no focus, or the field left the display).
Value getFocus(Engine& e, CallArgs&) {
    const InputState* input = inputOf(e);
    TextField* field = input ? fieldOf(input->focus) : nullptr;
    auto* bridge = static_cast<ScriptBridge*>(e.host());
    DisplayObject* placed = field ? placementOf(*field) : nullptr;
    Object* parent = placed && bridge ? bridge->objectFor(field->parent()) : nullptr;
    if (!parent) return Value::null();
    return e.str(bridge->dotPath(*parent) + u"." + script::fromUtf8(placed->name));
}

// setFocus(field or path): true when it names a text field, which gets the focus (the caret at
// the end of its text); anything else takes the focus away and answers false.
Value setFocus(Engine& e, CallArgs& c) {
    Value target = c.arg(0);
    auto* bridge = static_cast<ScriptBridge*>(e.host());
    if (target.isString() && bridge) {
        Object* root = bridge->level(0);
        const std::u16string path = target.asString()->text();
        target = root ? readVariable(e, *root, path) : Value();
    }
    InputState* input = inputOf(e);
    if (!input) return Value::boolean(false);
    script::Rooted<Value> keep(e.heap(), target);
    TextField* field = fieldOf(target);
    if (field) field->caret = field->text().size();
    moveFocus(e, *input, field ? target : Value::null());
    return Value::boolean(field != nullptr);
}

// Without a selection range, the begin, end and caret indexes are all the caret's; -1 without focus.
Value caretIndex(Engine& e, CallArgs&) {
    const InputState* input = inputOf(e);
    const TextField* field = input ? fieldOf(input->focus) : nullptr;
    return Value::number(field ? static_cast<double>(std::min(field->caret, field->text().size())) : -1);
}

Object* openSelection(Engine& e) {
    Object* selection = e.newObject();
    e.global()->put(e.heap(), e.intern("Selection"), Value::object(selection), script::attr::Hidden);
    e.defineMethod(selection, "getFocus", getFocus);
    e.defineMethod(selection, "setFocus", setFocus);
    e.defineMethod(selection, "getBeginIndex", caretIndex);
    e.defineMethod(selection, "getEndIndex", caretIndex);
    e.defineMethod(selection, "getCaretIndex", caretIndex);
    e.defineMethod(selection, "setSelection", nothing);
    makeListenerSource(e, selection, script::attr::Hidden);
    return selection;
}

}  // namespace

void focusField(ScriptBridge& bridge, TextField* field) {
    Engine* e = bridge.engine();
    Object* object = field ? textFieldObject(bridge, *field) : nullptr;
    if (!e || (field && !object)) return;
    try {
        script::Rooted<Value> fn(e->heap(), Value::object(e->newFunction(moveFocusNative)));
        const Value to = object ? Value::object(object) : Value::null();
        bridge.reportResult(e->runCall(fn.get(), Value(), {&to, 1}, bridge.movieVersion()));
    } catch (const script::ScriptAbort&) {
        // No memory for the call: the budget's refusal is reported with the step.
    }
}

void openInputClasses(Engine& e, ScriptBridge& bridge) {
    InputState& input = bridge.input();
    input.key = openKey(e);
    input.mouse = openMouse(e);
    input.selection = openSelection(e);
}

}  // namespace player
