// The drawing methods of movie clips (version 6 on): clear, lineStyle, beginFill,
// beginGradientFill, moveTo, lineTo, curveTo and endFill, on MovieClip.prototype. Scripts speak px
// in the clip's space; the clip's ClipDrawing keeps twips, as shapes from tags do.
//
// Every argument is converted before the clip is looked at: a conversion can run script (valueOf,
// getters) that removes the clip. A clip that left the display ignores the calls, and so does a
// call with fewer arguments than its coordinates need.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "player/display/clip_drawing.h"
#include "player/display/display_classes.h"
#include "player/display/script_bridge.h"
#include "player/display/timeline.h"
#include "player/script/engine.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Value;

constexpr double TWIPS_PER_PX = 20;
// The gradient square is 32768 twips across; script matrices map the unit square onto it.
constexpr double GRADIENT_SQUARE = 32768;
constexpr double MAX_TWIPS = 2147483647.0;
constexpr double MAX_THICKNESS = 255;
constexpr double MAX_MITER = 255;
constexpr std::size_t MAX_GRADIENT_ENTRIES = 8;
constexpr std::size_t MAX_GRADIENT_ENTRIES_V8 = 15;

TimelineInstance* timelineOf(const CallArgs& c) {
    script::Object* self = c.self.objectOrNull();
    if (!self || !self->isClip()) return nullptr;
    auto* state = self->stateAs<script::ClipState>();
    return state ? static_cast<TimelineInstance*>(state->handle) : nullptr;
}

