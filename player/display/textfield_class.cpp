// TextField (v6): the properties of TextField.prototype as getter/setter pairs over the field's
// state, its methods, TextField.getFontList and MovieClip.prototype.createTextField. Natives convert
// their arguments first and look the field up afterwards: a conversion may run script that
// removes the field.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "player/display/display_classes.h"
#include "player/display/field_variable.h"
#include "player/display/html_text.h"
#include "player/display/listener_list.h"
#include "player/display/native_accessor.h"
#include "player/display/script_bridge.h"
#include "player/display/text_field_script.h"
#include "player/display/timeline.h"
#include "player/script/conversions.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Object;
using script::Value;

ScriptBridge* bridgeOf(Engine& e) { return static_cast<ScriptBridge*>(e.host()); }

// Without a bridge, measuring goes on with a default TextMeasure that names no host.
TextMeasure measureOf(Engine& e) {
    ScriptBridge* bridge = bridgeOf(e);
    return bridge ? measureFor(*bridge) : TextMeasure{};
}

void refit(Engine& e, TextField& f) { fitToText(measureOf(e), f); }

FieldLayout layoutOf(Engine& e, const TextField& f) { return layOutField(measureOf(e), f); }

Object* parentObject(Engine& e, TextField& f) {
    ScriptBridge* bridge = bridgeOf(e);
    return bridge ? bridge->objectFor(f.parent()) : nullptr;
}

// Pixels to twips, cutting the fraction toward zero: 12.57 gives 251.4 and so 251. NaN and
// infinities give 0, and the clamp comes before the cast because casting a double outside the
// int32 range is undefined.
std::int32_t toTwips(double px) {
    if (!std::isfinite(px)) return 0;
    return static_cast<std::int32_t>(std::trunc(std::clamp(px * 20, -2147483647.0, 2147483647.0)));
}

// onScroller follows any change of scroll or maxscroll.
struct ScrollWatch {
    std::int32_t scroll, maxScroll;
    // Made before a change, with notify called after the refit. The layout is worked out here and
    // again in notify, so a setter that cannot move the scroll range does better without a watch.
    ScrollWatch(Engine& e, const TextField& f) {
        const FieldLayout layout = layoutOf(e, f);
        scroll = f.scroll;
        maxScroll = layout.maxScroll();
    }
    void notify(Engine& e, const Value& self) const {
        // Setters call writeBound between the change and this point, which may run script, so the
        // field is looked up again from the script value.
        TextField* f = fieldOf(self);
        if (!f) return;
        const FieldLayout layout = layoutOf(e, *f);
        if (f->scroll != scroll || layout.maxScroll() != maxScroll) {
            broadcast(e, self, "onScroller", std::span<const Value>(&self, 1));
        }
    }
};

// v6 on, writing the text writes the bound variable too.
void writeBound(Engine& e, const Value& self, const std::u16string& text) {
    TextField* f = fieldOf(self);
    // The version is that of the running code. In version 5 the assignment changes the field and
    // leaves the variable alone.
    if (!f || !f->variable || e.version() < 6) return;
    Object* timeline = parentObject(e, *f);
    if (!timeline) return;
    // A copy, because a setter run by the write may change or remove the field that owns the name.
    const std::u16string path = *f->variable;
    writeVariable(e, *timeline, path, e.str(text));
}

// ---- properties ----


template <bool TextField::*Flag>
Value getFlag(Engine&, CallArgs& c) {
    // One function is made per bool member through the member pointer. A getter called on
    // something that is not a live field gives undefined, as do the other getters below.
    TextField* f = fieldOf(c.self);
    return f ? Value::boolean(f->*Flag) : Value();
}

// Flags that change what is measured refit the field.
template <bool TextField::*Flag, bool Measured>
Value setFlag(Engine& e, CallArgs& c) {
    const bool v = e.toBoolean(c.arg(0));
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    // These flags are just stored: no layout is computed and onScroller is not sent.
    if (!Measured) {
        f->*Flag = v;
        return Value();
    }
    const ScrollWatch watch(e, *f);
    f->*Flag = v;
    refit(e, *f);
    watch.notify(e, c.self);
    return Value();
}

template <std::uint32_t TextField::*Colour>
Value getColour(Engine&, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    return f ? Value::number(f->*Colour) : Value();
}

template <std::uint32_t TextField::*Colour>
Value setColour(Engine& e, CallArgs& c) {
    // Wraps to 32 bits and then keeps the low 24, so -1 becomes 0xFFFFFF and 0x1FF0000 becomes
    // 0xFF0000.
    const std::uint32_t v = e.toUint32(c.arg(0)) & 0xFFFFFFu;
    if (TextField* f = fieldOf(c.self)) f->*Colour = v;
    return Value();
}

