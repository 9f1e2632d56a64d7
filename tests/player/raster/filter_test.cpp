// Filters on small premultiplied layers: the box blur's window, the margins filters add, and what
// each filter makes of a few opaque pixels (shadows, glows, bevels, colour matrix, convolution).
#include "player/raster/effects.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <vector>

namespace player::raster {
namespace {

// A transparent w x h layer with opaque `argb` over [x0, x1) x [y0, y1).
struct Fixture {
    int w, h;
    std::vector<std::uint32_t> pixels;
    // The rectangle must lie inside the layer, since nothing clips it here. `argb` is stored as
    // given, which suits opaque colours because premultiplying them changes nothing.
    Fixture(int width, int height, int x0, int y0, int x1, int y1, std::uint32_t argb)
        : w(width), h(height), pixels(std::size_t(width) * std::size_t(height), 0) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = argb;
    }
    // The view points straight into `pixels`, so a filter run through it changes what at() and
    // alpha() read afterwards. The fixture has to outlive the view.
    LayerView view() { return {pixels.data(), 0, 0, w, h}; }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
    int alpha(int x, int y) const { return int(at(x, y) >> 24); }
};

// Compares byte by byte, so the tolerance holds for each channel; on the packed values a
// difference of 1 in alpha would count as 1 << 24. A tolerance of 0 asks for an exact match.
void expectPixel(std::uint32_t got, std::uint32_t want, int tolerance, const char* what) {
    for (int shift = 0; shift < 32; shift += 8) {
        EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), tolerance)
            << what << ": got " << std::hex << got << " want " << want;
    }
}

