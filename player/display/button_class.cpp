// Button (v6): the objects of named button instances, their prototype's properties over the
// placement that holds the button (those clips share with them: placement_properties.h), and
// getDepth. Natives look the button up after converting their arguments: a conversion may run
// script that removes it.
#include <memory>
#include <optional>

#include "player/display/button_instance.h"
#include "player/display/button_script.h"
#include "player/display/display_classes.h"
#include "player/display/native_accessor.h"
#include "player/display/placement_properties.h"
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

// Gives null for a value that is not an object, for an object without a button handle, and for a
// button that has left the display. The natives can therefore be called on any self and answer
// undefined.
ButtonInstance* buttonOf(const Value& v) {
    Object* o = v.objectOrNull();
    auto* handle = o && o->kind() == script::ObjectKind::Other ? o->stateAs<ButtonObjectHandle>() : nullptr;
    return handle ? handle->button : nullptr;
}

// Searches the holding clip's display list by instance instead of keeping a pointer to the
// placement, so the result is current at each call. The pointer is for immediate use only.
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

// Like the other getters here, returns undefined rather than false or 0 when the button is gone.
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

// The clip that holds the button.
Object* parentOf(Engine& e, const Value& self) {
    ButtonInstance* button = buttonOf(self);
    ScriptBridge* bridge = bridgeOf(e);
    return button && bridge ? bridge->objectFor(button->owner()) : nullptr;
}

Value getParent(Engine& e, CallArgs& c) {
    Object* parent = parentOf(e, c.self);
    return parent ? Value::object(parent) : Value();
}

Value getTarget(Engine& e, CallArgs& c) {
    ButtonInstance* button = buttonOf(c.self);
    ScriptBridge* bridge = bridgeOf(e);
    const DisplayObject* placed = button ? placementOf(*button) : nullptr;
    Object* parent = placed && bridge ? bridge->objectFor(button->owner()) : nullptr;
    if (!parent) return Value();
    std::u16string path = bridge->slashPath(*parent);
    // The root's path already ends in a slash: a button b in the root gives "/b", in a clip at
    // "/menu" it gives "/menu/b".
    if (path != u"/") path += u'/';
    return e.str(path + script::fromUtf8(placed->name));
}

template <Axis A>
Value getPosition(Engine&, CallArgs& c) {
    const DisplayObject* placed = placedOf(c.self);
    return placed ? Value::number(positionOf(*placed, A)) : Value();
}

template <Axis A>
Value putPosition(Engine& e, CallArgs& c) {
    const double v = e.toNumber(c.arg(0));
    if (DisplayObject* placed = placedOf(c.self)) setPosition(*placed, A, v);
    return Value();
}

// The part is chosen at compile time, so one template provides the getters of _xscale, _yscale and
// _rotation from the same computed geometry.
template <GeometryPart P>
Value getGeometry(Engine&, CallArgs& c) {
    const DisplayObject* placed = placedOf(c.self);
    if (!placed) return Value();
    const ScriptGeometry g = currentGeometry(*placed);
    return Value::number(P == GeometryPart::XScale ? g.xscale : P == GeometryPart::YScale ? g.yscale : g.rotation);
}

template <GeometryPart P>
Value putGeometry(Engine& e, CallArgs& c) {
    const double v = e.toNumber(c.arg(0));
    if (DisplayObject* placed = placedOf(c.self)) setGeometry(*placed, P, v);
    return Value();
}

// What the button's current state shows, in its own space.
std::optional<Box> shownBounds(const DisplayObject& placed) {
    // Needs a placement that holds a button, which is true of everything placedOf returns. The
    // characters come from the clip that owns the button.
    return objectBounds(placed, placed.button->owner().characters, true);
}

// The bounds are in the button's own space, so the matrix is passed along for the size to reflect
// scale and rotation.
template <Axis A>
Value getSize(Engine&, CallArgs& c) {
    const DisplayObject* placed = placedOf(c.self);
    return placed ? Value::number(sizeOf(shownBounds(*placed), placed->matrix, A)) : Value();
}