Value getText(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    return f ? e.str(f->text()) : Value();
}

Value setText(Engine& e, CallArgs& c) {
    // Converted before the lookup, since an object's toString may remove the field. The string is
    // rooted because it is read again after steps that can allocate.
    script::Rooted<script::String*> text(e.heap(), e.toString(c.arg(0)));
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    const ScrollWatch watch(e, *f);
    f->setText(text->text());
    // An html field shows the same plain text at the end of the step, formats kept.
    if (f->html) f->shownValue = text->text();
    refit(e, *f);
    // The field pointer is not used after this line, as the write may run a setter that removes
    // the field. The variable has its new value before onScroller listeners run.
    writeBound(e, c.self, text->text());
    watch.notify(e, c.self);
    return Value();
}

Value getHtmlText(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    // The markup is built afresh from the text and its format runs, so it need not equal the
    // string that was assigned. A field that is not html gives its text as it is.
    return e.str(f->html ? writeMarkup(f->text(), f->runs(), f->newFormat) : f->text());
}

Value setHtmlText(Engine& e, CallArgs& c) {
    script::Rooted<script::String*> text(e.heap(), e.toString(c.arg(0)));
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    const ScrollWatch watch(e, *f);
    if (f->html) {
        // Parsing starts from newFormat, which therefore formats whatever the markup leaves open.
        MarkupText parsed = parseMarkup(text->text(), f->newFormat);
        f->setFormattedText(std::move(parsed.text), std::move(parsed.runs));
        f->shownValue = text->text();
    } else {
        // Without the html flag tags are ordinary characters: "<b>a</b>" shows all eight of them.
        f->setText(text->text());
    }
    refit(e, *f);
    // The variable receives the markup as assigned, not the plain text parsed from it.
    writeBound(e, c.self, text->text());
    watch.notify(e, c.self);
    return Value();
}

Value getTextColor(Engine&, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    // When the leading format has no colour, this reads as 0, black.
    return f ? Value::number(f->leadingFormat().color.value_or(0)) : Value();
}

// The colour of all the text, and of text assigned later.
Value setTextColor(Engine& e, CallArgs& c) {
    const std::uint32_t v = e.toUint32(c.arg(0)) & 0xFFFFFFu;
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    TextFormat change;
    change.color = v;
    // The change has just its colour set. It is applied to the existing text, and the next line
    // stores the colour for text to come.
    f->applyFormat(0, f->text().size(), change);
    f->newFormat.color = v;
    return Value();
}

Value getAutoSize(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    switch (f->autoSize) {
    case AutoSize::Left: return e.str("left");
    case AutoSize::Center: return e.str("center");
    case AutoSize::Right: return e.str("right");
    case AutoSize::None: break;
    }
    return e.str("none");
}

Value setAutoSize(Engine& e, CallArgs& c) {
    const Value v = c.arg(0);
    AutoSize mode = AutoSize::None;
    // Booleans stand for two of the modes: true is "left", false is "none". Anything else is
    // compared as text with exact case, so "LEFT" or a number ends as "none".
    if (v.isBoolean()) {
        mode = v.asBoolean() ? AutoSize::Left : AutoSize::None;
    } else {
        const std::u16string& name = e.toText(v);
        if (name == u"left") mode = AutoSize::Left;
        if (name == u"center") mode = AutoSize::Center;
        if (name == u"right") mode = AutoSize::Right;
    }
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    const ScrollWatch watch(e, *f);
    f->autoSize = mode;
    // The refit follows the new mode at once, and the watch reports if that moved the scroll
    // range.
    refit(e, *f);
    watch.notify(e, c.self);
    return Value();
}

Value getMaxChars(Engine&, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    // Null tells a script that there is no limit, as distinct from a limit of 0.
    return f->maxChars ? Value::number(*f->maxChars) : Value::null();
}

Value setMaxChars(Engine& e, CallArgs& c) {
    const Value v = c.arg(0);
    std::optional<std::int32_t> limit;
    // Null and undefined remove the limit. Text already in the field is not shortened by a smaller
    // one.
    if (!v.isNullish()) limit = e.toInt32(v);
    if (TextField* f = fieldOf(c.self)) f->maxChars = limit;
    return Value();
}

Value getLength(Engine&, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    // Counts UTF-16 units, so a character outside the basic plane counts as two.
    return f ? Value::number(static_cast<double>(f->text().size())) : Value();
}

