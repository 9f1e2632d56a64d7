/*
 * Turns shape records into edges and groups those edges into paths per style. parseShape reads the
 * style arrays, then readRecords walks the bit stream and passes each complete edge to a
 * LayerBuilder, whose finish() pairs the paths with their styles. readShapeEdges and
 * buildShapeLayer offer the same two halves as separate steps, and parseGlyph skips styles
 * altogether. Byte-aligned styles and bit-packed records alternate, so positions are handed back
 * and forth between ByteReader and BitReader as offsets into one buffer.
 */
#include "player/format/shape_parser.h"

#include <map>

#include "player/format/movie_index.h"

namespace player {
namespace {

// Upper bound of style entries per array; a count beyond it is cut (nothing larger fits a tag sanely).
constexpr std::size_t MAX_STYLES = 4096;

// Mode 3 falls back to Pad, just as 0 does.
raster::Spread spreadOf(unsigned mode) {
    return mode == 1 ? raster::Spread::Reflect : mode == 2 ? raster::Spread::Repeat : raster::Spread::Pad;
}

FillStyle readFillStyle(ByteReader& in, int shapeVersion) {
    // Colours carry an alpha byte from version 3 on; a wrong choice here would shift every field
    // that follows.
    const bool alpha = shapeVersion >= 3;
    FillStyle style;
    const std::uint8_t type = in.u8();
    switch (type) {
    case 0x00:
        style.color = readColor(in, alpha);
        break;
    case 0x10: case 0x12: case 0x13: {
        style.kind = FillStyle::Kind::Gradient;
        auto& g = style.gradient;
        g.kind = type == 0x10 ? raster::Gradient::Kind::Linear
                 : type == 0x12 ? raster::Gradient::Kind::Radial : raster::Gradient::Kind::Focal;
        g.toDevice = readMatrix(in);
        const std::uint8_t bits = in.u8();
        // One byte holds three fields: 0x93 gives spread 2 (Repeat), interpolation 1 (linear RGB)
        // and 3 stops.
        g.spread = spreadOf(bits >> 6);
        g.linearRgb = ((bits >> 4) & 3) == 1;
        const unsigned count = bits & 0x0F;
        for (unsigned i = 0; i < count && in.ok(); ++i) {
            raster::GradientStop stop;
            stop.ratio = in.u8();
            stop.argb = readColor(in, alpha);
            g.stops.push_back(stop);
        }
        // The focal point is signed 8.8 fixed point and follows the stops, so it can't be read any
        // earlier; 128 becomes 0.5.
        if (type == 0x13) g.focal = static_cast<float>(in.s16()) / 256.0f;
        if (g.stops.empty()) {
            // Nothing to interpolate: draws nothing rather than guess a colour.
            style.kind = FillStyle::Kind::Solid;
            // Zero has no alpha and so is transparent, unlike the default colour of FillStyle,
            // which is opaque black.
            style.color = 0;
        }
        break;
    }
    case 0x40: case 0x41: case 0x42: case 0x43:
        style.kind = FillStyle::Kind::Bitmap;
        style.bitmapId = in.u16();
        style.bitmapMatrix = readMatrix(in);
        // The low two bits vary independently: 0x40 repeats and smooths, 0x41 only smooths, 0x42
        // only repeats, 0x43 does neither.
        style.repeat = type == 0x40 || type == 0x42;
        style.smooth = type == 0x40 || type == 0x41;
        break;
    default:
        in.fail();  // an unknown fill type leaves no way to find the next field
    }
    return style;
}

std::size_t readCount(ByteReader& in, int shapeVersion) {
    std::size_t count = in.u8();
    // From version 2 on, 0xFF announces a 16-bit count; in version 1 it is simply 255 entries.
    if (count == 0xFF && shapeVersion >= 2) count = in.u16();
    return std::min(count, MAX_STYLES);
}

raster::Cap capOf(unsigned v) { return v == 1 ? raster::Cap::None : v == 2 ? raster::Cap::Square : raster::Cap::Round; }

LineStyle readLineStyle(ByteReader& in, int shapeVersion) {
    LineStyle style;
    style.width = in.u16();
    // Before version 4 a line is only a width and a colour; caps, join and flags keep the defaults
    // of LineStyle.
    if (shapeVersion < 4) {
        style.fill.color = readColor(in, shapeVersion >= 3);
        return style;
    }
    const std::uint8_t first = in.u8();
    const std::uint8_t second = in.u8();
    // For example, a first byte of 0x68 means no start cap, a miter join and a fill style in place
    // of the colour.
    style.startCap = capOf(first >> 6);
    const unsigned join = (first >> 4) & 3;
    style.join = join == 1 ? raster::Join::Bevel : join == 2 ? raster::Join::Miter : raster::Join::Round;
    style.hasFill = (first >> 3) & 1;
    style.noHScale = (first >> 2) & 1;
    style.noVScale = (first >> 1) & 1;
    style.noClose = (second >> 2) & 1;
    style.endCap = capOf(second & 3);
    // The limit is stored only for miter joins, as unsigned 8.8 fixed point (768 is 3.0). Reading
    // it for other joins would eat the start of the fill or colour.
    if (join == 2) style.miterLimit = static_cast<float>(in.u16()) / 256.0f;
    if (style.hasFill) {
        style.fill = readFillStyle(in, shapeVersion);
    } else {
        style.fill.color = readColor(in, true);
    }
    return style;
}

struct Styles {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
};

// Fills come before lines, each array with its own count. Order matters beyond parsing, because
// edges refer to entries by their 1-based place in these arrays.
Styles readStyles(ByteReader& in, int shapeVersion) {
    Styles styles;
    const std::size_t fillCount = readCount(in, shapeVersion);
    for (std::size_t i = 0; i < fillCount && in.ok(); ++i) styles.fills.push_back(readFillStyle(in, shapeVersion));
    const std::size_t lineCount = readCount(in, shapeVersion);
    for (std::size_t i = 0; i < lineCount && in.ok(); ++i) styles.lines.push_back(readLineStyle(in, shapeVersion));
    return styles;
}

using Edge = ShapeEdge;

// Appends an edge to a path, starting a new sub-path unless it continues the last one.
void appendEdge(raster::Path& path, raster::Point from, raster::Point control, raster::Point to, bool curved) {
    // Exact float comparison works because the pen takes over the end point of the previous edge
    // unchanged. Reversed edges rarely continue: A-B then B-C arrive as B-A and C-B, and C differs
    // from A, so a new sub-path starts.
    const bool continues = !path.points.empty() && path.verbs.back() != raster::Path::Verb::Close &&
                           path.points.back().x == from.x && path.points.back().y == from.y;
    if (!continues) path.moveTo(from);
    if (curved) {
        path.quadTo(control, to);
    } else {
        path.lineTo(to);
    }
}

// Reads shape records from `bits` until the end record; onStyles is called for StateNewStyles
// (shapes of version 2 and later) and returns the new fill and line bit counts. Returns the first
// byte boundary after the last record read.
template <typename OnEdge, typename OnNewStyles>
std::size_t readRecords(std::span<const std::uint8_t> bytes, std::size_t start, unsigned fillBits, unsigned lineBits,
                 bool newStylesAllowed, OnEdge&& onEdge, OnNewStyles&& onNewStyles) {
    BitReader bits(bytes, start);
    raster::Point pen;
    std::uint32_t fill0 = 0, fill1 = 0, line = 0;
    while (bits.ok()) {
        if (!bits.flag()) {
            const unsigned flags = bits.ub(5);
            // All five flags clear is the end record; a failed read leaves by the same way.
            if (!bits.ok() || flags == 0) return bits.align();
            if (flags & 1) {
                const unsigned n = bits.ub(5);
                // A move sets the pen to an absolute position, whereas the edges below are offsets
                // from it.
                pen.x = static_cast<float>(bits.sb(n));
                pen.y = static_cast<float>(bits.sb(n));
            }
            // A style whose flag is clear stays selected, so a record can change the line and keep
            // both fills.
            if (flags & 2) fill0 = bits.ub(fillBits);
            if (flags & 4) fill1 = bits.ub(fillBits);
            if (flags & 8) line = bits.ub(lineBits);
            if (flags & 16) {
                if (!newStylesAllowed) return bits.align();
                // Style arrays start on a byte boundary, so a ByteReader takes over here and a
                // fresh BitReader resumes after them.
                const std::size_t at = bits.align();
                ByteReader in(bytes);
                in.seek(at);
                const auto counts = onNewStyles(in);
                if (!in.ok()) return in.position();
                fillBits = counts.first;
                lineBits = counts.second;
                bits = BitReader(bytes, in.position());
                // The old indexes pointed into the replaced arrays, so nothing is selected until a
                // later record chooses a style.
                fill0 = fill1 = line = 0;
            }
            continue;
        }
        Edge edge;
        edge.from = pen;
        edge.fill0 = fill0;
        edge.fill1 = fill1;
        edge.line = line;
        const bool straight = bits.flag();
        // The stored width is two less than the real one, so deltas take 2 to 17 bits.
        const unsigned n = bits.ub(4) + 2;
        if (straight) {
            float dx = 0, dy = 0;
            // The first flag marks a general line with both deltas. Otherwise a second flag tells
            // vertical (set) from horizontal, and only one delta is stored.
            if (bits.flag()) {
                dx = static_cast<float>(bits.sb(n));
                dy = static_cast<float>(bits.sb(n));
            } else if (bits.flag()) {
                dy = static_cast<float>(bits.sb(n));
            } else {
                dx = static_cast<float>(bits.sb(n));
            }
            edge.to = {pen.x + dx, pen.y + dy};
            edge.control = edge.to;
        } else {
            edge.curved = true;
            // Braces guarantee that x is read before y. The end point is relative to the control
            // point, not the pen: from (0,0), deltas (10,0) and (0,10) give control (10,0) and end
            // (10,10).
            edge.control = {pen.x + static_cast<float>(bits.sb(n)), pen.y + static_cast<float>(bits.sb(n))};
            edge.to = {edge.control.x + static_cast<float>(bits.sb(n)), edge.control.y + static_cast<float>(bits.sb(n))};
        }
        // Checked before the edge is delivered, so one cut off halfway is dropped while those
        // before it stand.
        if (!bits.ok()) return bits.align();
        pen = edge.to;
        onEdge(edge);
    }
    return bits.align();
}

// Collects a layer's edges per style: fill1 edges as they run, fill0 edges reversed, so every
// outline has its fill on the right.
class LayerBuilder {
public:
    explicit LayerBuilder(Styles styles) : styles_(std::move(styles)) {}

