/*
 * Builds movie files byte by byte, so that tests can feed a player exactly the input they need.
 * Small writers append little-endian integers, strings and bit-packed fields to a byte vector; the
 * body functions combine them into the payload of one tag, without its code or length. TagList
 * adds that header and counts frames, and MovieWriter::finish puts the file header in front of the
 * collected tags. Shapes are first recorded as a list of edges and style changes, then encoded in
 * one pass, because bit widths depend on how many styles there are. Styles have to be added and
 * chosen before the edges that use them.
 */
#include "tests/player/movie_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <stdexcept>
#include <tuple>

#include <jpeglib.h>

namespace movie_writer {

void putU8(Bytes& out, std::uint8_t v) { out.push_back(v); }
// Shifting instead of copying memory keeps the low byte first on any host: 0x0102 is written as 02
// 01.
void putU16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void putU32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
// No length is stored, so the closing zero is the one sign of the end; a NUL inside the text would
// end it early for a reader.
void putString(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
// Red comes first and the top byte is dropped: 0xFF112233 gives 11 22 33, the reverse of the order
// putU32 would use.
void putRgb(Bytes& out, std::uint32_t argb) {
    out.push_back(static_cast<std::uint8_t>(argb >> 16));
    out.push_back(static_cast<std::uint8_t>(argb >> 8));
    out.push_back(static_cast<std::uint8_t>(argb));
}
// Alpha goes last here although it is the top byte of the argument.
void putRgba(Bytes& out, std::uint32_t argb) {
    putRgb(out, argb);
    out.push_back(static_cast<std::uint8_t>(argb >> 24));
}

// Bits go in from the most significant down. used_ is the number of bits taken in the last byte,
// and 0 means a new byte must be started. From empty, ub(5, 3) writes 00011, leaving the byte 0x18
// and used_ at 5. Bits of the value above the given width are ignored, and the width may be at
// most 32.
void BitWriter::ub(unsigned bits, std::uint32_t value) {
    for (unsigned i = bits; i-- > 0;) {
        if (used_ == 0) bytes_.push_back(0);
        if ((value >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> used_);
        used_ = (used_ + 1) % 8;
    }
}
// The cast keeps two's complement, so the low bits carry the sign as long as the width is at least
// signedBits(value): -3 in three bits is 101.
void BitWriter::sb(unsigned bits, std::int32_t value) { ub(bits, static_cast<std::uint32_t>(value)); }
void BitWriter::fb(unsigned bits, double value) { sb(bits, static_cast<std::int32_t>(std::lround(value * 65536.0))); }
// New bytes start as zero, so the unused bits of the last one are already padding. Clearing the
// state lets one writer go on after whole bytes have been put in between, as writeRecords does.
void BitWriter::flushTo(Bytes& out) {
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    bytes_.clear();
    used_ = 0;
}

// Smallest two's complement width, sign bit included: 0 and -1 need 1 bit, 1 needs 2, 100 needs 8
// and 128 needs 9. The 64-bit arithmetic leaves room for the limits of any 32-bit value.
unsigned signedBits(std::int64_t value) {
    unsigned bits = 1;
    while (value < -(std::int64_t{1} << (bits - 1)) || value >= (std::int64_t{1} << (bits - 1))) ++bits;
    return bits;
}

namespace {
// Zero needs no bits at all, so an empty style list gives indexes of width 0. Five needs 3. The
// limit of 32 also prevents a shift by the full width of the type, which is undefined.
unsigned unsignedBits(std::uint32_t value) {
    unsigned bits = 0;
    while (bits < 32 && (value >> bits) != 0) ++bits;
    return bits;
}
// 16.16 fixed point with the rounding of BitWriter::fb. Having the integer first lets putMatrix
// measure its width before writing it.
std::int32_t fixed(double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); }
}  // namespace

void putRect(Bytes& out, const Rect& r) {
    // One width serves all four numbers and is itself stored in five bits, so it can be 31 at
    // most. A rectangle of 0 to 2000 both ways needs 12 bits a number: 5 + 48 = 53 bits, padded to
    // 7 bytes.
    const unsigned n = std::max({signedBits(r.xMin), signedBits(r.xMax), signedBits(r.yMin), signedBits(r.yMax)});
    BitWriter bits;
    bits.ub(5, n);
    bits.sb(n, r.xMin);
    bits.sb(n, r.xMax);
    bits.sb(n, r.yMin);
    bits.sb(n, r.yMax);
    bits.flushTo(out);
}

void putMatrix(Bytes& out, const Matrix& m) {
    BitWriter bits;
    // A reader takes a scale that is left out as 1 and a rotation that is left out as 0, so these
    // parts are written just when they differ. An identity matrix shrinks to seven zero bits, one
    // byte.
    const bool hasScale = m.scaleX != 1 || m.scaleY != 1;
    bits.ub(1, hasScale);
    if (hasScale) {
        const unsigned n = std::max(signedBits(fixed(m.scaleX)), signedBits(fixed(m.scaleY)));
        bits.ub(5, n);
        bits.sb(n, fixed(m.scaleX));
        bits.sb(n, fixed(m.scaleY));
    }
    const bool hasRotate = m.rotate0 != 0 || m.rotate1 != 0;
    bits.ub(1, hasRotate);
    if (hasRotate) {
        const unsigned n = std::max(signedBits(fixed(m.rotate0)), signedBits(fixed(m.rotate1)));
        bits.ub(5, n);
        bits.sb(n, fixed(m.rotate0));
        bits.sb(n, fixed(m.rotate1));
    }
    // The translation has no presence flag, but its width may be 0, which then stands for no
    // movement. signedBits would return 1 for zero, hence the separate case.
    const unsigned n = (m.tx == 0 && m.ty == 0) ? 0 : std::max(signedBits(m.tx), signedBits(m.ty));
    bits.ub(5, n);
    bits.sb(n, m.tx);
    bits.sb(n, m.ty);
    bits.flushTo(out);
}

void putColorTransform(Bytes& out, const ColorTransform& t, bool withAlpha) {
    // Without withAlpha the alpha terms neither set a flag nor get written; the caller picks the
    // form its tag expects.
    const bool hasMult = t.multR != 256 || t.multG != 256 || t.multB != 256 || (withAlpha && t.multA != 256);
    const bool hasAdd = t.addR != 0 || t.addG != 0 || t.addB != 0 || (withAlpha && t.addA != 0);
    std::vector<std::int32_t> values;
    if (hasMult) values.insert(values.end(), {t.multR, t.multG, t.multB});
    if (hasMult && withAlpha) values.push_back(t.multA);
    if (hasAdd) values.insert(values.end(), {t.addR, t.addG, t.addB});
    if (hasAdd && withAlpha) values.push_back(t.addA);
    // The width field has four bits, so values must fit in 15; the neutral 256 takes 10. With
    // nothing to write the width stays 1 and the whole transform is the byte 0x04.
    unsigned n = 1;
    for (auto v : values) n = std::max(n, signedBits(v));
    BitWriter bits;
    // The flag for the added terms comes first, while in the data the multipliers precede them.
    // The two orders are part of the format.
    bits.ub(1, hasAdd);
    bits.ub(1, hasMult);
    bits.ub(4, n);
    for (auto v : values) bits.sb(n, v);
    bits.flushTo(out);
}

// ---- shapes ----

FillStyle FillStyle::solid(std::uint32_t argb) {
    FillStyle f;
    f.argb = argb;
    return f;
}
FillStyle FillStyle::linear(const Matrix& m, std::vector<GradientStop> stops) {
    FillStyle f;
    f.type = 0x10;
    f.matrix = m;
    f.stops = std::move(stops);
    return f;
}
FillStyle FillStyle::radial(const Matrix& m, std::vector<GradientStop> stops) {
    // Linear and radial gradients carry the same fields, so the type byte alone has to change.
    FillStyle f = linear(m, std::move(stops));
    f.type = 0x12;
    return f;
}
FillStyle FillStyle::focalRadial(const Matrix& m, std::vector<GradientStop> stops, double focal) {
    FillStyle f = linear(m, std::move(stops));
    f.type = 0x13;
    f.focal = focal;
    return f;
}
FillStyle FillStyle::bitmap(std::uint16_t id, const Matrix& m, bool repeat, bool smooth) {
    FillStyle f;
    // Both low bits are negative: bit 0 turns repeating off and bit 1 turns smoothing off. A
    // repeating smooth fill is 0x40, one with neither is 0x43.
    f.type = static_cast<std::uint8_t>(0x40 | (repeat ? 0 : 1) | (smooth ? 0 : 2));
    f.bitmapId = id;
    f.matrix = m;
    return f;
}

namespace {

// Alpha exists from shape version 3 on. For lower versions it is dropped, so a translucent colour
// comes out opaque.
void putColor(Bytes& out, std::uint32_t argb, int version) {
    if (version >= 3) {
        putRgba(out, argb);
    } else {
        putRgb(out, argb);
    }
}

// The type decides which fields follow, and a type that is neither solid nor one of the three
// gradients is written as a bitmap fill.
void putFillStyle(Bytes& out, const FillStyle& f, int version) {
    putU8(out, f.type);
    if (f.type == 0x00) {
        putColor(out, f.argb, version);
    } else if (f.type == 0x10 || f.type == 0x12 || f.type == 0x13) {
        putMatrix(out, f.matrix);
        // Spread takes the top two bits, interpolation the next two and the stop count the low
        // four, which limits a gradient to 15 stops. The loop below writes the whole list, so the
        // list must keep to that limit for count and data to agree.
        putU8(out, static_cast<std::uint8_t>((f.spread << 6) | (f.interpolation << 4) | (f.stops.size() & 0x0F)));
        for (const auto& stop : f.stops) {
            putU8(out, stop.ratio);
            putColor(out, stop.argb, version);
        }
        // Signed 8.8 fixed point, cast through a signed type to keep negatives: -0.5 becomes -128,
        // stored as 0xFF80.
        if (f.type == 0x13) putU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(f.focal * 256))));
    } else {
        putU16(out, f.bitmapId);
        putMatrix(out, f.matrix);
    }
}