Value getVariable(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    return f->variable ? e.str(*f->variable) : Value::null();
}

Value setVariable(Engine& e, CallArgs& c) {
    const Value v = c.arg(0);
    std::optional<std::u16string> name;
    if (!v.isNullish()) name = e.toText(v);
    // An empty name unbinds the field just as null and undefined do, so a stored variable name is
    // not empty.
    if (name && name->empty()) name.reset();
    TextField* f = fieldOf(c.self);
    ScriptBridge* bridge = bridgeOf(e);
    if (!f) return Value();
    f->variable = std::move(name);
    f->shownValue.clear();
    // Bound at once instead of waiting for the next bindPlacedFields. This may run script, so the
    // field is not used afterwards.
    if (f->variable && bridge) bindVariable(e, *bridge, *f);
    return Value();
}

Value getType(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    return e.str(f->input ? "input" : "dynamic");
}

Value setType(Engine& e, CallArgs& c) {
    const std::u16string type = e.toText(c.arg(0));
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    // Another word leaves the type as it was; the comparison is exact in case.
    if (type == u"input") f->input = true;
    if (type == u"dynamic") f->input = false;
    return Value();
}

Value getScroll(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    // The stored line may lie past the end when the text has become shorter since, so it is
    // clamped on reading. Lines count from 1.
    return Value::number(std::clamp(f->scroll, 1, layoutOf(e, *f).maxScroll()));
}

Value setScroll(Engine& e, CallArgs& c) {
    const double wanted = e.toInteger(c.arg(0));
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    const ScrollWatch watch(e, *f);
    // Clamped as a double before the cast, so huge numbers are harmless: with a maxscroll of 5, 99
    // gives 5 and 0 gives 1.
    f->scroll = static_cast<std::int32_t>(std::clamp(wanted, 1.0, static_cast<double>(layoutOf(e, *f).maxScroll())));
    watch.notify(e, c.self);
    return Value();
}

Value getMaxScroll(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    return f ? Value::number(layoutOf(e, *f).maxScroll()) : Value();
}

Value getBottomScroll(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    const FieldLayout layout = layoutOf(e, *f);
    // Starts from the same clamped line that getScroll reports, so the two properties agree with
    // each other.
    return Value::number(layout.bottomScroll(std::clamp(f->scroll, 1, layout.maxScroll())));
}

// Serves hscroll and maxhscroll, which read 0 on a live field. Writes to hscroll go to ignoreWrite
// and are dropped.
Value getZero(Engine&, CallArgs& c) { return fieldOf(c.self) ? Value::number(0) : Value(); }

Value ignoreWrite(Engine&, CallArgs&) { return Value(); }

Value getTextWidth(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    // The extent of the laid-out text, not the width of the field's box, which is _width.
    return f ? Value::number(layoutOf(e, *f).extent.width) : Value();
}

Value getTextHeight(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    return f ? Value::number(layoutOf(e, *f).extent.height) : Value();
}

// ---- the clip-like properties ----

struct Transform {
    double xscale, yscale, rotation;  // percent, percent, degrees
};

Transform decompose(const raster::Matrix& m) {
    Transform t;
    // The horizontal scale is the length of the transformed x axis (a, b). The products are taken
    // in double to keep precision.
    t.xscale = 100.0 * std::sqrt(double{m.a} * m.a + double{m.b} * m.b);
    t.yscale = 100.0 * std::sqrt(double{m.c} * m.c + double{m.d} * m.d);
    // A negative determinant means the matrix mirrors, and the mirroring is put down to yscale. A
    // matrix with a = -1 and d = 1 thus reads as xscale 100, yscale -100 and rotation 180, which
    // recompose turns back into the same matrix. Numbers a script wrote can differ from these,
    // which is why they are kept separately.
    if (double{m.a} * m.d - double{m.b} * m.c < 0) t.yscale = -t.yscale;
    t.rotation = std::atan2(double{m.b}, double{m.a}) * 180.0 / M_PI;
    return t;
}

// Rewrites the four linear terms and leaves tx and ty alone. Both axes take the same angle, so any
// skew the matrix had is lost. With xscale 200, yscale 100 and rotation 90, a and d are about 0, b
// is 2 and c is -1.
void recompose(raster::Matrix& m, const Transform& t) {
    const double r = t.rotation * M_PI / 180.0;
    m.a = static_cast<float>(t.xscale / 100.0 * std::cos(r));
    m.b = static_cast<float>(t.xscale / 100.0 * std::sin(r));
    m.c = static_cast<float>(-t.yscale / 100.0 * std::sin(r));
    m.d = static_cast<float>(t.yscale / 100.0 * std::cos(r));
}