    // One edge can land in three paths: both of its fills and its line. Index 0 and indexes beyond
    // the arrays fail the range tests, which also keeps the lookups in finish() within bounds.
    void add(const Edge& e) {
        if (e.fill1 >= 1 && e.fill1 <= styles_.fills.size()) appendEdge(fills_[e.fill1], e.from, e.control, e.to, e.curved);
        if (e.fill0 >= 1 && e.fill0 <= styles_.fills.size()) appendEdge(fills_[e.fill0], e.to, e.control, e.from, e.curved);
        if (e.line >= 1 && e.line <= styles_.lines.size()) appendEdge(lines_[e.line], e.from, e.control, e.to, e.curved);
    }

    // Moves the paths out, so the builder must be replaced before it collects again. Styles that
    // no edge used produce no entry.
    ShapeLayer finish() {
        ShapeLayer layer;
        for (auto& [index, path] : fills_) layer.fills.push_back({styles_.fills[index - 1], std::move(path)});
        for (auto& [index, path] : lines_) layer.lines.push_back({styles_.lines[index - 1], std::move(path)});
        return layer;
    }

private:
    Styles styles_;
    std::map<std::uint32_t, raster::Path> fills_;  // by style index: drawn in style order
    std::map<std::uint32_t, raster::Path> lines_;
};

}  // namespace

Shape parseShape(std::uint16_t code, std::span<const std::uint8_t> body) {
    // Any code other than the first three is parsed as version 4.
    const int version = code == tag::DefineShape ? 1 : code == tag::DefineShape2 ? 2 : code == tag::DefineShape3 ? 3 : 4;
    Shape shape;
    ByteReader in(body);
    in.u16();
    shape.bounds = readRect(in);
    if (version == 4) {
        // Version 4 has a second rectangle before its flags; it is read only to get past it.
        readRect(in);
        const std::uint8_t flags = in.u8();
        if (flags & 0x04) shape.rule = raster::FillRule::NonZero;
    }
    Styles styles = readStyles(in, version);
    const std::uint8_t bitCounts = in.u8();
    // If the styles break off, the shape keeps its bounds but gets no layers.
    if (!in.ok()) return shape;

    LayerBuilder layer(std::move(styles));
    readRecords(
        body, in.position(), bitCounts >> 4, bitCounts & 0x0F, version >= 2, [&](const Edge& e) { layer.add(e); },
        [&](ByteReader& styleReader) {
            // New styles end the layer so far: it is drawn below what follows.
            Styles next = readStyles(styleReader, version);
            // The new index widths sit right after the new arrays and must be read before
            // readRecords resumes in bits.
            const std::uint8_t counts = styleReader.u8();
            // The old layer is finished before its builder is overwritten, otherwise its edges
            // would be lost.
            shape.layers.push_back(layer.finish());
            layer = LayerBuilder(std::move(next));
            return std::pair<unsigned, unsigned>(counts >> 4, counts & 0x0F);
        });
    // The last layer has no following style record to close it, so it is added here, even when
    // empty.
    shape.layers.push_back(layer.finish());
    return shape;
}

std::vector<ShapeEdge> readShapeEdges(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t* endByte) {
    std::vector<ShapeEdge> edges;
    ByteReader in(bytes);
    in.seek(start);
    const std::uint8_t bitCounts = in.u8();
    if (!in.ok()) {
        // With no bit counts to read, the end of the data is reported, so endByte is set on every
        // path.
        if (endByte) *endByte = bytes.size();
        return edges;
    }
    // New styles are not allowed here, so the second callback is never called and exists only to
    // satisfy the template.
    const std::size_t end = readRecords(
        bytes, in.position(), bitCounts >> 4, bitCounts & 0x0F, false, [&](const Edge& e) { edges.push_back(e); },
        [](ByteReader&) { return std::pair<unsigned, unsigned>(0, 0); });
    if (endByte) *endByte = std::min(end, bytes.size());
    return edges;
}

ShapeLayer buildShapeLayer(std::span<const FillStyle> fills, std::span<const LineStyle> lines,
                           std::span<const ShapeEdge> edges) {
    // The builder owns its styles, so the spans are copied and need to live only for this call.
    Styles styles;
    styles.fills.assign(fills.begin(), fills.end());
    styles.lines.assign(lines.begin(), lines.end());
    LayerBuilder layer(std::move(styles));
    for (const ShapeEdge& e : edges) layer.add(e);
    return layer.finish();
}

raster::Path parseGlyph(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    const std::uint8_t bitCounts = in.u8();
    raster::Path path;
    if (!in.ok()) return path;
    // Records start at byte 1, right after the bit counts.
    readRecords(
        bytes, 1, bitCounts >> 4, bitCounts & 0x0F, false,
        [&](const Edge& e) {
            // There are no style arrays here, so indexes are compared with 1 directly. An edge
            // with that fill on both sides is added in both directions.
            if (e.fill1 == 1) appendEdge(path, e.from, e.control, e.to, e.curved);
            if (e.fill0 == 1) appendEdge(path, e.to, e.control, e.from, e.curved);
        },
        [](ByteReader&) { return std::pair<unsigned, unsigned>(0, 0); });
    return path;
}

}  // namespace player