void putCount(Bytes& out, std::size_t count, int version) {
    // 0xFF is an escape for a 16-bit count, so 255 itself needs the long form: 254 is FE, 255 is
    // FF FF 00.
    if (count >= 0xFF && version >= 2) {
        putU8(out, 0xFF);
        putU16(out, static_cast<std::uint16_t>(count));
    } else {
        putU8(out, static_cast<std::uint8_t>(count));
    }
}

}  // namespace

// The result counts from one, because index 0 means no style. It belongs to the latest layer and
// starts again at 1 after newStyles.
std::uint32_t ShapeBuilder::addFill(const FillStyle& fill) {
    layers_.back().fills.push_back(fill);
    return static_cast<std::uint32_t>(layers_.back().fills.size());
}
std::uint32_t ShapeBuilder::addLine(const LineStyle& line) {
    layers_.back().lines.push_back(line);
    return static_cast<std::uint32_t>(layers_.back().lines.size());
}
// Opens an empty layer that later addFill and addLine calls fill. Indexes obtained before this
// call don't apply to the edges after it.
void ShapeBuilder::newStyles() {
    layers_.emplace_back();
    Record r{Record::Kind::Style};
    r.styles = true;
    // An index stays valid when layers_ grows, and styles added to the layer later are still found
    // when the records are written.
    r.layer = layers_.size() - 1;
    records_.push_back(r);
}
// Gathers neighbouring changes in one record, so setFill1 followed by moveTo costs one. A record
// that brings new styles is not reused: writeRecords puts its indexes ahead of the new lists and
// in the old widths, so choices from the new lists need a record of their own. The reference is
// good until records_ grows.
ShapeBuilder::Record& ShapeBuilder::styleRecord() {
    if (records_.empty() || records_.back().kind != Record::Kind::Style || records_.back().styles) {
        records_.push_back(Record{Record::Kind::Style});
    }
    return records_.back();
}
// Moves keep absolute positions, whereas edges are stored relative to the pen. A second move
// before any edge replaces the first.
void ShapeBuilder::moveTo(std::int32_t x, std::int32_t y) {
    Record& r = styleRecord();
    r.move = true;
    r.x = x;
    r.y = y;
    penX_ = x;
    penY_ = y;
}
void ShapeBuilder::setFill0(std::uint32_t index) {
    Record& r = styleRecord();
    // The flag is separate from the index because 0 is a real choice: it switches the fill off.
    r.f0 = true;
    r.fill0 = index;
}
void ShapeBuilder::setFill1(std::uint32_t index) {
    Record& r = styleRecord();
    r.f1 = true;
    r.fill1 = index;
}
void ShapeBuilder::setLine(std::uint32_t index) {
    Record& r = styleRecord();
    r.ln = true;
    r.line = index;
}
void ShapeBuilder::lineTo(std::int32_t x, std::int32_t y) {
    Record r{Record::Kind::Line};
    // The distance is taken from the old pen position, so the pen may move only afterwards.
    r.x = x - penX_;
    r.y = y - penY_;
    records_.push_back(r);
    penX_ = x;
    penY_ = y;
}
void ShapeBuilder::curveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y) {
    Record r{Record::Kind::Curve};
    // The control point is relative to the pen, but the end point is relative to the control
    // point. From (0, 0), curveTo(50, 100, 100, 0) stores (50, 100) and (50, -100).
    r.cx = cx - penX_;
    r.cy = cy - penY_;
    r.x = x - cx;
    r.y = y - cy;
    records_.push_back(r);
    penX_ = x;
    penY_ = y;
}