// The field's box in its parent's space, in twips.
Rect boxInParent(const TextField& f, const raster::Matrix& m) {
    // All four corners are needed because under rotation any of them may be the outermost: a box
    // of 100 by 40 turned by 90 degrees measures 40 by 100.
    const raster::Point corners[4] = {
        m.apply({static_cast<float>(f.bounds.xMin), static_cast<float>(f.bounds.yMin)}),
        m.apply({static_cast<float>(f.bounds.xMax), static_cast<float>(f.bounds.yMin)}),
        m.apply({static_cast<float>(f.bounds.xMin), static_cast<float>(f.bounds.yMax)}),
        m.apply({static_cast<float>(f.bounds.xMax), static_cast<float>(f.bounds.yMax)})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const auto& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y0),
            static_cast<std::int32_t>(y1)};
}

// Used as a template argument, so that each property in the table gets its own getter and setter
// from one body.
enum class Geometry { X, Y, XScale, YScale, Rotation, Width, Height, Alpha };

template <Geometry G>
Value getGeometry(Engine&, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    // The matrix belongs to the display object that places the field, so a field that is not found
    // in its parent's list has no geometry and reads undefined.
    DisplayObject* placed = f ? placementOf(*f) : nullptr;
    if (!placed) return Value();
    const raster::Matrix& m = placed->matrix;
    // What a script wrote reads back exactly until a tag changes the matrix.
    const Transform t = placed->geometry ? Transform{placed->geometry->xscale, placed->geometry->yscale,
                                                     placed->geometry->rotation}
                                         : decompose(m);
    switch (G) {
    // Cut to whole twips before dividing: a tx of 251.7 reads as 12.55.
    case Geometry::X: return Value::number(std::trunc(m.tx) / 20.0);
    case Geometry::Y: return Value::number(std::trunc(m.ty) / 20.0);
    case Geometry::XScale: return Value::number(t.xscale);
    case Geometry::YScale: return Value::number(t.yscale);
    case Geometry::Rotation: return Value::number(t.rotation);
    case Geometry::Width: {
        const Rect box = boxInParent(*f, m);
        // Widened before the subtraction, since the difference of two int32 edges may not fit in
        // an int32.
        return Value::number((static_cast<double>(box.xMax) - box.xMin) / 20.0);
    }
    case Geometry::Height: {
        const Rect box = boxInParent(*f, m);
        return Value::number((static_cast<double>(box.yMax) - box.yMin) / 20.0);
    }
    // A multiplier of 256 is full strength, so 128 reads as 50.
    case Geometry::Alpha: return Value::number(placed->colorTransform.multA * 100.0 / 256.0);
    }
    return Value();
}

template <Geometry G>
Value setGeometry(Engine& e, CallArgs& c) {
    const double v = e.toNumber(c.arg(0));
    TextField* f = fieldOf(c.self);
    DisplayObject* placed = f ? placementOf(*f) : nullptr;
    // NaN is refused before the locks below are set, so a failed conversion does not detach the
    // field from the timeline.
    if (!placed || std::isnan(v)) return Value();
    raster::Matrix& m = placed->matrix;
    // Starting from the numbers the script wrote keeps the other two values exact when one of them
    // is changed, with no drift from repeated decomposing.
    Transform t = placed->geometry ? Transform{placed->geometry->xscale, placed->geometry->yscale,
                                               placed->geometry->rotation}
                                   : decompose(m);
    // From now on the timeline's moves leave the field where the script put it.
    if (G == Geometry::Alpha) {
        placed->colorLocked = true;
    } else {
        placed->matrixLocked = true;
    }
    const auto keep = [&] { placed->geometry = ScriptGeometry{t.xscale, t.yscale, t.rotation}; };
    switch (G) {
    // Position is stored in whole twips and leaves the remembered scales and rotation as they are.
    case Geometry::X: m.tx = static_cast<float>(toTwips(v)); break;
    case Geometry::Y: m.ty = static_cast<float>(toTwips(v)); break;
    case Geometry::XScale: t.xscale = v; recompose(m, t); keep(); break;
    case Geometry::YScale: t.yscale = v; recompose(m, t); keep(); break;
    case Geometry::Rotation: {
        // Brings the angle into -180 to 180: 270 becomes -90, -190 becomes 170 and 540 becomes
        // 180. Both 180 and -180 stay as written.
        double r = std::fmod(v, 360.0);
        if (r > 180) r -= 360;
        if (r < -180) r += 360;
        t.rotation = r;
        recompose(m, t);
        keep();
        break;
    }
    // A field's width and height are its box's, not a scale.
    case Geometry::Width: {
        const double scale = std::fabs(t.xscale) / 100.0;
        // The box is in the field's own space, so the wanted width is divided by the scale: 200 at
        // an xscale of 50 makes a box 400 pixels wide. The left edge stays in place. A negative
        // width or a zero scale leaves the box unchanged.
        if (scale > 0 && v >= 0) f->bounds.xMax = f->bounds.xMin + toTwips(v / scale);
        refit(e, *f);
        break;
    }
    case Geometry::Height: {
        const double scale = std::fabs(t.yscale) / 100.0;
        if (scale > 0 && v >= 0) f->bounds.yMax = f->bounds.yMin + toTwips(v / scale);
        refit(e, *f);
        break;
    }
    case Geometry::Alpha:
        placed->colorTransform.multA =
            static_cast<std::int16_t>(std::clamp(std::trunc(v * 256.0 / 100.0), -32768.0, 32767.0));
        break;
    }
    return Value();
}