template <Axis A>
Value putSize(Engine& e, CallArgs& c) {
    const double v = e.toNumber(c.arg(0));
    // The bounds are taken after the conversion, so they match what the button shows once any
    // script run by it has finished.
    if (DisplayObject* placed = placedOf(c.self)) setSize(*placed, shownBounds(*placed), A, v);
    return Value();
}

Value getAlpha(Engine&, CallArgs& c) {
    const DisplayObject* placed = placedOf(c.self);
    return placed ? Value::number(alphaOf(*placed)) : Value();
}

Value putAlpha(Engine& e, CallArgs& c) {
    const double v = e.toNumber(c.arg(0));
    if (DisplayObject* placed = placedOf(c.self)) setAlpha(*placed, v);
    return Value();
}

// The pointer in the button's own space.
template <Axis A>
Value getMouse(Engine& e, CallArgs& c) {
    const DisplayObject* placed = placedOf(c.self);
    const ScriptBridge* bridge = bridgeOf(e);
    if (!placed || !bridge) return Value();
    // Leads from the button's space through its placement into the holding clip and on to the
    // stage. The order of the factors matters: swapped, the clip's transform would be applied
    // before the button's own.
    const Affine toStage = clipToStage(placed->button->owner()) * Affine::of(placed->matrix);
    return Value::number(pointIn(toStage, bridge->mouseX(), bridge->mouseY(), A));
}

// Properties that are the parent clip's (they are global or follow the movie).
template <int Index>
Value getFromParent(Engine& e, CallArgs& c) {
    // No separate check of the bridge is needed, since parentOf returns null without one.
    Object* parent = parentOf(e, c.self);
    return parent ? bridgeOf(e)->getProperty(*parent, Index) : Value();
}

template <int Index>
Value setOnParent(Engine& e, CallArgs& c) {
    // The argument is handed on unconverted, unlike in the setters that write to the placement
    // themselves.
    if (Object* parent = parentOf(e, c.self)) bridgeOf(e)->setProperty(*parent, Index, c.arg(0));
    return Value();
}

// Depths are stored with an offset that scripts do not see: a placement at SCRIPT_DEPTH_OFFSET + 5
// reports 5.
Value getDepth(Engine&, CallArgs& c) {
    const DisplayObject* placed = placedOf(c.self);
    return placed ? Value::number(placed->depth - SCRIPT_DEPTH_OFFSET) : Value();
}

// An object made by a script with new Button gets no handle here, so the prototype's accessors
// find no button behind it and return undefined.
Value buttonConstruct(Engine&, CallArgs&) { return Value(); }

}  // namespace

// Creates the object on first request and returns the same one afterwards, so scripts can compare
// it and keep their own properties on it. Null for movies below version 6 or without an engine.
script::Object* buttonObject(ScriptBridge& bridge, ButtonInstance& button) {
    if (button.object) return button.object;
    script::Engine* e = bridge.movieVersion() >= 6 ? bridge.engine() : nullptr;
    if (!e) return nullptr;
    try {
        // Read from the hidden slot that openButton fills. If there is no object in it, the button
        // gets the plain object prototype and lacks the button properties.
        script::Property* p = e->global()->findOwnAny(e->intern(BUTTON_PROTOTYPE_SLOT), false);
        Object* proto = p && p->value.isObject() ? p->value.asObject() : e->protos().object;
        Object* o = e->newObject(proto, script::ObjectKind::Other);
        auto handle = std::make_unique<ButtonObjectHandle>();
        handle->button = &button;
        o->becomeKind(script::ObjectKind::Other, std::move(handle));
        // The instance holds only a raw pointer, which the collector does not know about. The root
        // keeps the object alive even when no script refers to it, until buttonGone removes it.
        e->addRoot(o);
        button.object = o;
        // Kept so that buttonGone, which is given no engine, can remove the root from the right
        // one.
        button.engine = e;
        return o;
    } catch (const script::ScriptAbort&) {
        // Null if the script was aborted before the object was stored, in which case a later call
        // tries again.
        return button.object;
    }
}

