// Button (v6): the objects of named button instances, their prototype's properties over the
// placement that holds the button, and getDepth. Natives look the button up after converting
// their arguments: a conversion may run script that removes it.
#include <algorithm>
#include <cmath>
#include <memory>

#include "player/display/button_instance.h"
#include "player/display/button_script.h"
#include "player/display/display_classes.h"
#include "player/display/native_accessor.h"
#include "player/display/script_bridge.h"
#include "player/script/conversions.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Object;
using script::Value;

// The hidden state of a button's object; `button` is null once the button has left the display.
class ButtonObjectHandle final : public script::ObjectState {
public:
    ButtonInstance* button = nullptr;
};

// Where new button objects find their prototype, whatever a script does to _global.Button.
constexpr std::u16string_view BUTTON_PROTOTYPE_SLOT = u"\u0001Button.prototype";

ScriptBridge* bridgeOf(Engine& e) { return static_cast<ScriptBridge*>(e.host()); }

ButtonInstance* buttonOf(const Value& v) {
    Object* o = v.objectOrNull();
    auto* handle = o && o->kind() == script::ObjectKind::Other ? o->stateAs<ButtonObjectHandle>() : nullptr;
    return handle ? handle->button : nullptr;
}

DisplayObject* placementOf(ButtonInstance& button) {
    for (auto& [depth, object] : button.owner().displayList) {
        if (object.button.get() == &button) return &object;
    }
    return nullptr;
}

DisplayObject* placedOf(const Value& self) {
    ButtonInstance* button = buttonOf(self);
    return button ? placementOf(*button) : nullptr;
}

Value getVisible(Engine&, CallArgs& c) {
    const DisplayObject* placed = placedOf(c.self);
    return placed ? Value::boolean(placed->visible) : Value();
}

Value setVisible(Engine& e, CallArgs& c) {
    const bool v = e.toBoolean(c.arg(0));
    if (DisplayObject* placed = placedOf(c.self)) placed->visible = v;
    return Value();
}

Value getName(Engine& e, CallArgs& c) {
    const DisplayObject* placed = placedOf(c.self);
    return placed ? e.str(script::fromUtf8(placed->name)) : Value();
}

Value getParent(Engine& e, CallArgs& c) {
    ButtonInstance* button = buttonOf(c.self);
    ScriptBridge* bridge = bridgeOf(e);
    return button && bridge ? Value::object(bridge->objectFor(button->owner())) : Value();
}

Value getTarget(Engine& e, CallArgs& c) {
    ButtonInstance* button = buttonOf(c.self);
    ScriptBridge* bridge = bridgeOf(e);
    const DisplayObject* placed = button ? placementOf(*button) : nullptr;
    Object* parent = placed && bridge ? bridge->objectFor(button->owner()) : nullptr;
    if (!parent) return Value();
    std::u16string path = bridge->slashPath(*parent);
    if (path != u"/") path += u'/';
    return e.str(path + script::fromUtf8(placed->name));
}

// Position in the parent's space, px.
template <bool Vertical>
Value getPosition(Engine&, CallArgs& c) {
    const DisplayObject* placed = placedOf(c.self);
    return placed ? Value::number(std::trunc(Vertical ? placed->matrix.ty : placed->matrix.tx) / 20.0) : Value();
}

// Stored as whole twips; from then on the timeline's moves leave the button where it was put.
template <bool Vertical>
Value setPosition(Engine& e, CallArgs& c) {
    const double v = e.toNumber(c.arg(0));
    DisplayObject* placed = placedOf(c.self);
    if (!placed || !std::isfinite(v)) return Value();
    const float twips = static_cast<float>(std::trunc(std::clamp(v * 20, -2147483647.0, 2147483647.0)));
    (Vertical ? placed->matrix.ty : placed->matrix.tx) = twips;
    placed->matrixLocked = true;
    return Value();
}

Value getDepth(Engine&, CallArgs& c) {
    const DisplayObject* placed = placedOf(c.self);
    return placed ? Value::number(placed->depth - SCRIPT_DEPTH_OFFSET) : Value();
}

Value buttonConstruct(Engine&, CallArgs&) { return Value(); }

}  // namespace

script::Object* buttonObject(ScriptBridge& bridge, ButtonInstance& button) {
    if (button.object) return button.object;
    script::Engine* e = bridge.movieVersion() >= 6 ? bridge.engine() : nullptr;
    if (!e) return nullptr;
    try {
        script::Property* p = e->global()->findOwnAny(e->intern(BUTTON_PROTOTYPE_SLOT), false);
        Object* proto = p && p->value.isObject() ? p->value.asObject() : e->protos().object;
        Object* o = e->newObject(proto, script::ObjectKind::Other);
        auto handle = std::make_unique<ButtonObjectHandle>();
        handle->button = &button;
        o->becomeKind(script::ObjectKind::Other, std::move(handle));
        e->addRoot(o);
        button.object = o;
        button.engine = e;
        return o;
    } catch (const script::ScriptAbort&) {
        return button.object;
    }
}

void buttonGone(ButtonInstance& button) {
    if (!button.object) return;
    if (auto* handle = button.object->stateAs<ButtonObjectHandle>()) handle->button = nullptr;
    if (button.engine) button.engine->removeRoot(button.object);
    button.object = nullptr;
}

void openButton(Engine& e, ScriptBridge&) {
    using script::attr::Hidden;
    using script::attr::OnlyV6;
    Object* proto = e.newObject();
    defineAccessor(e, proto, "_visible", getVisible, setVisible);
    defineAccessor(e, proto, "_name", getName, nullptr);
    defineAccessor(e, proto, "_parent", getParent, nullptr);
    defineAccessor(e, proto, "_target", getTarget, nullptr);
    defineAccessor(e, proto, "_x", getPosition<false>, setPosition<false>);
    defineAccessor(e, proto, "_y", getPosition<true>, setPosition<true>);
    e.defineMethod(proto, "getDepth", getDepth);
    e.defineValue(proto, "enabled", Value::boolean(true));
    e.defineValue(proto, "useHandCursor", Value::boolean(true));
    e.defineValue(proto, "trackAsMenu", Value::boolean(false));
    e.defineValue(proto, "tabEnabled", Value());
    e.defineValue(proto, "tabIndex", Value());
    e.defineClass("Button", buttonConstruct, proto, Hidden | OnlyV6);
    e.global()->put(e.heap(), e.intern(BUTTON_PROTOTYPE_SLOT), Value::object(proto),
                    script::attr::DontEnum | script::attr::DontDelete | script::attr::ReadOnly);
}

}  // namespace player
