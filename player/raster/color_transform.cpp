// Colour transforms: per-channel multiply and add on non-premultiplied ARGB.
#include "player/raster/raster.h"

#include <algorithm>

namespace player::raster {

namespace {
// Scales and offsets the four channels of a colour, with 256 as a factor of one, and chains two
// such transforms into one. Results are clamped to 0..255 only when a colour is transformed.
std::uint32_t channel(std::uint32_t c, int mult, int add) {
    return std::uint32_t(std::clamp(int(c) * mult / 256 + add, 0, 255));
}
}  // namespace

std::uint32_t ColorTransform::apply(std::uint32_t argb) const {
    // With mult 128 and add 20, a channel of 200 becomes 200 * 128 / 256 + 20 = 120.
    const std::uint32_t a = channel(argb >> 24, multA, addA);
    const std::uint32_t r = channel((argb >> 16) & 0xFF, multR, addR);
    const std::uint32_t g = channel((argb >> 8) & 0xFF, multG, addG);
    const std::uint32_t b = channel(argb & 0xFF, multB, addB);
    return a << 24 | r << 16 | g << 8 | b;
}

bool ColorTransform::isIdentity() const {
    return multR == 256 && multG == 256 && multB == 256 && multA == 256 && addR == 0 && addG == 0 &&
           addB == 0 && addA == 0;
}

// The result applies i first, then o. Nothing is clamped to 0..255 between the two: adding 200 and
// then -200 composes to 0, whereas two separate apply calls could saturate in between.
ColorTransform operator*(const ColorTransform& o, const ColorTransform& i) {
    // (c * mi / 256 + ai) * mo / 256 + ao; saturated to the 16-bit fields.
    auto mul = [](int mo, int mi) { return std::int16_t(std::clamp(mo * mi / 256, -32768, 32767)); };
    auto add = [](int mo, int ai, int ao) { return std::int16_t(std::clamp(ai * mo / 256 + ao, -32768, 32767)); };
    ColorTransform r;
    r.multR = mul(o.multR, i.multR);
    r.multG = mul(o.multG, i.multG);
    r.multB = mul(o.multB, i.multB);
    r.multA = mul(o.multA, i.multA);
    r.addR = add(o.multR, i.addR, o.addR);
    r.addG = add(o.multG, i.addG, o.addG);
    r.addB = add(o.multB, i.addB, o.addB);
    r.addA = add(o.multA, i.addA, o.addA);
    return r;
}

}  // namespace player::raster
