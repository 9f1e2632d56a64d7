/*
 * Builds the bodies of morph shape, placement, button and scaling grid tags byte by byte, for
 * tests to hand to a movie writer together with a tag code. Small helpers append one field or
 * record to a growing buffer, and the public functions put these together in the order the format
 * demands. Filters are made one at a time, joined by filterList, and the result goes into a
 * placement or a button record. Presence flags are mostly derived from the same values that are
 * written later, so flags and fields have to be changed together. The functions share no state,
 * and values too large for a field are cut to its width without complaint.
 */
#include "tests/player/scene_writer.h"

#include <cstring>

namespace scene_writer {

using namespace movie_writer;

namespace {

// Signed 16.16 fixed point, cut towards zero: 1.5 becomes 0x00018000 and -1 becomes 0xFFFF0000.
// The step through a signed integer is needed because converting a negative double straight to
// unsigned is undefined.
void putFixed(Bytes& out, double v) { putU32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536.0))); }
// Signed 8.8 fixed point: 1.5 becomes 0x0180. Values must stay from -128 to just under 128.
void putFixed8(Bytes& out, double v) { putU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 256.0))); }
void putFloat(Bytes& out, float v) {
    std::uint32_t bits = 0;
    // Copies the bits unchanged, so 1.0f is written as 0x3F800000; a cast would convert the value
    // instead.
    std::memcpy(&bits, &v, 4);
    putU32(out, bits);
}

void putCount(Bytes& out, std::size_t count) {
    // 0xFF is the escape for a 16-bit count, so 254 takes one byte while 255 already needs three:
    // FF FF 00.
    if (count < 0xFF) {
        putU8(out, static_cast<std::uint8_t>(count));
    } else {
        putU8(out, 0xFF);
        putU16(out, static_cast<std::uint16_t>(count));
    }
}

// The type byte decides which fields follow, each given for the start and the end of the morph. A
// type outside these groups gets its type byte and nothing more.
void putMorphFill(Bytes& out, const MorphFill& f) {
    putU8(out, f.type);
    if (f.type == 0x00) {
        putRgba(out, f.startArgb);
        putRgba(out, f.endArgb);
    } else if (f.type == 0x10 || f.type == 0x12 || f.type == 0x13) {
        putMatrix(out, f.startMatrix);
        putMatrix(out, f.endMatrix);
        putU8(out, static_cast<std::uint8_t>(f.stops.size()));
        for (const MorphStop& s : f.stops) {
            putU8(out, s.startRatio);
            putRgba(out, s.startArgb);
            putU8(out, s.endRatio);
            putRgba(out, s.endArgb);
        }
        if (f.type == 0x13) {
            putFixed8(out, f.startFocal);
            putFixed8(out, f.endFocal);
        }
    } else if (f.type >= 0x40 && f.type <= 0x43) {
        putU16(out, f.bitmapId);
        putMatrix(out, f.startMatrix);
        putMatrix(out, f.endMatrix);
    }
}

}  // namespace

MorphFill MorphFill::solid(std::uint32_t start, std::uint32_t end) {
    MorphFill f;
    f.startArgb = start;
    f.endArgb = end;
    return f;
}

// Styles and both sets of edges are built in buffers of their own first, because the offset
// written ahead of them depends on their sizes.
Bytes morphShapeBody(std::uint16_t id, const Morph& morph, bool version2) {
    Bytes styles;
    putCount(styles, morph.fills.size());
    for (const MorphFill& f : morph.fills) putMorphFill(styles, f);
    putCount(styles, morph.lines.size());
    for (const MorphLine& l : morph.lines) {
        putU16(styles, l.startWidth);
        putU16(styles, l.endWidth);
        if (version2) {
            // In this version the two flag bytes stand between the widths and the colours.
            putU8(styles, 0);  // round caps and joins, no fill, scaling
            putU8(styles, 0);
        }
        putRgba(styles, l.startArgb);
        putRgba(styles, l.endArgb);
    }
    // The start edges' bit counts follow the morph's style counts.
    ShapeBuilder start = morph.start;
    // Only the number of these placeholders matters, as the real styles are already in the styles
    // buffer. With three fills, for instance, the indices 0 to 3 need two bits. They go into a
    // copy, so the caller's morph stays as it was.
    for (std::size_t i = 0; i < morph.fills.size(); ++i) start.addFill(FillStyle::solid(0));
    for (std::size_t i = 0; i < morph.lines.size(); ++i) start.addLine(LineStyle{});
    const Bytes startEdges = start.shape();
    const Bytes endEdges = morph.end.shape();

    Bytes out;
    putU16(out, id);
    putRect(out, morph.startBounds);
    putRect(out, morph.endBounds);
    if (version2) {
        // The second pair is the bounds of the edges without their strokes; the same rectangles
        // serve for both. The 0x01 after them says that scaling strokes are used, in line with the
        // zero flags of the lines.
        putRect(out, morph.startBounds);
        putRect(out, morph.endBounds);
        putU8(out, 0x01);
    }
    // Counts from the byte after this field to the end edges: 30 bytes of styles and 12 of start
    // edges give 42. A value in morph.offset is written instead, whether or not it fits the data.
    putU32(out, morph.offset.value_or(static_cast<std::uint32_t>(styles.size() + startEdges.size())));
    out.insert(out.end(), styles.begin(), styles.end());
    out.insert(out.end(), startEdges.begin(), startEdges.end());
    out.insert(out.end(), endEdges.begin(), endEdges.end());
    return out;
}

