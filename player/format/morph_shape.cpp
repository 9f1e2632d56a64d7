/*
 * Reads a shape stored in two versions and builds the shape at a point between them.
 * parseMorphShape reads the styles as start and end pairs, then the two edge lists, and sets
 * usable only when it gets that far; blendMorphShape returns an empty shape without that flag.
 * Blending is linear over bounds, styles and edges, takes what cannot be mixed from the start
 * side, and hands the result to buildShapeLayer. The parsed morph is not changed, so it can serve
 * many ratios.
 */
#include "player/format/morph_shape.h"

#include <algorithm>
#include <cmath>

#include "player/format/movie_index.h"

namespace player {
namespace {

// As many styles as a plain shape may hold; a larger count is cut.
constexpr std::size_t MAX_MORPH_STYLES = 4096;

raster::Spread spreadOf(unsigned mode) {
    return mode == 1 ? raster::Spread::Reflect : mode == 2 ? raster::Spread::Repeat : raster::Spread::Pad;
}

raster::Cap capOf(unsigned v) { return v == 1 ? raster::Cap::None : v == 2 ? raster::Cap::Square : raster::Cap::Round; }

// A first byte of 255 means that the real count follows in 16 bits: 0xFF and then 300 gives 300,
// while 0xFE alone gives 254.
std::size_t readCount(ByteReader& in) {
    std::size_t count = in.u8();
    if (count == 0xFF) count = in.u16();
    return std::min(count, MAX_MORPH_STYLES);
}

// False for a fill type the format does not have: nothing after it can be found.
bool readMorphFill(ByteReader& in, MorphFillStyle& out) {
    const std::uint8_t type = in.u8();
    FillStyle& a = out.start;
    FillStyle& b = out.end;
    switch (type) {
    case 0x00:
        a.color = readColor(in, true);
        b.color = readColor(in, true);
        return true;
    case 0x10: case 0x12: case 0x13: {
        a.kind = b.kind = FillStyle::Kind::Gradient;
        const auto kind = type == 0x10 ? raster::Gradient::Kind::Linear
                          : type == 0x12 ? raster::Gradient::Kind::Radial : raster::Gradient::Kind::Focal;
        a.gradient.kind = b.gradient.kind = kind;
        a.gradient.toDevice = readMatrix(in);
        b.gradient.toDevice = readMatrix(in);
        const std::uint8_t bits = in.u8();
        // One byte packs three fields: 0x52 has 1 in the top two bits (reflect), 1 in the next two
        // (linear RGB) and 2 in the low four, so two pairs of stops follow.
        a.gradient.spread = b.gradient.spread = spreadOf(bits >> 6);
        a.gradient.linearRgb = b.gradient.linearRgb = ((bits >> 4) & 3) == 1;
        const unsigned count = bits & 0x0F;
        for (unsigned i = 0; i < count && in.ok(); ++i) {
            raster::GradientStop s, e;
            s.ratio = in.u8();
            s.argb = readColor(in, true);
            e.ratio = in.u8();
            e.argb = readColor(in, true);
            // Stops are added to both sides together, so the lists have equal length and blendFill
            // can pair them by index.
            a.gradient.stops.push_back(s);
            b.gradient.stops.push_back(e);
        }
        if (type == 0x13) {
            // Signed fixed point with 8 fraction bits: 0x0080 is 128 / 256 = 0.5, and 0xFF80 is
            // -0.5.
            a.gradient.focal = static_cast<float>(in.s16()) / 256.0f;
            b.gradient.focal = static_cast<float>(in.s16()) / 256.0f;
        }
        if (a.gradient.stops.empty()) {
            // Nothing to interpolate: draws nothing rather than guess a colour.
            a.kind = b.kind = FillStyle::Kind::Solid;
            a.color = b.color = 0;
        }
        return true;
    }
    case 0x40: case 0x41: case 0x42: case 0x43:
        a.kind = b.kind = FillStyle::Kind::Bitmap;
        a.bitmapId = b.bitmapId = in.u16();
        a.bitmapMatrix = readMatrix(in);
        b.bitmapMatrix = readMatrix(in);
        // The four types combine two choices: 0x40 repeats and smooths, 0x41 only smooths, 0x42
        // only repeats, 0x43 does neither.
        a.repeat = b.repeat = type == 0x40 || type == 0x42;
        a.smooth = b.smooth = type == 0x40 || type == 0x41;
        return true;
    default:
        return false;
    }
}

// Caps, joins and flags go to the start side only, which is why blendMorphShape copies its line
// from there. False means a fill of unknown type; running out of bytes shows in the reader's
// state, which the caller checks.
bool readMorphLine(ByteReader& in, bool version2, MorphLineStyle& out) {
    out.start.width = in.u16();
    out.end.width = in.u16();
    if (version2) {
        const std::uint8_t first = in.u8();
        const std::uint8_t second = in.u8();
        LineStyle& s = out.start;
        // A first byte of 0x68 reads as cap 1 (none), join 2 (miter) and the fill flag set, so a
        // miter limit and then a fill follow the second byte.
        s.startCap = capOf(first >> 6);
        const unsigned join = (first >> 4) & 3;
        s.join = join == 1 ? raster::Join::Bevel : join == 2 ? raster::Join::Miter : raster::Join::Round;
        s.hasFill = (first >> 3) & 1;
        s.noHScale = (first >> 2) & 1;
        s.noVScale = (first >> 1) & 1;
        s.noClose = (second >> 2) & 1;
        s.endCap = capOf(second & 3);
        if (join == 2) s.miterLimit = static_cast<float>(in.u16()) / 256.0f;
        if (s.hasFill) {
            MorphFillStyle fill;
            if (!readMorphFill(in, fill)) return false;
            out.start.fill = fill.start;
            out.end.fill = fill.end;
            return true;
        }
    }
    out.start.fill.color = readColor(in, true);
    out.end.fill.color = readColor(in, true);
    return true;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Blends each 8-bit channel, alpha included, on its own, since mixing the packed numbers would
// carry from one channel into the next. From 0 to 255 at t = 0.5 gives 127.5, which rounds to 128.
std::uint32_t lerpColor(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float v = lerp(float((a >> shift) & 0xFF), float((b >> shift) & 0xFF), t);
        out |= std::uint32_t(std::clamp(std::lround(v), 0L, 255L)) << shift;
    }
    return out;
}

raster::Matrix lerpMatrix(const raster::Matrix& a, const raster::Matrix& b, float t) {
    return {lerp(a.a, b.a, t), lerp(a.b, b.b, t), lerp(a.c, b.c, t), lerp(a.d, b.d, t), lerp(a.tx, b.tx, t),
            lerp(a.ty, b.ty, t)};
}

raster::Point lerpPoint(raster::Point a, raster::Point b, float t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }

// Expects both sides to be of the same kind, as readMorphFill leaves them, and looks only at
// a.kind. What is not blended, such as the spread, the repeat flag and the bitmap id, stays as
// copied from a.
FillStyle blendFill(const FillStyle& a, const FillStyle& b, float t) {
    FillStyle out = a;
    switch (a.kind) {
    case FillStyle::Kind::Solid:
        out.color = lerpColor(a.color, b.color, t);
        break;
    case FillStyle::Kind::Gradient:
        out.gradient.toDevice = lerpMatrix(a.gradient.toDevice, b.gradient.toDevice, t);
        out.gradient.focal = lerp(a.gradient.focal, b.gradient.focal, t);
        for (std::size_t i = 0; i < out.gradient.stops.size() && i < b.gradient.stops.size(); ++i) {
            const auto& s = a.gradient.stops[i];
            const auto& e = b.gradient.stops[i];
            out.gradient.stops[i].ratio =
                static_cast<std::uint8_t>(std::clamp(std::lround(lerp(s.ratio, e.ratio, t)), 0L, 255L));
            out.gradient.stops[i].argb = lerpColor(s.argb, e.argb, t);
        }
        break;
    case FillStyle::Kind::Bitmap:
        out.bitmapMatrix = lerpMatrix(a.bitmapMatrix, b.bitmapMatrix, t);
        break;
    }
    return out;
}

// A straight edge as the curve it equals, its control point halfway.
ShapeEdge asCurve(ShapeEdge e) {
    // A quadratic curve whose control point is the midpoint runs along the straight line, so the
    // edge keeps its form: (0, 0) to (10, 0) gets (5, 0).
    if (!e.curved) {
        e.control = {(e.from.x + e.to.x) / 2, (e.from.y + e.to.y) / 2};
        e.curved = true;
    }
    return e;
}

}  // namespace

MorphShape parseMorphShape(std::uint16_t code, std::span<const std::uint8_t> body) {
    MorphShape morph;
    const bool version2 = code == tag::DefineMorphShape2;
    ByteReader in(body);
    in.u16();
    morph.startBounds = readRect(in);
    morph.endBounds = readRect(in);
    if (version2) {
        readRect(in);
        readRect(in);
        in.u8();  // stroke-scaling hints
    }
    const std::uint32_t offset = in.u32();
    // The position is taken after the offset's own four bytes, from which it counts: a field at
    // bytes 20 to 23 holding 100 points to byte 124.
    const std::size_t endEdgesAt = in.position() + offset;
    if (!in.ok()) return morph;

    const std::size_t fillCount = readCount(in);
    for (std::size_t i = 0; i < fillCount && in.ok(); ++i) {
        MorphFillStyle fill;
        if (!readMorphFill(in, fill)) return morph;
        morph.fills.push_back(std::move(fill));
    }
    const std::size_t lineCount = readCount(in);
    for (std::size_t i = 0; i < lineCount && in.ok(); ++i) {
        MorphLineStyle line;
        if (!readMorphLine(in, version2, line)) return morph;
        morph.lines.push_back(std::move(line));
    }
    if (!in.ok()) return morph;

    std::size_t afterStart = 0;
    morph.startEdges = readShapeEdges(body, in.position(), &afterStart);
    // An offset of 0 or past the tag cannot be right: the end edges then follow the start edges.
    const std::size_t endStart = offset == 0 || endEdgesAt >= body.size() ? afterStart : endEdgesAt;
    morph.endEdges = readShapeEdges(body, endStart);
    // Reached only once the styles have been read; the returns above may leave some styles in the
    // morph, but not this flag.
    morph.usable = true;
    return morph;
}

Shape blendMorphShape(const MorphShape& morph, std::uint16_t ratio) {
    Shape shape;
    if (!morph.usable) return shape;
    // A ratio of 0 gives t = 0 and 65535 gives exactly 1, so both ends of the range are reached.
    const float t = static_cast<float>(ratio) / 65535.0f;
    auto lerpInt = [t](std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(std::lround(lerp(static_cast<float>(a), static_cast<float>(b), t)));
    };
    shape.bounds = {lerpInt(morph.startBounds.xMin, morph.endBounds.xMin), lerpInt(morph.startBounds.xMax, morph.endBounds.xMax),
                    lerpInt(morph.startBounds.yMin, morph.endBounds.yMin), lerpInt(morph.startBounds.yMax, morph.endBounds.yMax)};

    std::vector<FillStyle> fills;
    fills.reserve(morph.fills.size());
    for (const auto& f : morph.fills) fills.push_back(blendFill(f.start, f.end, t));
    std::vector<LineStyle> lines;
    lines.reserve(morph.lines.size());
    for (const auto& l : morph.lines) {
        LineStyle line = l.start;
        line.width = std::max(0.0f, lerp(l.start.width, l.end.width, t));
        line.fill = blendFill(l.start.fill, l.end.fill, t);
        lines.push_back(std::move(line));
    }

    const std::size_t count = std::min(morph.startEdges.size(), morph.endEdges.size());
    std::vector<ShapeEdge> edges;
    edges.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        ShapeEdge s = morph.startEdges[k];
        ShapeEdge e = morph.endEdges[k];
        // Blending needs a control point on both sides, so when only one is curved the straight
        // one is rewritten; asCurve returns the curved one as it is.
        if (s.curved != e.curved) {
            s = asCurve(s);
            e = asCurve(e);
        }
        ShapeEdge blended = s;  // the start side's styles
        blended.from = lerpPoint(s.from, e.from, t);
        blended.to = lerpPoint(s.to, e.to, t);
        blended.control = s.curved ? lerpPoint(s.control, e.control, t) : blended.to;
        edges.push_back(blended);
    }
    shape.layers.push_back(buildShapeLayer(fills, lines, edges));
    return shape;
}

}  // namespace player