Value getVisible(Engine&, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    DisplayObject* placed = f ? placementOf(*f) : nullptr;
    return placed ? Value::boolean(placed->visible) : Value();
}

Value setVisible(Engine& e, CallArgs& c) {
    const bool v = e.toBoolean(c.arg(0));
    TextField* f = fieldOf(c.self);
    if (DisplayObject* placed = f ? placementOf(*f) : nullptr) placed->visible = v;
    return Value();
}

Value getName(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    DisplayObject* placed = f ? placementOf(*f) : nullptr;
    return placed ? e.str(script::fromUtf8(placed->name)) : Value();
}

Value setName(Engine& e, CallArgs& c) {
    const std::u16string name = e.toText(c.arg(0));
    TextField* f = fieldOf(c.self);
    // The name is kept on the display object in UTF-8, where textFieldNamed and _target read it,
    // so a new name takes effect for both at once.
    if (DisplayObject* placed = f ? placementOf(*f) : nullptr) placed->name = script::toUtf8(name);
    return Value();
}

Value getParent(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    return f ? Value::object(parentObject(e, *f)) : Value();
}

Value getTarget(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    DisplayObject* placed = f ? placementOf(*f) : nullptr;
    Object* parent = f ? parentObject(e, *f) : nullptr;
    if (!placed || !parent) return Value();
    std::u16string path = bridgeOf(e)->slashPath(*parent);
    // The root's path is already a slash, so a field "box" is "/box" there and "/menu/box" inside
    // a clip whose path is "/menu".
    if (path != u"/") path += u'/';
    return e.str(path + script::fromUtf8(placed->name));
}

// Properties that are the parent clip's (they are global or follow the movie).
template <int Index>
Value getFromParent(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    Object* parent = f ? parentObject(e, *f) : nullptr;
    // A bridge exists whenever a parent was found, since parentObject gets the parent through it.
    return parent ? bridgeOf(e)->getProperty(*parent, Index) : Value();
}

template <int Index>
Value setOnParent(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    Object* parent = f ? parentObject(e, *f) : nullptr;
    // The value is passed on unconverted, and the field is not touched after the call.
    if (parent) bridgeOf(e)->setProperty(*parent, Index, c.arg(0));
    return Value();
}

// The pointer in the field's space: the parent's pointer through the field's matrix.
template <bool Vertical>
Value getMouse(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    Object* parent = f ? parentObject(e, *f) : nullptr;
    DisplayObject* placed = f ? placementOf(*f) : nullptr;
    if (!parent || !placed) return Value();
    const double x = e.toNumber(bridgeOf(e)->getProperty(*parent, 20));
    const double y = e.toNumber(bridgeOf(e)->getProperty(*parent, 21));
    raster::Matrix inverse;
    // A matrix without an inverse, such as one with a zero scale, has no matching point in the
    // field, so the position reads 0.
    if (!raster::invert(placed->matrix, inverse)) return Value::number(0);
    // The matrix works in twips, so pixels are multiplied by 20 on the way in and divided on the
    // way out. With the field at 10 pixels and no scaling, a parent position of 25 becomes 500,
    // then 300, and reads 15.
    const raster::Point p = inverse.apply({static_cast<float>(x * 20), static_cast<float>(y * 20)});
    return Value::number(std::round((Vertical ? p.y : p.x) / 20.0));
}

// ---- methods ----