Bytes dropShadowFilter(std::uint32_t argb, double blurX, double blurY, double angle, double distance, double strength,
                       bool inner, bool knockout, bool compositeSource, int passes) {
    Bytes out;
    putU8(out, 0);
    putRgba(out, argb);
    putFixed(out, blurX);
    putFixed(out, blurY);
    putFixed(out, angle);
    putFixed(out, distance);
    putFixed8(out, strength);
    // The low five bits hold the passes, so 33 would wrap to 1. An inner shadow with its source
    // and two passes gives 0x80 + 0x20 + 2 = 0xA2.
    putU8(out, static_cast<std::uint8_t>((inner ? 0x80 : 0) | (knockout ? 0x40 : 0) | (compositeSource ? 0x20 : 0) |
                                         (passes & 0x1F)));
    return out;
}

Bytes blurFilter(double blurX, double blurY, int passes) {
    Bytes out;
    putU8(out, 1);
    putFixed(out, blurX);
    putFixed(out, blurY);
    // Here the passes take the upper five bits, unlike in the other filters: 3 passes give 0x18.
    putU8(out, static_cast<std::uint8_t>((passes & 0x1F) << 3));
    return out;
}

Bytes glowFilter(std::uint32_t argb, double blurX, double blurY, double strength, bool inner, bool knockout, int passes) {
    Bytes out;
    putU8(out, 2);
    putRgba(out, argb);
    putFixed(out, blurX);
    putFixed(out, blurY);
    putFixed8(out, strength);
    // 0x20, the composite source bit, is always set, so an outer glow of one pass gives 0x21.
    putU8(out, static_cast<std::uint8_t>((inner ? 0x80 : 0) | (knockout ? 0x40 : 0) | 0x20 | (passes & 0x1F)));
    return out;
}

Bytes bevelFilter(std::uint32_t shadowArgb, std::uint32_t highlightArgb, double blurX, double blurY, double angle,
                  double distance, double strength, bool inner, bool knockout, bool onTop, int passes) {
    Bytes out;
    putU8(out, 3);
    putRgba(out, shadowArgb);
    putRgba(out, highlightArgb);
    putFixed(out, blurX);
    putFixed(out, blurY);
    putFixed(out, angle);
    putFixed(out, distance);
    putFixed8(out, strength);
    // onTop takes the bit 0x10, which leaves four bits for the passes, 15 at most.
    putU8(out, static_cast<std::uint8_t>((inner ? 0x80 : 0) | (knockout ? 0x40 : 0) | 0x20 | (onTop ? 0x10 : 0) |
                                         (passes & 0x0F)));
    return out;
}

Bytes colorMatrixFilter(const std::vector<float>& twenty) {
    Bytes out;
    putU8(out, 6);
    // The filter has a fixed size of twenty floats, so a short list is filled up with zeros and a
    // longer one is cut.
    for (std::size_t i = 0; i < 20; ++i) putFloat(out, i < twenty.size() ? twenty[i] : 0.0f);
    return out;
}

// Filters carry no length of their own: a reader finds the next one only by knowing the size of
// each type, so one malformed filter shifts all that follow.
Bytes filterList(const std::vector<Bytes>& filters) {
    Bytes out;
    putU8(out, static_cast<std::uint8_t>(filters.size()));
    for (const Bytes& f : filters) out.insert(out.end(), f.begin(), f.end());
    return out;
}