// With y pointing down this runs clockwise, which puts the inside on the right of each edge: fill
// 1 paints it.
void ShapeBuilder::rectangle(const Rect& r) {
    moveTo(r.xMin, r.yMin);
    lineTo(r.xMax, r.yMin);
    lineTo(r.xMax, r.yMax);
    lineTo(r.xMin, r.yMax);
    lineTo(r.xMin, r.yMin);
}

void ShapeBuilder::ellipse(std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry) {
    // Eight quadratic arcs; the control point sits on the tangents' crossing.
    constexpr double PI = 3.14159265358979323846;
    // Each arc spans 45 degrees, and the tangents at its ends meet on the middle angle at 1 /
    // cos(22.5°), about 1.082 radii. For radii of 1000 the first control point is (1000, 414) from
    // the centre.
    const double k = 1.0 / std::cos(PI / 8);
    moveTo(cx + rx, cy);
    // The last step ends at a full turn, which rounds back to the starting point and closes the
    // outline. The angle grows clockwise on the screen, so fill 1 lies inside as in rectangle.
    for (int i = 1; i <= 8; ++i) {
        const double mid = (i - 0.5) * PI / 4, end = i * PI / 4;
        curveTo(cx + static_cast<std::int32_t>(std::lround(rx * k * std::cos(mid))),
                cy + static_cast<std::int32_t>(std::lround(ry * k * std::sin(mid))),
                cx + static_cast<std::int32_t>(std::lround(rx * std::cos(end))),
                cy + static_cast<std::int32_t>(std::lround(ry * std::sin(end))));
    }
}

void ShapeBuilder::polygon(const std::vector<std::pair<std::int32_t, std::int32_t>>& points) {
    if (points.empty()) return;
    moveTo(points[0].first, points[0].second);
    for (std::size_t i = 1; i < points.size(); ++i) lineTo(points[i].first, points[i].second);
    // The outline is closed here, so the list should not repeat its first point. The order of the
    // points decides which side fill 1 is on.
    lineTo(points[0].first, points[0].second);
}

void ShapeBuilder::writeStyles(Bytes& out, const Layer& layer, int version) {
    putCount(out, layer.fills.size(), version);
    for (const auto& f : layer.fills) putFillStyle(out, f, version);
    putCount(out, layer.lines.size(), version);
    for (const auto& l : layer.lines) {
        putU16(out, l.width);
        // Before version 4 a line is just a width and a colour; the caps, joins and fills below
        // are left out.
        if (version < 4) {
            putColor(out, l.argb, version);
            continue;
        }
        // These bits tell a reader what follows: a join of 2 announces a miter limit, and hasFill
        // a full fill style in place of the colour. They must match the conditions below.
        putU8(out, static_cast<std::uint8_t>((l.startCap << 6) | (l.join << 4) | (l.hasFill << 3) | (l.noHScale << 2) |
                                             (l.noVScale << 1)));
        putU8(out, static_cast<std::uint8_t>(l.endCap & 3));
        // Unsigned 8.8 fixed point: a limit of 3 is stored as 0x0300.
        if (l.join == 2) putU16(out, static_cast<std::uint16_t>(std::lround(l.miterLimit * 256)));
        if (l.hasFill) {
            putFillStyle(out, l.fill, version);
        } else {
            putRgba(out, l.argb);
        }
    }
}

