// Color (v5): an object aimed at a clip (the clip itself or a path, found again at each call) that
// reads and writes the colour transform the clip is placed with. Multipliers are kept as 8.8 fixed
// point and shown as percent (multiplier x 100 / 256); a transform a script set stays against the
// timeline's later moves.
#include <algorithm>
#include <cmath>
#include <memory>

#include "player/display/display_classes.h"
#include "player/display/field_variable.h"
#include "player/display/script_bridge.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Object;
using script::Value;

class ColorState final : public script::ObjectState {
public:
    Value target;
    void trace(script::Tracer& t) override { t.mark(target); }
};

std::int16_t clamp16(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// The placement of the clip the Color aims at now, or null (no clip, a root, or no Color).
DisplayObject* placementOf(Engine& e, const Value& self) {
    Object* o = self.objectOrNull();
    auto* state = o ? o->stateAs<ColorState>() : nullptr;
    auto* bridge = static_cast<ScriptBridge*>(e.host());
    if (!state || !bridge) return nullptr;
    Object* clip = state->target.objectOrNull();
    if (!clip || !clip->isClip()) {
        if (state->target.isNullish()) return nullptr;
        const std::u16string path = e.toText(state->target);
        Object* root = bridge->level(0);
        clip = root ? resolveClipPath(e, *root, path) : nullptr;
    }
    TimelineInstance* t = clip ? bridge->timelineOf(*clip) : nullptr;
    return t ? t->placement : nullptr;
}

Value colorConstruct(Engine&, CallArgs& c) {
    Object* self = c.self.objectOrNull();
    if (!self || c.kind == script::CallKind::Call) return Value();
    auto state = std::make_unique<ColorState>();
    state->target = c.arg(0);
    self->becomeKind(script::ObjectKind::Other, std::move(state));
    return Value();
}

// Multipliers 0, the add terms the colour's components; alpha as it was.
Value setRGB(Engine& e, CallArgs& c) {
    const std::uint32_t rgb = e.toUint32(c.arg(0));
    DisplayObject* placed = placementOf(e, c.self);
    if (!placed) return Value();
    raster::ColorTransform& cx = placed->colorTransform;
    cx.multR = cx.multG = cx.multB = 0;
    cx.addR = static_cast<std::int16_t>((rgb >> 16) & 0xFF);
    cx.addG = static_cast<std::int16_t>((rgb >> 8) & 0xFF);
    cx.addB = static_cast<std::int16_t>(rgb & 0xFF);
    placed->colorLocked = true;
    return Value();
}

Value getRGB(Engine& e, CallArgs& c) {
    DisplayObject* placed = placementOf(e, c.self);
    if (!placed) return Value();
    const raster::ColorTransform& cx = placed->colorTransform;
    return Value::number(static_cast<double>((cx.addR << 16) | (cx.addG << 8) | cx.addB));
}

struct Channel {
    std::string_view multiplier, add;
    std::int16_t raster::ColorTransform::*mult;
    std::int16_t raster::ColorTransform::*offset;
};

constexpr Channel CHANNELS[] = {
    {"ra", "rb", &raster::ColorTransform::multR, &raster::ColorTransform::addR},
    {"ga", "gb", &raster::ColorTransform::multG, &raster::ColorTransform::addG},
    {"ba", "bb", &raster::ColorTransform::multB, &raster::ColorTransform::addB},
    {"aa", "ab", &raster::ColorTransform::multA, &raster::ColorTransform::addA},
};

// setTransform({ra, rb, ga, gb, ba, bb, aa, ab}): the fields given change, the others stay.
Value setTransform(Engine& e, CallArgs& c) {
    const Value o = c.arg(0);
    if (!o.isObject()) return Value();
    // Read everything first: a getter may remove the clip.
    std::optional<std::int16_t> mults[4], adds[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const Value m = e.getMember(o, CHANNELS[i].multiplier);
        if (!m.isUndefined()) mults[i] = clamp16(e.toNumber(m) * 256.0 / 100.0);
        const Value a = e.getMember(o, CHANNELS[i].add);
        if (!a.isUndefined()) adds[i] = clamp16(e.toNumber(a));
    }
    DisplayObject* placed = placementOf(e, c.self);
    if (!placed) return Value();
    for (std::size_t i = 0; i < 4; ++i) {
        if (mults[i]) placed->colorTransform.*CHANNELS[i].mult = *mults[i];
        if (adds[i]) placed->colorTransform.*CHANNELS[i].offset = *adds[i];
    }
    placed->colorLocked = true;
    return Value();
}

Value getTransform(Engine& e, CallArgs& c) {
    DisplayObject* placed = placementOf(e, c.self);
    if (!placed) return Value();
    const raster::ColorTransform cx = placed->colorTransform;
    Object* result = e.newObject();
    for (const Channel& channel : CHANNELS) {
        result->put(e.heap(), e.intern(channel.multiplier), Value::number(cx.*channel.mult * 100.0 / 256.0));
        result->put(e.heap(), e.intern(channel.add), Value::number(cx.*channel.offset));
    }
    return Value::object(result);
}

}  // namespace

void openColor(Engine& e, ScriptBridge&) {
    Object* proto = e.newObject();
    e.defineMethod(proto, "setRGB", setRGB);
    e.defineMethod(proto, "getRGB", getRGB);
    e.defineMethod(proto, "setTransform", setTransform);
    e.defineMethod(proto, "getTransform", getTransform);
    e.defineClass("Color", colorConstruct, proto);
}

}  // namespace player