ClipDrawing* drawingOf(const CallArgs& c) {
    TimelineInstance* t = timelineOf(c);
    if (!t) return nullptr;
    if (!t->drawing) t->drawing = std::make_unique<ClipDrawing>(t->stage.budget);
    return t->drawing.get();
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Matrix entries stay finite floats, however large the script's numbers.
float matrixEntry(double v) {
    constexpr double LIMIT = 1e30;
    return static_cast<float>(std::clamp(finiteOr(v, 0), -LIMIT, LIMIT));
}

// Coordinates are whole twips, as in the movie's shapes; what is not a number draws at 0.
float toTwips(Engine& e, const Value& v) {
    const double twips = std::round(finiteOr(e.toNumber(v), 0) * TWIPS_PER_PX);
    return static_cast<float>(std::clamp(twips, -MAX_TWIPS, MAX_TWIPS));
}

std::uint32_t rgbOf(Engine& e, const Value& v) { return static_cast<std::uint32_t>(e.toInt32(v)) & 0xFFFFFFu; }

// A percentage alpha, 100 when absent, as an 8-bit alpha.
std::uint32_t alphaOf(Engine& e, const Value& v) {
    const double percent = v.isUndefined() ? 100 : std::clamp(finiteOr(e.toNumber(v), 0), 0.0, 100.0);
    return static_cast<std::uint32_t>(std::lround(percent * 255 / 100));
}

bool textIs(Engine& e, const Value& v, std::u16string_view wanted) { return !v.isUndefined() && e.toText(v) == wanted; }

Value drawClear(Engine&, CallArgs& c) {
    // Dropping the record frees its bytes; the next call starts a fresh one with the pen at (0, 0).
    if (TimelineInstance* t = timelineOf(c)) t->drawing.reset();
    return Value();
}

Value drawLineStyle(Engine& e, CallArgs& c) {
    std::optional<LineStyle> style;
    if (!c.arg(0).isUndefined()) {
        LineStyle line;
        const double thickness = std::clamp(finiteOr(e.toNumber(c.arg(0)), 0), 0.0, MAX_THICKNESS);
        line.width = static_cast<float>(thickness * TWIPS_PER_PX);
        const std::uint32_t rgb = rgbOf(e, c.arg(1));
        line.fill.color = alphaOf(e, c.arg(2)) << 24 | rgb;
        if (e.version() >= 8) {
            // pixelHinting (argument 3) changes nothing: strokes are drawn where they are, anti-aliased.
            const Value noScale = c.arg(4);
            line.noHScale = textIs(e, noScale, u"none") || textIs(e, noScale, u"horizontal");
            line.noVScale = textIs(e, noScale, u"none") || textIs(e, noScale, u"vertical");
            const Value caps = c.arg(5);
            const raster::Cap cap = textIs(e, caps, u"none")     ? raster::Cap::None
                                    : textIs(e, caps, u"square") ? raster::Cap::Square
                                                                 : raster::Cap::Round;
            line.startCap = line.endCap = cap;
            const Value joints = c.arg(6);
            line.join = textIs(e, joints, u"bevel")   ? raster::Join::Bevel
                        : textIs(e, joints, u"miter") ? raster::Join::Miter
                                                      : raster::Join::Round;
            if (!c.arg(7).isUndefined()) {
                line.miterLimit = static_cast<float>(std::clamp(finiteOr(e.toNumber(c.arg(7)), 3), 1.0, MAX_MITER));
            }
        }
        style = line;
    }
    if (ClipDrawing* drawing = drawingOf(c)) drawing->setLine(std::move(style));
    return Value();
}

Value drawBeginFill(Engine& e, CallArgs& c) {
    std::optional<FillStyle> style;
    if (!c.arg(0).isUndefined()) {
        FillStyle fill;
        const std::uint32_t rgb = rgbOf(e, c.arg(0));
        fill.color = alphaOf(e, c.arg(1)) << 24 | rgb;
        style = fill;
    }
    if (ClipDrawing* drawing = drawingOf(c)) drawing->beginFill(std::move(style));
    return Value();
}

// The numbers of a script array, or nullopt when v is no array.
std::optional<std::vector<double>> numbersOf(Engine& e, const Value& v) {
    script::Object* o = v.objectOrNull();
    script::ArrayState* array = o ? o->array() : nullptr;
    if (!array) return std::nullopt;
    const std::uint32_t length = array->length();
    // Far more entries than a gradient takes are refused before anything is converted.
    if (length > MAX_GRADIENT_ENTRIES_V8) return std::vector<double>(MAX_GRADIENT_ENTRIES_V8 + 1);
    std::vector<double> out;
    for (std::uint32_t i = 0; i < length; ++i) {
        // Looked up again each time: converting an element may change the array.
        out.push_back(e.toNumber(o->array()->get(i)));
    }
    return out;
}

double memberNumber(Engine& e, const Value& obj, std::string_view name) {
    return finiteOr(e.toNumber(e.getMember(obj, name)), 0);
}

// The gradient square onto the clip's space (twips), from a script matrix: the box form
// {matrixType: "box", x, y, w, h, r} or the 3x3 form {a, b, d, e, g, h} over the unit square.
raster::Matrix gradientMatrix(Engine& e, const Value& m) {
    raster::Matrix out;
    if (textIs(e, e.getMember(m, "matrixType"), u"box")) {
        const double x = memberNumber(e, m, "x"), y = memberNumber(e, m, "y");
        const double w = memberNumber(e, m, "w"), h = memberNumber(e, m, "h");
        const double r = memberNumber(e, m, "r");
        const double sx = w * TWIPS_PER_PX / GRADIENT_SQUARE, sy = h * TWIPS_PER_PX / GRADIENT_SQUARE;
        out.a = matrixEntry(std::cos(r) * sx);
        out.b = matrixEntry(std::sin(r) * sx);
        out.c = matrixEntry(-std::sin(r) * sy);
        out.d = matrixEntry(std::cos(r) * sy);
        out.tx = matrixEntry((x + w / 2) * TWIPS_PER_PX);
        out.ty = matrixEntry((y + h / 2) * TWIPS_PER_PX);
        return out;
    }
    const double k = TWIPS_PER_PX / GRADIENT_SQUARE;
    out.a = matrixEntry(memberNumber(e, m, "a") * k);
    out.b = matrixEntry(memberNumber(e, m, "b") * k);
    out.c = matrixEntry(memberNumber(e, m, "d") * k);
    out.d = matrixEntry(memberNumber(e, m, "e") * k);
    out.tx = matrixEntry(memberNumber(e, m, "g") * TWIPS_PER_PX);
    out.ty = matrixEntry(memberNumber(e, m, "h") * TWIPS_PER_PX);
    return out;
}

// The fill a beginGradientFill call describes, or nullopt when its arguments make none.
std::optional<FillStyle> gradientFill(Engine& e, const CallArgs& c) {
    const bool v8 = e.version() >= 8;
    raster::Gradient g;
    if (textIs(e, c.arg(0), u"linear")) {
        g.kind = raster::Gradient::Kind::Linear;
    } else if (textIs(e, c.arg(0), u"radial")) {
        g.kind = raster::Gradient::Kind::Radial;
    } else {
        return std::nullopt;
    }
    const auto colors = numbersOf(e, c.arg(1));
    const auto alphas = numbersOf(e, c.arg(2));
    const auto ratios = numbersOf(e, c.arg(3));
    if (!colors || !alphas || !ratios) return std::nullopt;
    const std::size_t count = colors->size();
    if (count == 0 || count > (v8 ? MAX_GRADIENT_ENTRIES_V8 : MAX_GRADIENT_ENTRIES) || alphas->size() != count ||
        ratios->size() != count) {
        return std::nullopt;
    }
    const Value matrix = c.arg(4);
    if (!matrix.objectOrNull()) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        const double alpha = (*alphas)[i], ratio = (*ratios)[i];
        if (!(alpha >= 0 && alpha <= 100) || !(ratio >= 0 && ratio <= 255)) return std::nullopt;
        raster::GradientStop stop;
        stop.argb = static_cast<std::uint32_t>(std::lround(alpha * 255 / 100)) << 24 | rgbOf(e, Value::number((*colors)[i]));
        // The stops must run in order; one given below its predecessor is moved up to it.
        const auto r = static_cast<std::uint8_t>(std::lround(ratio));
        stop.ratio = g.stops.empty() ? r : std::max(r, g.stops.back().ratio);
        g.stops.push_back(stop);
    }
    g.toDevice = gradientMatrix(e, matrix);
    if (v8) {
        const Value spread = c.arg(5);
        g.spread = textIs(e, spread, u"reflect")  ? raster::Spread::Reflect
                   : textIs(e, spread, u"repeat") ? raster::Spread::Repeat
                                                  : raster::Spread::Pad;
        g.linearRgb = textIs(e, c.arg(6), u"linearRGB");
        const double focal = c.arg(7).isUndefined() ? 0 : std::clamp(finiteOr(e.toNumber(c.arg(7)), 0), -1.0, 1.0);
        if (g.kind == raster::Gradient::Kind::Radial && focal != 0) {
            g.kind = raster::Gradient::Kind::Focal;
            g.focal = static_cast<float>(focal);
        }
    }
    FillStyle fill;
    fill.kind = FillStyle::Kind::Gradient;
    fill.gradient = std::move(g);
    return fill;
}