// Encodes the recorded list from the index widths on. The first layer's style lists are not
// written here, so a caller whose format has them must put them in front; lists of later layers
// are written where they occur.
void ShapeBuilder::writeRecords(Bytes& out, int version, bool glyph) const {
    auto bitsOf = [&](const Layer& layer) {
        // Glyphs have no style lists to count, so the widths are fixed: one bit, enough for fill 0
        // or 1, and none for lines.
        if (glyph) return std::make_pair(1u, 0u);
        return std::make_pair(unsignedBits(static_cast<std::uint32_t>(layer.fills.size())),
                              unsignedBits(static_cast<std::uint32_t>(layer.lines.size())));
    };
    auto [fillBits, lineBits] = bitsOf(layers_[0]);
    // Four bits for each width: two fills and one line give 0x21.
    putU8(out, static_cast<std::uint8_t>((fillBits << 4) | lineBits));
    BitWriter bits;
    for (const Record& r : records_) {
        if (r.kind == Record::Kind::Style) {
            // A leading 0 marks a style change. The callers of styleRecord and newStyles set at
            // least one flag, which matters because six zero bits mean the end of the shape. The
            // fields follow in another order than the flags: move, fill 0, fill 1, line, new
            // styles.
            bits.ub(1, 0);
            bits.ub(1, r.styles);
            bits.ub(1, r.ln);
            bits.ub(1, r.f1);
            bits.ub(1, r.f0);
            bits.ub(1, r.move);
            if (r.move) {
                const unsigned n = std::max(signedBits(r.x), signedBits(r.y));
                bits.ub(5, n);
                bits.sb(n, r.x);
                bits.sb(n, r.y);
            }
            if (r.f0) bits.ub(fillBits, r.fill0);
            if (r.f1) bits.ub(fillBits, r.fill1);
            if (r.ln) bits.ub(lineBits, r.line);
            // Style lists start on a whole byte, so the bits so far are padded out first. The
            // indexes just written used the old widths; the new ones apply from the next record
            // on.
            if (r.styles) {
                bits.flushTo(out);
                writeStyles(out, layers_[r.layer], version);
                std::tie(fillBits, lineBits) = bitsOf(layers_[r.layer]);
                putU8(out, static_cast<std::uint8_t>((fillBits << 4) | lineBits));
            }
        } else if (r.kind == Record::Kind::Line) {
            // The field holds the width less two, hence the minimum of 2. A line of (100, 0) needs
            // 8 bits and stores 6.
            const unsigned n = std::max({signedBits(r.x), signedBits(r.y), 2u});
            bits.ub(1, 1);
            bits.ub(1, 1);
            bits.ub(4, n - 2);
            // A slanted line gives both distances; a horizontal or vertical one gives a direction
            // bit and one distance. A line of no length goes out as vertical with distance 0.
            if (r.x != 0 && r.y != 0) {
                bits.ub(1, 1);
                bits.sb(n, r.x);
                bits.sb(n, r.y);
            } else {
                bits.ub(1, 0);
                bits.ub(1, r.x == 0);
                bits.sb(n, r.x == 0 ? r.y : r.x);
            }
        } else {
            // All four distances share one width. The curve (50, 100), (50, -100) takes 8 bits
            // each, 38 with its header.
            const unsigned n = std::max({signedBits(r.cx), signedBits(r.cy), signedBits(r.x), signedBits(r.y), 2u});
            bits.ub(1, 1);
            bits.ub(1, 0);
            bits.ub(4, n - 2);
            bits.sb(n, r.cx);
            bits.sb(n, r.cy);
            bits.sb(n, r.x);
            bits.sb(n, r.y);
        }
    }
    bits.ub(6, 0);  // end of shape
    bits.flushTo(out);
}

// The bounds are written as given and not worked out from the edges, so they have to fit what was
// drawn.
Bytes ShapeBuilder::shapeBody(std::uint16_t id, const Rect& bounds, int version, bool nonZero) const {
    Bytes out;
    putU16(out, id);
    putRect(out, bounds);
    // Version 4 adds a second rectangle, for the edges without their strokes, and a flags byte in
    // which 0x04 selects the non-zero winding rule.
    if (version == 4) {
        putRect(out, bounds);
        putU8(out, nonZero ? 0x04 : 0x00);
    }
    writeStyles(out, layers_[0], version);
    writeRecords(out, version, false);
    return out;
}

Bytes ShapeBuilder::glyphShape() const {
    Bytes out;
    // The version has no effect on a glyph without newStyles calls, since it governs style lists
    // alone.
    writeRecords(out, 1, true);
    return out;
}

Bytes ShapeBuilder::shape() const {
    Bytes out;
    // The first layer's counts still set the index widths although its lists are left out. Bytes
    // placed around this result must therefore supply lists that match. Version 3 gives any later
    // lists colours with alpha.
    writeRecords(out, 3, false);
    return out;
}

Bytes rectangleShape(std::uint16_t id, const Rect& r, std::uint32_t fillArgb, int version, const LineStyle* line) {
    ShapeBuilder shape;
    const auto fill = shape.addFill(FillStyle::solid(fillArgb));
    shape.setFill1(fill);
    // A null line means no outline. Both styles are chosen before the edges, since a choice
    // affects what is drawn after it, and they share a record with the rectangle's opening move.
    if (line) shape.setLine(shape.addLine(*line));
    shape.rectangle(r);
    return shape.shapeBody(id, r, version);
}

