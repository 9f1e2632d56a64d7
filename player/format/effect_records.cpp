/*
 * Reads filter lists and the optional display-effect fields of a tag, and applies such changes to
 * DisplayEffects. readFilterList picks a reader by each filter's id, and that reader consumes just
 * the fields of its filter. Apart from the weight count of a convolution, these readers do not
 * check for a short tag: missing fields become zeros, and the list checks the ByteReader once per
 * filter. readEffectChanges sets only what its flags announce, which applyTo relies on.
 */
#include "player/format/effect_records.h"

#include <bit>

#include "player/format/records.h"

namespace player {
namespace {

// Signed 16.16: 0x00018000 reads as 98304 / 65536 = 1.5, and the cast to a signed type keeps
// negative values negative.
float fixed16(ByteReader& in) { return static_cast<float>(static_cast<std::int32_t>(in.u32())) / 65536.0f; }
float fixed8(ByteReader& in) { return static_cast<float>(in.s16()) / 256.0f; }
float single(ByteReader& in) { return std::bit_cast<float>(in.u32()); }

// NumColors colours, then as many ratios.
std::vector<raster::GradientStop> readGradientColours(ByteReader& in) {
    const std::uint8_t count = in.u8();
    std::vector<raster::GradientStop> stops(count);
    // All the colours come before all the ratios, hence two loops. The count is one byte, so a
    // false one costs at most 255 stops.
    for (auto& stop : stops) stop.argb = readColor(in, true);
    for (auto& stop : stops) stop.ratio = in.u8();
    return stops;
}

raster::ShadowFilter readShadow(ByteReader& in, bool glow) {
    raster::ShadowFilter f;
    f.color = readColor(in, true);
    f.blurX = fixed16(in);
    f.blurY = fixed16(in);
    // A glow record has no angle or distance; reading them would shift every later field.
    if (!glow) {
        f.angle = fixed16(in);
        f.distance = fixed16(in);
    }
    f.strength = fixed8(in);
    const std::uint8_t flags = in.u8();
    f.inner = flags & 0x80;
    f.knockout = flags & 0x40;
    f.compositeSource = flags & 0x20;
    // The low five bits are the pass count: 0xA3 means inner, compositeSource and 3 passes.
    f.passes = flags & 0x1F;
    return f;
}

struct BevelFlags {
    bool inner, knockout, onTop;
    int passes;
};

BevelFlags readBevelFlags(ByteReader& in) {
    const std::uint8_t flags = in.u8();
    // Laid out differently from the flags in readShadow: 0x10 is onTop and the pass count has four
    // bits, so 0x93 means inner, onTop and 3 passes.
    return {(flags & 0x80) != 0, (flags & 0x40) != 0, (flags & 0x10) != 0, flags & 0x0F};
}

raster::BevelFilter readBevel(ByteReader& in, bool gradient) {
    raster::BevelFilter f;
    if (gradient) {
        f.gradient = readGradientColours(in);
    } else {
        f.shadow = readColor(in, true);
        f.highlight = readColor(in, true);
    }
    f.blurX = fixed16(in);
    f.blurY = fixed16(in);
    f.angle = fixed16(in);
    f.distance = fixed16(in);
    f.strength = fixed8(in);
    const BevelFlags flags = readBevelFlags(in);
    f.inner = flags.inner;
    f.knockout = flags.knockout;
    f.onTop = flags.onTop;
    f.passes = flags.passes;
    return f;
}

raster::ShadowFilter readGradientGlow(ByteReader& in) {
    raster::ShadowFilter f;
    f.gradient = readGradientColours(in);
    f.blurX = fixed16(in);
    f.blurY = fixed16(in);
    f.angle = fixed16(in);
    f.distance = fixed16(in);
    f.strength = fixed8(in);
    const BevelFlags flags = readBevelFlags(in);
    f.inner = flags.inner;
    f.knockout = flags.knockout;
    f.passes = flags.passes;
    return f;
}

raster::ConvolutionFilter readConvolution(ByteReader& in) {
    raster::ConvolutionFilter f;
    f.matrixX = in.u8();
    f.matrixY = in.u8();
    f.divisor = single(in);
    f.bias = single(in);
    const std::size_t count = static_cast<std::size_t>(f.matrixX) * static_cast<std::size_t>(f.matrixY);
    // Each weight takes four bytes of the tag; a count the tag cannot hold fails without allocating.
    if (count > in.left() / 4) {
        in.fail();
        return f;
    }
    f.matrix.resize(count);
    for (auto& w : f.matrix) w = single(in);
    f.defaultColor = readColor(in, true);
    const std::uint8_t flags = in.u8();
    f.clamp = flags & 0x02;
    f.preserveAlpha = flags & 0x01;
    return f;
}

}  // namespace

FilterList readFilterList(ByteReader& in) {
    FilterList list;
    const std::uint8_t count = in.u8();
    for (unsigned i = 0; i < count && in.ok(); ++i) {
        const std::uint8_t id = in.u8();
        raster::Filter filter;
        switch (id) {
        case 0: filter = readShadow(in, false); break;
        case 1: {
            raster::BlurFilter blur;
            blur.blurX = fixed16(in);
            blur.blurY = fixed16(in);
            // The pass count sits in the top five bits: 0x18 gives 3.
            blur.passes = in.u8() >> 3;
            filter = blur;
            break;
        }
        case 2: filter = readShadow(in, true); break;
        case 3: filter = readBevel(in, false); break;
        case 4: filter = readGradientGlow(in); break;
        case 5: filter = readConvolution(in); break;
        case 6: {
            raster::ColorMatrixFilter matrix;
            for (auto& m : matrix.m) m = single(in);
            filter = matrix;
            break;
        }
        case 7: filter = readBevel(in, true); break;
        default:
            // Filters carry no length, so an unknown id cannot be stepped over and the list has to
            // end.
            in.fail();
            break;
        }
        if (!in.ok()) break;
        list.filters.push_back(std::move(filter));
    }
    list.complete = in.ok();
    return list;
}

// Unset fields leave the effects alone, while a filter list that is set but empty clears the
// filters.
void EffectChanges::applyTo(DisplayEffects& effects) const {
    if (filters) effects.filters = *filters;
    if (blendMode) effects.blendMode = *blendMode;
    if (cacheAsBitmap) effects.cacheAsBitmap = *cacheAsBitmap;
    if (background) effects.background = background;
}

bool readEffectChanges(ByteReader& in, std::uint8_t flags2, EffectChanges& changes) {
    // The fields follow each other in this order without lengths, so the blocks must not be
    // reordered. On false, changes keeps whatever was set before the break.
    if (flags2 & 0x01) {
        FilterList list = readFilterList(in);
        changes.filters = std::move(list.filters);
        if (!list.complete) return false;
    }
    if (flags2 & 0x02) {
        const std::uint8_t mode = in.u8();
        if (!in.ok()) return false;
        changes.blendMode = raster::blendModeOf(mode);
    }
    // Testing left() first keeps a missing byte from setting the reader's sticky failure, which
    // would turn the final result false.
    if (flags2 & 0x04) {
        // Announced but cut off: the flag alone turns caching on.
        changes.cacheAsBitmap = in.left() == 0 || in.u8() != 0;
    }
    if (flags2 & 0x20) {
        const std::uint8_t visible = in.u8();
        if (!in.ok()) return false;
        changes.visible = visible != 0;
    }
    if (flags2 & 0x40) {
        const std::uint32_t colour = readColor(in, true);
        if (!in.ok()) return false;
        changes.background = 0xFF000000u | colour;  // opaque whatever the alpha byte says
    }
    return in.ok();
}

}  // namespace player