Value drawBeginGradientFill(Engine& e, CallArgs& c) {
    std::optional<FillStyle> style = gradientFill(e, c);
    if (ClipDrawing* drawing = drawingOf(c)) drawing->beginFill(std::move(style));
    return Value();
}

Value drawMoveTo(Engine& e, CallArgs& c) {
    if (c.count() < 2) return Value();
    const raster::Point to{toTwips(e, c.arg(0)), toTwips(e, c.arg(1))};
    if (ClipDrawing* drawing = drawingOf(c)) drawing->moveTo(to);
    return Value();
}

Value drawLineTo(Engine& e, CallArgs& c) {
    if (c.count() < 2) return Value();
    const raster::Point to{toTwips(e, c.arg(0)), toTwips(e, c.arg(1))};
    if (ClipDrawing* drawing = drawingOf(c)) drawing->lineTo(to);
    return Value();
}

Value drawCurveTo(Engine& e, CallArgs& c) {
    if (c.count() < 4) return Value();
    const raster::Point control{toTwips(e, c.arg(0)), toTwips(e, c.arg(1))};
    const raster::Point anchor{toTwips(e, c.arg(2)), toTwips(e, c.arg(3))};
    if (ClipDrawing* drawing = drawingOf(c)) drawing->curveTo(control, anchor);
    return Value();
}

Value drawEndFill(Engine&, CallArgs& c) {
    TimelineInstance* t = timelineOf(c);
    if (t && t->drawing) t->drawing->endFill();
    return Value();
}

}  // namespace

void openDrawingMethods(script::Engine& e, ScriptBridge&) {
    script::Object* proto = e.protos().movieClip;
    if (!proto) {
        // Without a MovieClip class yet, clips get a bare prototype holding the drawing methods.
        proto = e.newObject();
        e.protos().movieClip = proto;
    }
    constexpr std::uint32_t attrs = script::attr::Hidden | script::attr::OnlyV6;
    e.defineMethod(proto, "clear", drawClear, attrs);
    e.defineMethod(proto, "lineStyle", drawLineStyle, attrs);
    e.defineMethod(proto, "beginFill", drawBeginFill, attrs);
    e.defineMethod(proto, "beginGradientFill", drawBeginGradientFill, attrs);
    e.defineMethod(proto, "moveTo", drawMoveTo, attrs);
    e.defineMethod(proto, "lineTo", drawLineTo, attrs);
    e.defineMethod(proto, "curveTo", drawCurveTo, attrs);
    e.defineMethod(proto, "endFill", drawEndFill, attrs);
}

}  // namespace player