TEST(BoxBlur, WindowOfFractionalWidthWeighsTheEdgePixelsByTheirOverlap) {
    struct Case {
        float width;
        int passes;
        std::vector<float> weights;  // centred on the impulse
    };
    // A window of width w centred on a pixel gives a whole pixel 1/w and an end pixel its overlap
    // over w. Width 4 reaches 2 to either side: pixels -1 to 1 lie inside (0.25 each), pixels -2
    // and 2 only by half (0.125). Width 0.5 stays within the pixel and changes nothing. Two passes
    // of width 2 convolve 1 2 1 with itself, giving 1 4 6 4 1 over 16.
    const Case cases[] = {
        {1, 1, {1}},
        {0.5f, 1, {1}},
        {2, 1, {0.25f, 0.5f, 0.25f}},
        {3, 1, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
        {4, 1, {0.125f, 0.25f, 0.25f, 0.25f, 0.125f}},
        {2, 2, {1 / 16.0f, 4 / 16.0f, 6 / 16.0f, 4 / 16.0f, 1 / 16.0f}},
    };
    FilterScratch scratch;
    for (const Case& c : cases) {
        // The widest expected result reaches 2 pixels from the impulse at 7, so the ends of the
        // plane play no part.
        std::vector<float> plane(15, 0.0f);
        plane[7] = 1;
        boxBlurPlane(plane, 15, 1, c.width, 0, c.passes, scratch);
        const int half = int(c.weights.size()) / 2;
        for (int i = 0; i < 15; ++i) {
            // Lines the weights up with the impulse: five weights make half 2, so i = 5 reads
            // weight 0 and i = 9 weight 4. Elsewhere 0 is expected, so a window that spreads too
            // far fails as well.
            const int k = i - 7 + half;
            const float want = k >= 0 && k < int(c.weights.size()) ? c.weights[std::size_t(k)] : 0.0f;
            EXPECT_NEAR(plane[std::size_t(i)], want, 1e-5) << "width " << c.width << " passes " << c.passes << " at " << i;
        }
    }
}

TEST(FilterMargins, GrowByBlurReachPerPassAndByOffsets) {
    struct Case {
        const char* name;
        Filter filter;
        float sx, sy;
        int x, y;
    };
    ShadowFilter shadow;
    shadow.blurX = shadow.blurY = 4;
    shadow.passes = 2;
    shadow.distance = 5;
    // Copied once the shadow is set up, so the two differ in the flag alone and the zero margins
    // come from it.
    ShadowFilter inner = shadow;
    inner.inner = true;
    BevelFilter bevel;
    bevel.blurX = bevel.blurY = 2;
    bevel.distance = 3;
    // In float the cosine of this angle is tiny but not 0. The expected x margin of 1 leaves no
    // room for rounding that remainder up to another pixel.
    bevel.angle = float(std::numbers::pi / 2);
    // A pass reaches half the scaled blur width, and an offset adds to that along its direction.
    // Blur 4 in 2 passes gives 2 + 2 = 4, and distance 5 to the right makes x 9 but leaves y at 4.
    // At scale 2 by 1 the blur is 8 by 4 pixels, hence 4 and 2.
    const Case cases[] = {
        {"blur 4, 2 passes", BlurFilter{4, 4, 2}, 1, 1, 4, 4},
        {"blur 4 at stage scale 2 by 1", BlurFilter{4, 4, 1}, 2, 1, 4, 2},
        {"blur, no passes", BlurFilter{4, 4, 0}, 1, 1, 0, 0},
        {"outer shadow to the right", shadow, 1, 1, 9, 4},
        {"inner shadow", inner, 1, 1, 0, 0},
        {"bevel downwards", bevel, 1, 1, 1, 4},
        {"colour matrix", ColorMatrixFilter{}, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const FilterMargin m = filterMargin(c.filter, c.sx, c.sy);
        EXPECT_EQ(m.x, c.x) << c.name;
        EXPECT_EQ(m.y, c.y) << c.name;
    }
}

TEST(Blur, SpreadsEveryChannelAndKeepsColourWithinAlpha) {
    // The block covers 4 to 7 and a 4 pixel box reaches 2 further, to 2 and 9. Nothing falls off
    // the layer, which the sum of alphas below relies on.
    Fixture f(12, 12, 4, 4, 8, 8, 0xFFFF0000u);
    FilterScratch scratch;
    applyFilter(BlurFilter{4, 4, 1}, f.view(), 1, 1, scratch);
    double mass = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const std::uint32_t p = f.at(x, y);
            mass += double(p >> 24);
            // In premultiplied pixels no colour channel may exceed alpha, so the blur has to treat
            // both alike, rounding included.
            EXPECT_LE((p >> 16) & 0xFF, p >> 24);
            EXPECT_EQ(p & 0xFFFF, 0u);  // no green or blue appears
        }
    EXPECT_NEAR(mass, 16 * 255, 16 * 2);  // what the blur spreads it keeps (to rounding)
    // By the box weights, (3, 5) gets 0.375 of the block across and 0.875 down, an alpha of about
    // 84. The corner gets 0.625 both ways, about 100.
    EXPECT_GT(f.alpha(3, 5), 0);           // one pixel beyond the block
    EXPECT_LT(f.alpha(4, 4), 255);         // its corner softened
    EXPECT_EQ(f.alpha(0, 0), 0);           // beyond the reach of a 4 px box
}

TEST(DropShadow, FallsInItsDirectionAndItsFlagsChooseWhatShows) {
    struct Case {
        const char* name;
        bool knockout, compositeSource;
        std::uint32_t onSource, onShadow;
    };
    const Case cases[] = {
        {"source over shadow", false, true, 0xFFFFFFFFu, 0xFF000000u},
        {"knockout", true, true, 0x00000000u, 0xFF000000u},
        {"shadow only", false, false, 0x00000000u, 0xFF000000u},
    };
    for (const Case& c : cases) {
        Fixture f(10, 10, 2, 2, 4, 4, 0xFFFFFFFFu);
        ShadowFilter s;
        s.color = 0xFF000000u;
        // Without blur the shadow is a hard-edged copy, so the sampled pixels hold plain colours.
        s.blurX = s.blurY = 0;
        s.distance = 3;  // angle 0: to the right
        s.knockout = c.knockout;
        s.compositeSource = c.compositeSource;
        FilterScratch scratch;
        applyFilter(s, f.view(), 1, 1, scratch);
        // The source covers x 2 and 3, its shadow 5 and 6, so the two don't overlap and each pixel
        // shows one of them alone. That is why knockout and shadow only expect the same values
        // here.
        expectPixel(f.at(2, 2), c.onSource, 1, c.name);
        expectPixel(f.at(5, 3), c.onShadow, 1, c.name);
        expectPixel(f.at(3, 6), 0, 0, c.name);  // below: nothing
    }
    // Strength scales the mask up to 1; the colour's alpha stays the limit.
    Fixture f(10, 10, 2, 2, 4, 4, 0xFFFFFFFFu);
    ShadowFilter s;
    s.color = 0x80000000u;
    s.blurX = s.blurY = 4;
    s.distance = 0;
    s.strength = 8;
    FilterScratch scratch;
    applyFilter(s, f.view(), 1, 1, scratch);
    // The 2 x 2 block gives this pixel 0.375 across times 0.5 down, about 0.19 after one box pass.
    // Strength 8 lifts that to 1.5, which is cut to 1 before the colour's alpha of 0x80 applies.
    EXPECT_EQ(f.alpha(1, 3), 0x80);  // a pixel outside, saturated
    EXPECT_EQ(f.alpha(3, 3), 0xFF);  // the source on top
}

TEST(Glow, InnerGlowColoursTheEdgesInsideAndNothingOutside) {
    Fixture f(10, 10, 2, 2, 8, 8, 0xFFFF0000u);
    ShadowFilter glow;
    glow.color = 0xFFFFFF00u;
    glow.blurX = glow.blurY = 2;
    glow.strength = 4;
    glow.inner = true;
    FilterScratch scratch;
    applyFilter(glow, f.view(), 1, 1, scratch);
    // An inner glow blurs what lies outside the shape. A 2 pixel box gives x = 2 a quarter of its
    // transparent neighbour, and strength 4 makes that 1, so yellow replaces the red.
    expectPixel(f.at(2, 4), 0xFFFFFF00u, 1, "edge pixel: the outside's blur, strength 4");
    expectPixel(f.at(4, 4), 0xFFFF0000u, 1, "inside, out of the blur's reach");
    expectPixel(f.at(0, 4), 0, 0, "outside");
}

TEST(GradientGlow, TheMaskIndexesTheColourTable) {
    Fixture f(12, 12, 4, 4, 8, 8, 0xFFFF0000u);
    ShadowFilter glow;
    // The first entry is green with alpha 0. Where the mask is 0 the premultiplied result must be
    // 0 in each channel, so no green may leak into the empty pixels.
    glow.gradient = {{0, 0x0000FF00u}, {255, 0xFF0000FFu}};
    glow.blurX = glow.blurY = 2;
    glow.strength = 8;
    FilterScratch scratch;
    applyFilter(glow, f.view(), 1, 1, scratch);
    // This pixel gets a quarter of the block; times 8 that is 2, cut to 1, which is index 255.
    expectPixel(f.at(3, 5), 0xFF0000FFu, 1, "saturated ring: the table's end");
    expectPixel(f.at(0, 0), 0, 0, "far: index 0, transparent");
    expectPixel(f.at(5, 5), 0xFFFF0000u, 0, "the source on top");
}

TEST(Bevel, ShadowOnTheSideTheAngleFacesHighlightOpposite) {
    struct Case {
        const char* name;
        bool inner, onTop, knockout;
        std::uint32_t left, right, centre, outsideRight;
    };
    const std::uint32_t SRC = 0xFF00FF00u, LIGHT = 0xFFFF0000u, SHADE = 0xFF0000FFu;
    // Shifting the source, x 4 to 11, by 2 either way gives copies over 6 to 13 and 2 to 9. Only
    // the first covers 10 to 13, the shaded side, and only the second 2 to 5, the lit side; where
    // both lie they cancel. The flags then choose whether the inside, the outside or both show it.
    const Case cases[] = {
        {"inner", true, false, false, LIGHT, SHADE, SRC, 0},
        {"inner knockout", true, false, true, LIGHT, SHADE, 0, 0},
        {"outer", false, false, false, SRC, SRC, SRC, SHADE},
        {"full", false, true, false, LIGHT, SHADE, SRC, SHADE},
    };
    for (const Case& c : cases) {
        Fixture f(16, 8, 4, 1, 12, 7, SRC);
        BevelFilter b;
        b.shadow = SHADE;
        b.highlight = LIGHT;
        b.blurX = b.blurY = 0;
        b.distance = 2;  // angle 0: the shadow side is the right
        b.inner = c.inner;
        b.onTop = c.onTop;
        b.knockout = c.knockout;
        FilterScratch scratch;
        applyFilter(b, f.view(), 1, 1, scratch);
        expectPixel(f.at(4, 4), c.left, 1, c.name);
        expectPixel(f.at(11, 4), c.right, 1, c.name);
        expectPixel(f.at(8, 4), c.centre, 1, c.name);
        expectPixel(f.at(12, 4), c.outsideRight, 1, c.name);
    }
}

TEST(GradientBevel, TheDifferenceOfTheShiftedCopiesIndexesTheTable) {
    // 0 the full highlight, 128 flat (transparent), 255 the full shadow.
    Fixture f(16, 8, 4, 1, 12, 7, 0xFF00FF00u);
    BevelFilter b;
    b.gradient = {{0, 0xFFFF0000u}, {128, 0x00000000u}, {255, 0xFF0000FFu}};
    b.blurX = b.blurY = 0;
    b.distance = 2;
    FilterScratch scratch;
    applyFilter(b, f.view(), 1, 1, scratch);
    expectPixel(f.at(4, 4), 0xFFFF0000u, 1, "lit side");
    expectPixel(f.at(11, 4), 0xFF0000FFu, 1, "shaded side");
    expectPixel(f.at(8, 4), 0xFF00FF00u, 1, "flat: the source");
    // The shifted copy does reach x = 13, so this pixel is empty because the bevel is confined to
    // the source, not because it is too far away.
    expectPixel(f.at(13, 4), 0, 0, "outside an inner bevel");
}

TEST(ColorMatrix, WorksOnUnpremultipliedChannelsWithOffsetsIn255Units) {
    Fixture f(2, 1, 0, 0, 1, 1, 0xFFC80000u);
    // The fixture fills with one colour only, so the second pixel is set by hand, already
    // premultiplied: red 0x80 at alpha 0x80 is stored as 0x40.
    f.pixels[1] = 0x80400000u;  // half-transparent #800000
    ColorMatrixFilter swap;
    // Four rows of five: factors for red, green, blue and alpha, then the offset. The last row
    // keeps alpha.
    swap.m = {0, 0, 1, 0, 0, 0, 1, 0, 0, 10, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};  // R'=B, G'=G+10, B'=R
    FilterScratch scratch;
    applyFilter(swap, f.view(), 1, 1, scratch);
    expectPixel(f.at(0, 0), 0xFF000AC8u, 0, "opaque");
    // Straight colour is 0, 10, 128; times 128 / 255 that is 0, 5, 64. An offset added to the
    // premultiplied value would leave green at 10.
    expectPixel(f.at(1, 0), 0x80000540u, 1, "half alpha: #000a80 premultiplied");
}

TEST(Convolution, EdgesClampOrTakeTheDefaultColourAndAlphaMayStay) {
    // Both arguments are copies, so the filter works on its own fixture and `box` can be altered
    // between runs.
    auto run = [](Fixture f, ConvolutionFilter c) {
        FilterScratch scratch;
        applyFilter(c, f.view(), 1, 1, scratch);
        return f;
    };
    ConvolutionFilter box;
    box.matrixX = 3;
    box.matrixY = 1;
    box.matrix = {1, 1, 1};
    box.divisor = 3;
    // A uniform picture stays uniform when the edges clamp.
    const Fixture clamped = run(Fixture(4, 1, 0, 0, 4, 1, 0xFF408020u), box);
    expectPixel(clamped.at(0, 0), 0xFF408020u, 0, "clamped edge");
    // Without clamping the default colour (transparent) comes in at the edges.
    box.clamp = false;
    const Fixture open = run(Fixture(4, 1, 0, 0, 4, 1, 0xFFFFFFFFu), box);
    expectPixel(open.at(1, 0), 0xFFFFFFFFu, 0, "inside");
    // One of the three samples is the transparent default: (0 + 255 + 255) / 3 = 170.
    EXPECT_EQ(open.alpha(0, 0), 170);
    // PreserveAlpha convolves the colour only; a divisor of 0 counts as 1.
    box.preserveAlpha = true;
    box.divisor = 0;
    box.matrix = {0, 0.5f, 0};
    const Fixture kept = run(Fixture(4, 1, 0, 0, 4, 1, 0xFFC86432u), box);
    expectPixel(kept.at(2, 0), 0xFF643219u, 1, "halved colour, alpha kept");
    // A matrix larger than the filter allows leaves the picture alone.
    ConvolutionFilter huge;
    huge.matrixX = huge.matrixY = MAX_CONVOLUTION_SIDE + 1;
    // Zero weights would wipe out the picture's own colour if this matrix ran, so an unchanged
    // pixel shows that it didn't.
    huge.matrix.assign(std::size_t(huge.matrixX) * std::size_t(huge.matrixY), 0.0f);
    const Fixture untouched = run(Fixture(3, 3, 0, 0, 3, 3, 0xFF123456u), huge);
    expectPixel(untouched.at(1, 1), 0xFF123456u, 0, "untouched");
}

TEST(LayerColourTransform, AppliesToStraightColourAndPremultipliesAgain) {
    Fixture f(2, 1, 0, 0, 1, 1, 0xFFFF0000u);
    ColorTransform half;
    // Multipliers count in 256ths, so 128 halves alpha. Straight red stays 255 and only its
    // premultiplied value drops to 0x80.
    half.multA = 128;
    applyColorTransform(f.view(), half);
    expectPixel(f.at(0, 0), 0x80800000u, 1, "half alpha");
    // A transparent pixel has no straight colour to recover and must come out as exactly 0.
    EXPECT_EQ(f.at(1, 0), 0u);
}

TEST(Filters, HostileParametersStayBounded) {
    Fixture f(8, 8, 2, 2, 6, 6, 0xFFFFFFFFu);
    ShadowFilter s;
    s.blurX = std::numeric_limits<float>::quiet_NaN();
    s.blurY = 1e30f;
    s.distance = -1e30f;
    s.angle = std::numeric_limits<float>::infinity();
    s.passes = 1000;
    s.strength = -5;
    FilterScratch scratch;
    // No pixel is checked after this call; the point is that it returns with a NaN, an infinity
    // and huge sizes among its parameters.
    applyFilter(s, f.view(), 1, 1, scratch);
    const FilterMargin m = filterMargin(s, 1, 1);
    // The bound allows 128 pixels for each permitted pass, the largest offset, and one pixel for
    // rounding.
    EXPECT_LE(m.x, MAX_FILTER_PASSES * 128 + int(MAX_FILTER_DISTANCE) + 1);
    EXPECT_LE(m.y, MAX_FILTER_PASSES * 128 + int(MAX_FILTER_DISTANCE) + 1);
    // A blur far wider than the picture flattens it to what little of it is left in reach.
    applyFilter(BlurFilter{1e9f, -1e9f, 2}, f.view(), 1e9f, -1, scratch);
    EXPECT_LT(f.alpha(4, 4), 8);
}

}  // namespace
}  // namespace player::raster