// The range a getTextFormat or setTextFormat call names by its first `count` arguments.
std::pair<std::size_t, std::size_t> rangeOf(Engine& e, const CallArgs& c, std::size_t count) {
    constexpr double ALL = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    double begin = 0, end = ALL;
    if (count >= 1) {
        begin = std::clamp(e.toInteger(c.arg(0)), 0.0, ALL);
        end = begin + 1;
    }
    if (count >= 2) end = std::clamp(e.toInteger(c.arg(1)), 0.0, ALL);
    return {static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
}

Value getTextFormat(Engine& e, CallArgs& c) {
    const auto [begin, end] = rangeOf(e, c, std::min<std::size_t>(c.count(), 2));
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    return Value::object(newTextFormatObject(e, f->formatOf(begin, end)));
}

// setTextFormat([begin [, end,]] format)
Value setTextFormat(Engine& e, CallArgs& c) {
    if (c.count() == 0) return Value();
    // The format is the last argument, so the arguments before it say how many positions were
    // given: (f) has none, (2, f) one and (2, 5, f) two. Arguments after the third are ignored.
    const std::size_t count = std::min<std::size_t>(c.count() - 1, 2);
    const Value formatValue = c.arg(count);
    if (!formatValue.isObject()) return Value();
    const auto [begin, end] = rangeOf(e, c, count);
    // Reading the format's properties may run getters, so it is done before the field is looked
    // up.
    const TextFormat change = textFormatOf(e, formatValue);
    TextField* f = fieldOf(c.self);
    if (!f) return Value();
    const ScrollWatch watch(e, *f);
    f->applyFormat(begin, end, change);
    refit(e, *f);
    watch.notify(e, c.self);
    return Value();
}

Value setNewTextFormat(Engine& e, CallArgs& c) {
    if (!c.arg(0).isObject()) return Value();
    const TextFormat change = textFormatOf(e, c.arg(0));
    // Merged into the format for text assigned later; the runs of the present text stay as they
    // are.
    if (TextField* f = fieldOf(c.self)) f->newFormat.apply(change);
    return Value();
}

Value getNewTextFormat(Engine& e, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    // The script gets a new object, so changing it has no effect on the field until it is passed
    // to setNewTextFormat.
    return f ? Value::object(newTextFormatObject(e, f->newFormat)) : Value();
}

// Typing keeps a caret, never a selected range: there is no selection to replace.
Value replaceSel(Engine&, CallArgs&) { return Value(); }

Value replaceText(Engine& e, CallArgs& c) {
    if (c.count() < 3) return Value();
    const double begin = e.toInteger(c.arg(0)), end = e.toInteger(c.arg(1));
    script::Rooted<script::String*> text(e.heap(), e.toString(c.arg(2)));
    TextField* f = fieldOf(c.self);
    // A negative begin or a reversed range is refused as a whole instead of being corrected.
    if (!f || begin < 0 || end < begin) return Value();
    const ScrollWatch watch(e, *f);
    const double size = static_cast<double>(f->text().size());
    // Positions past the end are pulled back to it: in a text of 5, (3, 99) replaces the last two
    // characters and (9, 12) appends.
    f->replace(static_cast<std::size_t>(std::min(begin, size)), static_cast<std::size_t>(std::min(end, size)),
               text->text());
    // As in setText, the plain text counts as already shown, so the refresh at the end of the step
    // does not parse it and lose the formats.
    if (f->html) f->shownValue = f->text();
    refit(e, *f);
    // A copy, because the write below may run script that changes the field's text or removes the
    // field.
    const std::u16string now = f->text();
    writeBound(e, c.self, now);
    watch.notify(e, c.self);
    return Value();
}

Value getDepth(Engine&, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    DisplayObject* placed = f ? placementOf(*f) : nullptr;
    // Takes off the offset that createTextField added, so a script reads back the depth it passed.
    return placed ? Value::number(placed->depth - SCRIPT_DEPTH_OFFSET) : Value();
}

Value removeTextField(Engine&, CallArgs& c) {
    TextField* f = fieldOf(c.self);
    DisplayObject* placed = f ? placementOf(*f) : nullptr;
    if (!placed) return Value();
    // Objects the timeline placed must be moved to a script depth first.
    const std::int32_t depth = placed->depth - SCRIPT_DEPTH_OFFSET;
    // Takes the stored depth, with its offset, not the script's number. The field may be destroyed
    // by this call, so neither pointer is used afterwards.
    if (depth >= 0 && depth <= MAX_SCRIPT_DEPTH) f->parent().discard(placed->depth);
    return Value();
}

Value addListener(Engine& e, CallArgs& c) {
    // A removed field answers false here and does not reach the shared listener code.
    return fieldOf(c.self) ? addListenerMethod(e, c) : Value::boolean(false);
}

Value removeListener(Engine& e, CallArgs& c) {
    return fieldOf(c.self) ? removeListenerMethod(e, c) : Value::boolean(false);
}

// The device font names the host's text services answer to.
Value getFontList(Engine& e, CallArgs&) {
    const Value names[] = {e.str("_sans"), e.str("_serif"), e.str("_typewriter")};
    return Value::object(e.newArray(names));
}

// Attaches no field, so an object a script makes with `new TextField()` reads undefined for the
// properties in the table.
Value textFieldConstruct(Engine&, CallArgs&) { return Value(); }

// MovieClip.prototype.createTextField(name, depth, x, y, width, height)
Value createTextField(Engine& e, CallArgs& c) {
    // The arguments are converted in the order they were passed and before the clip's timeline is
    // looked up, since a conversion may run script that removes the clip.
    script::Rooted<script::String*> name(e.heap(), e.toString(c.arg(0)));
    const double depth = e.toInteger(c.arg(1));
    const double x = e.toNumber(c.arg(2)), y = e.toNumber(c.arg(3));
    const double width = e.toNumber(c.arg(4)), height = e.toNumber(c.arg(5));
    ScriptBridge* bridge = bridgeOf(e);
    Object* clip = c.self.objectOrNull();
    TimelineInstance* t = bridge && clip ? bridge->timelineOf(*clip) : nullptr;
    // Written as a negated range test so that a NaN would fail it too, and done before the cast to
    // an integer.
    if (!t || !(depth >= MIN_SCRIPT_DEPTH && depth <= MAX_SCRIPT_DEPTH)) return Value();
    DisplayObject* object = t->placeScripted(static_cast<std::int32_t>(depth) + SCRIPT_DEPTH_OFFSET);
    if (!object) return Value();
    object->matrix.tx = static_cast<float>(toTwips(x));
    object->matrix.ty = static_cast<float>(toTwips(y));
    // Locked from the start, as after a script's own writes to the geometry, so the timeline's
    // moves leave the new field alone.
    object->matrixLocked = object->colorLocked = true;
    object->name = script::toUtf8(name->text());
    // A negative size becomes 0. NaN gets through std::max but toTwips turns it into 0 as well.
    const Rect box{0, toTwips(std::max(width, 0.0)), 0, toTwips(std::max(height, 0.0))};
    object->field = std::make_unique<TextField>(*t, box);
    // Made right away, in any version, though the call returns it from version 8 on and undefined
    // before that.
    Object* o = textFieldObject(*bridge, *object->field);
    return e.version() >= 8 ? Value::object(o) : Value();
}

// A property whose `set` is null has no native setter.
struct Accessor {
    std::string_view name;
    script::NativeFn get, set;
};

// The second argument of setFlag says whether the flag affects measuring: here that is so for
// wordWrap and password. A new flag that changes the layout needs true, or neither the refit nor
// onScroller will follow a write to it.
constexpr Accessor PROPERTIES[] = {
    {"text", getText, setText},
    {"htmlText", getHtmlText, setHtmlText},
    {"html", getFlag<&TextField::html>, setFlag<&TextField::html, false>},
    {"textColor", getTextColor, setTextColor},
    {"background", getFlag<&TextField::background>, setFlag<&TextField::background, false>},
    {"backgroundColor", getColour<&TextField::backgroundColor>, setColour<&TextField::backgroundColor>},
    {"border", getFlag<&TextField::border>, setFlag<&TextField::border, false>},
    {"borderColor", getColour<&TextField::borderColor>, setColour<&TextField::borderColor>},
    {"autoSize", getAutoSize, setAutoSize},
    {"wordWrap", getFlag<&TextField::wordWrap>, setFlag<&TextField::wordWrap, true>},
    {"multiline", getFlag<&TextField::multiline>, setFlag<&TextField::multiline, false>},
    {"maxChars", getMaxChars, setMaxChars},
    {"length", getLength, nullptr},
    {"variable", getVariable, setVariable},
    {"selectable", getFlag<&TextField::selectable>, setFlag<&TextField::selectable, false>},
    {"type", getType, setType},
    {"password", getFlag<&TextField::password>, setFlag<&TextField::password, true>},
    {"embedFonts", getFlag<&TextField::embedFonts>, setFlag<&TextField::embedFonts, false>},
    {"scroll", getScroll, setScroll},
    {"maxscroll", getMaxScroll, nullptr},
    {"bottomScroll", getBottomScroll, nullptr},
    {"hscroll", getZero, ignoreWrite},
    {"maxhscroll", getZero, nullptr},
    {"textWidth", getTextWidth, nullptr},
    {"textHeight", getTextHeight, nullptr},
    {"_x", getGeometry<Geometry::X>, setGeometry<Geometry::X>},
    {"_y", getGeometry<Geometry::Y>, setGeometry<Geometry::Y>},
    {"_xscale", getGeometry<Geometry::XScale>, setGeometry<Geometry::XScale>},
    {"_yscale", getGeometry<Geometry::YScale>, setGeometry<Geometry::YScale>},
    {"_rotation", getGeometry<Geometry::Rotation>, setGeometry<Geometry::Rotation>},
    {"_width", getGeometry<Geometry::Width>, setGeometry<Geometry::Width>},
    {"_height", getGeometry<Geometry::Height>, setGeometry<Geometry::Height>},
    {"_alpha", getGeometry<Geometry::Alpha>, setGeometry<Geometry::Alpha>},
    {"_visible", getVisible, setVisible},
    {"_name", getName, setName},
    {"_parent", getParent, nullptr},
    {"_target", getTarget, nullptr},
    {"_url", getFromParent<15>, nullptr},
    {"_highquality", getFromParent<16>, setOnParent<16>},
    {"_quality", getFromParent<19>, setOnParent<19>},
    {"_xmouse", getMouse<false>, nullptr},
    {"_ymouse", getMouse<true>, nullptr},
};

struct Method {
    std::string_view name;
    script::NativeFn native;
};

constexpr Method METHODS[] = {
    {"getTextFormat", getTextFormat},       {"setTextFormat", setTextFormat},
    {"setNewTextFormat", setNewTextFormat}, {"getNewTextFormat", getNewTextFormat},
    {"replaceSel", replaceSel},             {"replaceText", replaceText},
    {"removeTextField", removeTextField},   {"getDepth", getDepth},
    {"addListener", addListener},           {"removeListener", removeListener},
};

}  // namespace