Bytes ellipseShape(std::uint16_t id, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                   std::uint32_t fillArgb, int version) {
    ShapeBuilder shape;
    shape.setFill1(shape.addFill(FillStyle::solid(fillArgb)));
    shape.ellipse(cx, cy, rx, ry);
    return shape.shapeBody(id, {cx - rx, cx + rx, cy - ry, cy + ry}, version);
}

Bytes bitmapShape(std::uint16_t id, std::uint16_t bitmapId, const Rect& r, bool repeat, bool smooth) {
    ShapeBuilder shape;
    // Bitmap fills are measured in pixels and shapes in twentieths of one, so a scale of 20 shows
    // the image at its natural size. A rectangle 320 units wide covers 16 bitmap pixels, counted
    // from its top left corner.
    shape.setFill1(shape.addFill(FillStyle::bitmap(bitmapId, Matrix::scale(20, 20, r.xMin, r.yMin), repeat, smooth)));
    shape.rectangle(r);
    return shape.shapeBody(id, r, 3);
}

// ---- bitmaps ----

namespace {
Bytes deflate(const Bytes& data) {
    // compressBound gives room for the worst case; compress then sets size to the bytes used, and
    // the buffer is cut to that.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes packed(size);
    if (compress(packed.data(), &size, data.data(), static_cast<uLong>(data.size())) != Z_OK) {
        throw std::runtime_error("zlib compress failed");
    }
    packed.resize(size);
    return packed;
}
}  // namespace

// Writes four bytes a pixel, alpha first, so rows need no padding. argb is taken row by row and
// should hold width * height entries, as its length is not compared with the size written.
Bytes losslessBody(std::uint16_t id, int width, int height, const std::vector<std::uint32_t>& argb, bool withAlpha) {
    Bytes out;
    putU16(out, id);
    putU8(out, 5);
    putU16(out, static_cast<std::uint16_t>(width));
    putU16(out, static_cast<std::uint16_t>(height));
    Bytes raw;
    for (std::uint32_t p : argb) {
        // Adding 127 before dividing by 255 rounds to the nearest level: colour 100 at alpha 128
        // gives 12927 / 255 = 50.
        const std::uint32_t a = withAlpha ? p >> 24 : 255;
        raw.push_back(static_cast<std::uint8_t>(withAlpha ? a : 0xFF));
        for (int shift : {16, 8, 0}) {
            const std::uint32_t c = (p >> shift) & 0xFF;
            // Lossless2 stores colour premultiplied by alpha.
            raw.push_back(static_cast<std::uint8_t>(withAlpha ? (c * a + 127) / 255 : c));
        }
    }
    const Bytes packed = deflate(raw);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

Bytes losslessPaletteBody(std::uint16_t id, int width, int height, const std::vector<std::uint32_t>& palette,
                          const std::vector<std::uint8_t>& indexes, bool withAlpha) {
    Bytes out;
    putU16(out, id);
    putU8(out, 3);
    putU16(out, static_cast<std::uint16_t>(width));
    putU16(out, static_cast<std::uint16_t>(height));
    // The count is stored less one, so 256 colours fit in a byte and the palette must have at
    // least one entry.
    putU8(out, static_cast<std::uint8_t>(palette.size() - 1));
    Bytes raw;
    for (std::uint32_t p : palette) {
        putRgb(raw, p);
        // In the palette alpha follows the colour, unlike the pixels of losslessBody, where it
        // leads.
        if (withAlpha) raw.push_back(static_cast<std::uint8_t>(p >> 24));
    }
    // Each row is padded with zeros to a multiple of four bytes: a width of 5 takes 8.
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
    for (int y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < stride; ++x) {
            raw.push_back(x < static_cast<std::size_t>(width) ? indexes[static_cast<std::size_t>(y) * width + x] : 0);
        }
    }
    const Bytes packed = deflate(raw);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

namespace {

// Compresses with libjpeg into memory. tablesOnly writes SOI, tables, EOI; abbreviated writes the
// image without its tables.
Bytes runJpeg(int width, int height, const std::vector<std::uint32_t>& argb, int quality, bool tablesOnly,
              bool abbreviated) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // libjpeg's standard handler ends the process on a fatal error, which is why no call below has
    // its result tested.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // Given a null buffer, libjpeg allocates one and replaces it as the data grows. Pointer and
    // size are final once the stream has been finished, and the memory then belongs to this
    // function.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality has to come
    // after them, since they would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (tablesOnly) {
        jpeg_write_tables(&info);
    } else {
        if (abbreviated) jpeg_suppress_tables(&info, TRUE);
        // Passing TRUE here would mark the tables for writing again and undo the suppression, so
        // an abbreviated stream passes FALSE.
        jpeg_start_compress(&info, abbreviated ? FALSE : TRUE);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
        // jpeg_write_scanlines advances next_scanline, which both selects the row to convert and
        // ends the loop.
        while (info.next_scanline < info.image_height) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = argb[static_cast<std::size_t>(info.next_scanline) * width + x];
                row[x * 3] = static_cast<std::uint8_t>(p >> 16);
                row[x * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
                row[x * 3 + 2] = static_cast<std::uint8_t>(p);
            }
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
    }
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}

}  // namespace

Bytes encodeJpeg(int width, int height, const std::vector<std::uint32_t>& argb, int quality) {
    return runJpeg(width, height, argb, quality, false, false);
}

std::pair<Bytes, Bytes> encodeJpegWithSharedTables(int width, int height, const std::vector<std::uint32_t>& argb,
                                                   int quality) {
    // The stream of tables comes first, the image second. Both runs use the same quality, without
    // which the tables would not fit the image data.
    return {runJpeg(width, height, argb, quality, true, false), runJpeg(width, height, argb, quality, false, true)};
}

