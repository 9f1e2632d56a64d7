/*
 * Decodes the packed records that other parsers meet in the middle of byte-oriented data. Each
 * bit-field reader hands a lambda to bitRecord, which lends it a BitReader at the current byte,
 * then carries the failure state and the aligned end position back to the ByteReader. Callers can
 * therefore chain these calls with plain byte reads and test ok() once afterwards.
 */
#include "player/format/records.h"

#include <algorithm>

namespace player {
namespace {

// Runs a bit-field record from the reader's position and moves the reader past its last byte.
template <typename Fn>
auto bitRecord(ByteReader& in, Fn&& read) {
    // The bit reader gets the whole buffer plus an offset, so the end that align() returns can go
    // straight to seek() as a position in that buffer.
    BitReader bits(in.all(), in.position());
    auto value = read(bits);
    const std::size_t end = bits.align();
    if (!bits.ok()) in.fail();
    // The end is capped at the buffer size, so a record that breaks off leaves the reader no
    // further than the end of the data.
    in.seek(std::min(end, in.all().size()));
    return value;
}

std::int16_t clampTerm(std::int32_t v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

Rect readRect(ByteReader& in) {
    return bitRecord(in, [](BitReader& bits) {
        const unsigned n = bits.ub(5);
        Rect r;
        r.xMin = bits.sb(n);
        r.xMax = bits.sb(n);
        r.yMin = bits.sb(n);
        r.yMax = bits.sb(n);
        return r;
    });
}

raster::Matrix readMatrix(ByteReader& in) {
    return bitRecord(in, [](BitReader& bits) {
        raster::Matrix m;
        // Scale is optional; without it a and d keep the values of a default raster::Matrix. The
        // same holds for b and c below.
        if (bits.flag()) {
            const unsigned n = bits.ub(5);
            m.a = bits.fb(n);
            m.d = bits.fb(n);
        }
        if (bits.flag()) {
            const unsigned n = bits.ub(5);
            m.b = bits.fb(n);
            m.c = bits.fb(n);
        }
        // Translation has no presence flag, so its width field is read even when both optional
        // pairs are absent.
        const unsigned n = bits.ub(5);
        m.tx = static_cast<float>(bits.sb(n));
        m.ty = static_cast<float>(bits.sb(n));
        return m;
    });
}

raster::ColorTransform readColorTransform(ByteReader& in, bool withAlpha) {
    return bitRecord(in, [withAlpha](BitReader& bits) {
        raster::ColorTransform t;
        // The add flag comes first, yet the multiply terms precede the add terms in the data;
        // swapping the two blocks below would mix them up.
        const bool hasAdd = bits.flag();
        const bool hasMult = bits.flag();
        const unsigned n = bits.ub(4);
        if (hasMult) {
            t.multR = clampTerm(bits.sb(n));
            t.multG = clampTerm(bits.sb(n));
            t.multB = clampTerm(bits.sb(n));
            if (withAlpha) t.multA = clampTerm(bits.sb(n));
        }
        if (hasAdd) {
            t.addR = clampTerm(bits.sb(n));
            t.addG = clampTerm(bits.sb(n));
            t.addB = clampTerm(bits.sb(n));
            if (withAlpha) t.addA = clampTerm(bits.sb(n));
        }
        return t;
    });
}

std::uint32_t readColor(ByteReader& in, bool withAlpha) {
    // Separate initialisers fix the read order; calls inside the return expression could run in
    // any order. Bytes 12 34 56 (hex) without alpha give 0xFF123456.
    const std::uint32_t r = in.u8(), g = in.u8(), b = in.u8();
    const std::uint32_t a = withAlpha ? in.u8() : 255u;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace player