Bytes placeObject3Body(const Place3& p) {
    Bytes out;
    // Character id 0 stands for no character and clears its flag. The optional fields are flagged
    // by being present, not by their value, so visible set to 0 is still written. A character with
    // a matrix alone gives 0x06.
    putU8(out, static_cast<std::uint8_t>((p.ratio ? 0x10 : 0) | (p.colorTransform ? 0x08 : 0) | (p.matrix ? 0x04 : 0) |
                                         (p.characterId ? 0x02 : 0) | (p.move ? 0x01 : 0)));
    putU8(out, static_cast<std::uint8_t>((p.background ? 0x40 : 0) | (p.visible ? 0x20 : 0) | (p.cacheAsBitmap ? 0x04 : 0) |
                                         (p.blendMode ? 0x02 : 0) | (p.filters ? 0x01 : 0)));
    putU16(out, p.depth);
    if (p.characterId) putU16(out, p.characterId);
    if (p.matrix) putMatrix(out, *p.matrix);
    if (p.colorTransform) putColorTransform(out, *p.colorTransform, true);
    if (p.ratio) putU16(out, *p.ratio);
    // Must be a whole list as filterList returns it, with the count byte in front.
    if (p.filters) out.insert(out.end(), p.filters->begin(), p.filters->end());
    if (p.blendMode) putU8(out, *p.blendMode);
    if (p.cacheAsBitmap) putU8(out, *p.cacheAsBitmap);
    if (p.visible) putU8(out, *p.visible);
    if (p.background) putRgba(out, *p.background);
    return out;
}

Bytes placeRatioBody(std::uint16_t depth, std::uint16_t characterId, std::uint16_t ratio, bool move, const Matrix* matrix) {
    Bytes out;
    // The ratio is always flagged and written. A move with neither character nor matrix gives
    // 0x11, and a body of five bytes.
    putU8(out, static_cast<std::uint8_t>(0x10 | (matrix ? 0x04 : 0) | (characterId ? 0x02 : 0) | (move ? 0x01 : 0)));
    putU16(out, depth);
    if (characterId) putU16(out, characterId);
    if (matrix) putMatrix(out, *matrix);
    putU16(out, ratio);
    return out;
}

namespace {

void putButtonRecord(Bytes& out, const ButtonRecord& r, bool version2) {
    // At least one state has to be set in a plain record: a zero byte here would read as the end
    // of the list.
    putU8(out, static_cast<std::uint8_t>((r.blendMode ? 0x20 : 0) | (r.filters ? 0x10 : 0) | (r.states & 0x0F)));
    putU16(out, r.characterId);
    putU16(out, r.depth);
    putMatrix(out, r.matrix);
    if (!version2) return;
    putColorTransform(out, r.colorTransform, true);
    if (r.filters) out.insert(out.end(), r.filters->begin(), r.filters->end());
    if (r.blendMode) putU8(out, *r.blendMode);
}

}  // namespace

// The records are built first because the offset to the conditions depends on their size: a list
// of 20 bytes, end byte included, gives 2 + 20 = 22. Without conditions the offset is 0.
Bytes button2Body(std::uint16_t id, const std::vector<ButtonRecord>& records,
                  const std::vector<ButtonCondition>& conditions, bool trackAsMenu) {
    Bytes list;
    for (const ButtonRecord& r : records) putButtonRecord(list, r, true);
    putU8(list, 0);
    Bytes out;
    putU16(out, id);
    putU8(out, trackAsMenu ? 1 : 0);
    // ActionOffset counts from its own first byte.
    putU16(out, conditions.empty() ? 0 : static_cast<std::uint16_t>(2 + list.size()));
    out.insert(out.end(), list.begin(), list.end());
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const ButtonCondition& c = conditions[i];
        const bool last = i + 1 == conditions.size();
        // The size takes in its own two bytes and the two of the condition, so 10 bytes of actions
        // give 14. The last entry writes 0, which tells the reader to stop.
        putU16(out, last ? 0 : static_cast<std::uint16_t>(4 + c.actions.size()));
        putU8(out, static_cast<std::uint8_t>(c.transitions & 0xFF));
        // The ninth transition bit shares this byte with the key, which has seven bits: key 13
        // gives 0x1A, or 0x1B with that transition.
        putU8(out, static_cast<std::uint8_t>((c.keyCode << 1) | ((c.transitions >> 8) & 1)));
        out.insert(out.end(), c.actions.begin(), c.actions.end());
    }
    return out;
}

// There is no offset in this version: the actions start right after the zero byte that ends the
// records.
Bytes button1Body(std::uint16_t id, const std::vector<ButtonRecord>& records, const Bytes& actions) {
    Bytes out;
    putU16(out, id);
    for (const ButtonRecord& r : records) putButtonRecord(out, r, false);
    putU8(out, 0);
    out.insert(out.end(), actions.begin(), actions.end());
    return out;
}

Bytes buttonCxformBody(std::uint16_t id, const ColorTransform& transform) {
    Bytes out;
    putU16(out, id);
    // This tag's transform has no alpha, unlike the ones inside the newer button records.
    putColorTransform(out, transform, false);
    return out;
}

Bytes scalingGridBody(std::uint16_t id, const Rect& splitter) {
    Bytes out;
    putU16(out, id);
    // The splitter is the centre rectangle itself, in the character's own twips, not the widths of
    // the borders: a 400-twip box with 40-twip borders takes {40, 360, 40, 360}.
    putRect(out, splitter);
    return out;
}

}  // namespace scene_writer