Bytes jpeg2Body(std::uint16_t id, const Bytes& imageData) {
    Bytes out;
    putU16(out, id);
    // The data runs to the end of the tag with no length of its own, so tests can pass streams
    // with extra headers or joined parts unchanged.
    out.insert(out.end(), imageData.begin(), imageData.end());
    return out;
}

Bytes jpeg3Body(std::uint16_t id, const Bytes& jpeg, const std::vector<std::uint8_t>& alpha) {
    Bytes out;
    putU16(out, id);
    // This length is how a reader finds the compressed alpha behind the JPEG data. Alpha is one
    // byte a pixel, row by row.
    putU32(out, static_cast<std::uint32_t>(jpeg.size()));
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    const Bytes packed = deflate(Bytes(alpha.begin(), alpha.end()));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

Bytes defineBitsBody(std::uint16_t id, const Bytes& abbreviatedJpeg) { return jpeg2Body(id, abbreviatedJpeg); }

// ---- fonts and text ----

Bytes blockyFont() {
    Glyph a;
    a.code = 'A';
    a.advance = 600;
    // Glyphs have no style list, so index 1 needs no addFill. The box rises from the baseline at y
    // = 0 to -800, as up is negative.
    a.outline.setFill1(1);
    a.outline.rectangle({0, 512, -800, 0});
    return font2Body(1, "Blocky", {a});
}

Bytes font2Body(std::uint16_t id, const std::string& name, const std::vector<Glyph>& glyphs, bool bold, bool italic,
                bool version3) {
    std::vector<Bytes> shapes;
    for (const auto& g : glyphs) shapes.push_back(g.outline.glyphShape());
    std::size_t total = 0;
    for (const auto& s : shapes) total += s.size();
    // The largest offset is that of the code table, just behind the glyph shapes. It is worked out
    // for two-byte entries, and if it passes 0xFFFF the whole table switches to four bytes.
    const bool wideOffsets = (glyphs.size() + 1) * 2 + total > 0xFFFF;
    const bool layout = !glyphs.empty();
    Bytes out;
    putU16(out, id);
    putU8(out, static_cast<std::uint8_t>((layout ? 0x80 : 0) | (wideOffsets ? 0x08 : 0) | 0x04 | (italic ? 0x02 : 0) |
                                         (bold ? 0x01 : 0)));
    putU8(out, 0);
    putU8(out, static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    putU16(out, static_cast<std::uint16_t>(glyphs.size()));
    const std::size_t entry = wideOffsets ? 4 : 2;
    // Offsets count from the start of the offset table, so the first glyph begins right behind it.
    // One glyph with narrow entries starts at 2 * 2 = 4.
    std::size_t offset = (glyphs.size() + 1) * entry;
    auto putOffset = [&](std::size_t v) {
        if (wideOffsets) {
            putU32(out, static_cast<std::uint32_t>(v));
        } else {
            putU16(out, static_cast<std::uint16_t>(v));
        }
    };
    if (!glyphs.empty()) {
        for (const auto& s : shapes) {
            putOffset(offset);
            offset += s.size();
        }
        putOffset(offset);  // code table
        for (const auto& s : shapes) out.insert(out.end(), s.begin(), s.end());
        for (const auto& g : glyphs) putU16(out, g.code);
    }
    if (layout) {
        // Version 3 fonts use units twenty times finer. Ascent and descent are eight and two
        // tenths of the em, 819 and 204 for 1024, and the leading is 0.
        const int em = version3 ? 20480 : 1024;
        putU16(out, static_cast<std::uint16_t>(em * 8 / 10));
        putU16(out, static_cast<std::uint16_t>(em * 2 / 10));
        putU16(out, 0);
        for (const auto& g : glyphs) putU16(out, static_cast<std::uint16_t>(g.advance));
        for (std::size_t i = 0; i < glyphs.size(); ++i) putRect(out, {});
        putU16(out, 0);  // no kerning
    }
    return out;
}

Bytes font1Body(std::uint16_t id, const std::vector<Glyph>& glyphs) {
    std::vector<Bytes> shapes;
    for (const auto& g : glyphs) shapes.push_back(g.outline.glyphShape());
    Bytes out;
    putU16(out, id);
    // This format stores no glyph count: a reader halves the first offset to get it. Three glyphs
    // start at 6.
    std::size_t offset = glyphs.size() * 2;
    for (const auto& s : shapes) {
        putU16(out, static_cast<std::uint16_t>(offset));
        offset += s.size();
    }
    for (const auto& s : shapes) out.insert(out.end(), s.begin(), s.end());
    return out;
}

Bytes fontInfoBody(std::uint16_t id, const std::string& name, const std::vector<Glyph>& glyphs) {
    Bytes out;
    putU16(out, id);
    putU8(out, static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    putU8(out, 0x01);  // wide codes
    // Codes are matched to glyphs by position, so the list must be in the order given to
    // font1Body.
    for (const auto& g : glyphs) putU16(out, g.code);
    return out;
}

Bytes textBody(std::uint16_t id, const Rect& bounds, const Matrix& m, const std::vector<TextRecord>& records,
               bool withAlpha) {
    // The widths are stated once for the whole body, so they are found over all records before
    // anything is written.
    unsigned glyphBits = 1, advanceBits = 1;
    for (const auto& r : records) {
        for (const auto& [index, advance] : r.glyphs) {
            glyphBits = std::max(glyphBits, unsignedBits(index));
            advanceBits = std::max(advanceBits, signedBits(advance));
        }
    }
    Bytes out;
    putU16(out, id);
    putRect(out, bounds);
    putMatrix(out, m);
    putU8(out, static_cast<std::uint8_t>(glyphBits));
    putU8(out, static_cast<std::uint8_t>(advanceBits));
    for (const auto& r : records) {
        // Font, colour and both offsets are flagged in each record, so none of them depends on
        // what an earlier record set. The top bit tells a record from the zero byte that ends the
        // list.
        putU8(out, 0x80 | 0x08 | 0x04 | 0x02 | 0x01);
        putU16(out, r.fontId);
        if (withAlpha) {
            putRgba(out, r.argb);
        } else {
            putRgb(out, r.argb);
        }
        putU16(out, static_cast<std::uint16_t>(r.x));
        putU16(out, static_cast<std::uint16_t>(r.y));
        putU16(out, r.height);
        putU8(out, static_cast<std::uint8_t>(r.glyphs.size()));
        BitWriter bits;
        for (const auto& [index, advance] : r.glyphs) {
            bits.ub(glyphBits, index);
            bits.sb(advanceBits, advance);
        }
        // The next record starts on a whole byte, so the glyph entries are padded here.
        bits.flushTo(out);
    }
    putU8(out, 0);
    return out;
}

Bytes editTextBody(std::uint16_t id, const EditText& f) {
    Bytes out;
    putU16(out, id);
    putRect(out, f.bounds);
    // The flags announce the optional fields below and have to use the same conditions, or a
    // reader would lose its place. A font id of 0 means no font, and the colour is always present.
    putU8(out, static_cast<std::uint8_t>((f.text.empty() ? 0 : 0x80) | (f.wordWrap ? 0x40 : 0) | (f.multiline ? 0x20 : 0) |
                                         (f.readOnly ? 0x08 : 0) | 0x04 | (f.fontId ? 0x01 : 0)));
    putU8(out, static_cast<std::uint8_t>((f.layout ? 0x20 : 0) | (f.border ? 0x08 : 0) | (f.html ? 0x02 : 0) |
                                         (f.useOutlines ? 0x01 : 0)));
    if (f.fontId) {
        putU16(out, f.fontId);
        putU16(out, f.fontHeight);
    }
    putRgba(out, f.argb);
    if (f.layout) {
        putU8(out, f.align);
        putU16(out, f.leftMargin);
        putU16(out, f.rightMargin);
        putU16(out, f.indent);
        putU16(out, static_cast<std::uint16_t>(f.leading));
    }
    // The variable name is written even when empty, as it has no flag; the text is left out when
    // empty.
    putString(out, f.variable);
    if (!f.text.empty()) putString(out, f.text);
    return out;
}

// ---- display list, frames and actions ----

Bytes placeObjectBody(std::uint16_t id, std::uint16_t depth, const Matrix& m, const ColorTransform* cx) {
    Bytes out;
    putU16(out, id);
    putU16(out, depth);
    putMatrix(out, m);
    // No flag announces the transform: a reader sees it by the bytes left in the tag.
    if (cx) putColorTransform(out, *cx, false);
    return out;
}

namespace {
// The order is fixed, and each condition must stay the same as its bit in placeFlags. Id 0, clip
// depth 0 and an empty name count as absent.
void putPlaceFields(Bytes& out, const Place& p) {
    if (p.characterId) putU16(out, p.characterId);
    if (p.hasMatrix) putMatrix(out, p.matrix);
    if (p.hasColorTransform) putColorTransform(out, p.colorTransform, true);
    if (!p.name.empty()) putString(out, p.name);
    if (p.clipDepth) putU16(out, p.clipDepth);
}
// An id and a matrix alone give 0x06; a bare move gives 0x01.
std::uint8_t placeFlags(const Place& p) {
    return static_cast<std::uint8_t>((p.clipDepth ? 0x40 : 0) | (p.name.empty() ? 0 : 0x20) |
                                     (p.hasColorTransform ? 0x08 : 0) | (p.hasMatrix ? 0x04 : 0) |
                                     (p.characterId ? 0x02 : 0) | (p.move ? 0x01 : 0));
}
}  // namespace

Place Place::object(std::uint16_t depth, std::uint16_t id) {
    Place p;
    p.depth = depth;
    p.characterId = id;
    return p;
}

Place Place::object(std::uint16_t depth, std::uint16_t id, const Matrix& m) {
    Place p = object(depth, id);
    p.hasMatrix = true;
    p.matrix = m;
    return p;
}

Place Place::change(std::uint16_t depth) {
    Place p;
    p.depth = depth;
    // A move without an id alters the object already at the depth; adding an id replaces it.
    p.move = true;
    return p;
}

Bytes placeObject2Body(const Place& p) {
    Bytes out;
    putU8(out, placeFlags(p));
    putU16(out, p.depth);
    putPlaceFields(out, p);
    return out;
}

Bytes placeObject3Body(const Place& p) {
    Bytes out;
    putU8(out, placeFlags(p));
    // The second flags byte is zero, so the fields are those of placeObject2Body.
    putU8(out, 0);
    putU16(out, p.depth);
    putPlaceFields(out, p);
    return out;
}

Bytes placeWithClipActions(std::uint16_t depth, std::uint16_t id, const std::string& name,
                           const std::vector<ClipAction>& clipActions, const Matrix* matrix) {
    Place p = matrix ? Place::object(depth, id, *matrix) : Place::object(depth, id);
    p.name = name;
    Bytes out;
    // The 0x80 bit announces the clip actions, which placeFlags knows nothing about.
    putU8(out, static_cast<std::uint8_t>(0x80 | placeFlags(p)));
    putU16(out, depth);
    putPlaceFields(out, p);
    putU16(out, 0);
    std::uint32_t all = 0;
    // The list starts with the union of the events handled in it, ahead of the records themselves.
    for (const ClipAction& a : clipActions) all |= a.events;
    putU32(out, all);
    for (const ClipAction& a : clipActions) {
        const bool key = (a.events & 0x00020000u) != 0;  // KeyPress records carry their key
        putU32(out, a.events);
        // The length includes the key byte, so a reader that skips a record lands on the next one.
        putU32(out, static_cast<std::uint32_t>(a.actions.size() + (key ? 1 : 0)));
        if (key) putU8(out, a.keyCode);
        out.insert(out.end(), a.actions.begin(), a.actions.end());
    }
    // Zero event flags end the list, so a record's own events must not be zero.
    putU32(out, 0);
    return out;
}

Actions& Actions::raw(std::uint8_t code, const Bytes& payload) {
    bytes_.push_back(code);
    // Codes below 0x80 stand alone, with neither length nor payload; a payload passed with one is
    // not written.
    if (code >= 0x80) {
        putU16(bytes_, static_cast<std::uint16_t>(payload.size()));
        bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    }
    return *this;
}
Actions& Actions::nextFrame() { return raw(0x04); }
Actions& Actions::previousFrame() { return raw(0x05); }
Actions& Actions::play() { return raw(0x06); }
Actions& Actions::stop() { return raw(0x07); }
Actions& Actions::gotoFrame(std::uint16_t frame) {
    Bytes p;
    putU16(p, frame);
    // Frame 5 becomes 81 02 00 05 00: code, length, frame.
    return raw(0x81, p);
}
Actions& Actions::getUrl(const std::string& url, const std::string& target) {
    Bytes p;
    putString(p, url);
    putString(p, target);
    return raw(0x83, p);
}
Actions& Actions::waitForFrame(std::uint16_t frame, std::uint8_t skip) {
    Bytes p;
    putU16(p, frame);
    // The skip counts actions, not bytes.
    putU8(p, skip);
    return raw(0x8A, p);
}
Actions& Actions::setTarget(const std::string& target) {
    Bytes p;
    putString(p, target);
    return raw(0x8B, p);
}
Actions& Actions::goToLabel(const std::string& label) {
    Bytes p;
    putString(p, label);
    return raw(0x8C, p);
}
Bytes Actions::body() const {
    // The end mark goes on a copy, so more actions can be added after this call.
    Bytes out = bytes_;
    out.push_back(0);
    return out;
}

TagList& TagList::tag(std::uint16_t code, const Bytes& body, bool forceLong) {
    // Code and length share 16 bits, six of them for the length, and 0x3F there means that a
    // 32-bit length follows. Code 9 with 3 bytes gives 0x0243, while a body of 63 bytes already
    // needs the long form. forceLong gives small bodies the long form too.
    if (body.size() < 0x3F && !forceLong) {
        putU16(bytes_, static_cast<std::uint16_t>((code << 6) | body.size()));
    } else {
        putU16(bytes_, static_cast<std::uint16_t>((code << 6) | 0x3F));
        putU32(bytes_, static_cast<std::uint32_t>(body.size()));
    }
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    if (code == code::ShowFrame) ++frames_;
    return *this;
}
TagList& TagList::showFrame() { return tag(code::ShowFrame, {}); }
TagList& TagList::place2(const Place& place) { return tag(code::PlaceObject2, placeObject2Body(place)); }
TagList& TagList::remove2(std::uint16_t depth) {
    Bytes body;
    putU16(body, depth);
    return tag(code::RemoveObject2, body);
}
TagList& TagList::actions(const Actions& actions) { return tag(code::DoAction, actions.body()); }
TagList& TagList::label(const std::string& name) {
    Bytes body;
    putString(body, name);
    return tag(code::FrameLabel, body);
}
TagList& TagList::raw(const Bytes& bytes) {
    // The bytes go in without being looked at, so frames inside them do not add to frames().
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes spriteBody(std::uint16_t id, const TagList& tags) {
    Bytes out;
    putU16(out, id);
    // The frame count is the number of ShowFrame tags passed through tag(); the zero at the end is
    // the End tag, which TagList leaves to its users.
    putU16(out, tags.frames());
    out.insert(out.end(), tags.bytes().begin(), tags.bytes().end());
    putU16(out, 0);
    return out;
}

MovieWriter::MovieWriter(int widthPixels, int heightPixels, std::uint8_t v)
    : stage{0, widthPixels * 20, 0, heightPixels * 20}, version(v) {}

MovieWriter& MovieWriter::background(std::uint32_t rgb) {
    Bytes body;
    putRgb(body, rgb);
    tag(code::SetBackgroundColor, body);
    return *this;
}

MovieWriter& MovieWriter::declaredFrames(std::uint16_t count) {
    // Replaces the counted frames in the header, so a test can announce more or fewer than the
    // movie has. A negative value means none was set, which leaves 0 free to be declared.
    declared_ = count;
    return *this;
}

Bytes MovieWriter::finish(bool compressed) const {
    Bytes body;
    putRect(body, stage);
    putU16(body, frameRate88);
    putU16(body, declared_ >= 0 ? static_cast<std::uint16_t>(declared_) : frames());
    body.insert(body.end(), bytes().begin(), bytes().end());
    putU16(body, 0);
    Bytes out = {static_cast<std::uint8_t>(compressed ? 'C' : 'F'), 'W', 'S', version};
    // The length is that of the uncompressed file including these 8 bytes, even when the rest is
    // compressed. The signature, version and length stay readable in both forms.
    putU32(out, static_cast<std::uint32_t>(8 + body.size()));
    const Bytes rest = compressed ? deflate(body) : body;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

}  // namespace movie_writer