// Must run before the first field object is made, since textFieldObject reads the prototype from
// the slot filled here and otherwise uses the plain Object prototype.
void openTextField(Engine& e, ScriptBridge& bridge) {
    Object* proto = e.newObject();
    for (const Accessor& a : PROPERTIES) defineAccessor(e, proto, a.name, a.get, a.set);
    for (const Method& m : METHODS) e.defineMethod(proto, m.name, m.native);
    // Stored, with no effect on what is shown.
    e.defineValue(proto, "restrict", Value::null());
    e.defineValue(proto, "condenseWhite", Value::boolean(false));
    e.defineValue(proto, "mouseWheelEnabled", Value::boolean(true));
    e.defineValue(proto, "styleSheet", Value());
    e.defineValue(proto, "tabEnabled", Value());
    e.defineValue(proto, "tabIndex", Value());
    // These members carry the version 8 attribute, the class and createTextField below the version
    // 6 one.
    e.defineValue(proto, "antiAliasType", e.str("normal"), script::attr::Hidden | script::attr::OnlyV8);
    e.defineValue(proto, "gridFitType", e.str("pixel"), script::attr::Hidden | script::attr::OnlyV8);
    e.defineValue(proto, "sharpness", Value::number(0), script::attr::Hidden | script::attr::OnlyV8);
    e.defineValue(proto, "thickness", Value::number(0), script::attr::Hidden | script::attr::OnlyV8);
    e.defineValue(proto, "filters", Value::object(e.newArray()), script::attr::Hidden | script::attr::OnlyV8);

    Object* ctor = e.defineClass("TextField", textFieldConstruct, proto, script::attr::Hidden | script::attr::OnlyV6);
    e.defineMethod(ctor, "getFontList", getFontList);
    // Read-only and protected from deletion, so that the prototype found by fieldPrototype stays
    // this one.
    e.global()->put(e.heap(), e.intern(FIELD_PROTOTYPE_SLOT), Value::object(proto),
                    script::attr::DontEnum | script::attr::DontDelete | script::attr::ReadOnly);

    // The MovieClip prototype has to exist by now; without it createTextField is not defined and
    // the rest of the setup still goes on.
    if (Object* clip = e.protos().movieClip) {
        e.defineMethod(clip, "createTextField", createTextField, script::attr::Hidden | script::attr::OnlyV6);
    }
    openTextFormat(e, bridge);
}

}  // namespace player