// Must run before the instance is destroyed, because the handle points to it. Scripts may still
// hold the object: it lives on as an ordinary object whose button properties are undefined. A
// second call does nothing.
void buttonGone(ButtonInstance& button) {
    if (!button.object) return;
    if (auto* handle = button.object->stateAs<ButtonObjectHandle>()) handle->button = nullptr;
    if (button.engine) button.engine->removeRoot(button.object);
    button.object = nullptr;
}

// Builds the one prototype that all button objects share. The accessors keep no button of their
// own and find it through self at each call.
void openButton(Engine& e, ScriptBridge&) {
    using script::attr::Hidden;
    using script::attr::OnlyV6;
    Object* proto = e.newObject();
    defineAccessor(e, proto, "_visible", getVisible, setVisible);
    defineAccessor(e, proto, "_name", getName, nullptr);
    defineAccessor(e, proto, "_parent", getParent, nullptr);
    defineAccessor(e, proto, "_target", getTarget, nullptr);
    defineAccessor(e, proto, "_x", getPosition<Axis::X>, putPosition<Axis::X>);
    defineAccessor(e, proto, "_y", getPosition<Axis::Y>, putPosition<Axis::Y>);
    defineAccessor(e, proto, "_xscale", getGeometry<GeometryPart::XScale>, putGeometry<GeometryPart::XScale>);
    defineAccessor(e, proto, "_yscale", getGeometry<GeometryPart::YScale>, putGeometry<GeometryPart::YScale>);
    defineAccessor(e, proto, "_rotation", getGeometry<GeometryPart::Rotation>, putGeometry<GeometryPart::Rotation>);
    defineAccessor(e, proto, "_width", getSize<Axis::X>, putSize<Axis::X>);
    defineAccessor(e, proto, "_height", getSize<Axis::Y>, putSize<Axis::Y>);
    defineAccessor(e, proto, "_alpha", getAlpha, putAlpha);
    defineAccessor(e, proto, "_xmouse", getMouse<Axis::X>, nullptr);
    defineAccessor(e, proto, "_ymouse", getMouse<Axis::Y>, nullptr);
    // By their GetProperty indexes.
    defineAccessor(e, proto, "_url", getFromParent<15>, nullptr);
    defineAccessor(e, proto, "_highquality", getFromParent<16>, setOnParent<16>);
    defineAccessor(e, proto, "_focusrect", getFromParent<17>, setOnParent<17>);
    defineAccessor(e, proto, "_soundbuftime", getFromParent<18>, setOnParent<18>);
    defineAccessor(e, proto, "_quality", getFromParent<19>, setOnParent<19>);
    e.defineMethod(proto, "getDepth", getDepth);
    // Plain values rather than accessors: they serve as defaults, and a script that assigns one on
    // a button sets it for that button alone.
    e.defineValue(proto, "enabled", Value::boolean(true));
    e.defineValue(proto, "useHandCursor", Value::boolean(true));
    e.defineValue(proto, "trackAsMenu", Value::boolean(false));
    e.defineValue(proto, "tabEnabled", Value());
    e.defineValue(proto, "tabIndex", Value());
    e.defineClass("Button", buttonConstruct, proto, Hidden | OnlyV6);
    // Stores the prototype a second time, apart from the class, for buttonObject to find. The
    // attributes keep scripts from listing, deleting or replacing it.
    e.global()->put(e.heap(), e.intern(BUTTON_PROTOTYPE_SLOT), Value::object(proto),
                    script::attr::DontEnum | script::attr::DontDelete | script::attr::ReadOnly);
}

}  // namespace player
