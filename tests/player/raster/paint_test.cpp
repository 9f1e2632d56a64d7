// Paints: solid blending, colour transforms, gradients and their spread modes, bitmap sampling,
// and masks confining the drawing.
#include "surface.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>
#include <vector>

namespace player::raster::testing {
namespace {

// Covers each pixel of a w x h surface completely, so edge coverage doesn't enter into the
// expected colours.
Path whole(int w, int h) { return rect(0, 0, float(w), float(h)); }

TEST(Blending, SourceOverIntoOpaqueAndTransparentPixels) {
    struct Case {
        const char* name;
        std::uint32_t background, paint, expected;
    };
    // Surface pixels hold straight colour, so blending has to divide by the resulting alpha. Half
    // red over half blue: alpha is 128 + 128 * 127 / 255, about 192 (0xC0). Red is 128 / 192 of
    // 255, about 170 (0xAA), and blue the remaining third, 85 (0x55). Over nothing, red stays 0xFF
    // and only alpha drops.
    const Case cases[] = {
        {"opaque over opaque", 0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u},
        {"half red over blue", 0xFF0000FFu, 0x80FF0000u, 0xFF80007Fu},
        {"half red over nothing", 0x00000000u, 0x80FF0000u, 0x80FF0000u},
        {"half red over half blue", 0x800000FFu, 0x80FF0000u, 0xC0AA0055u},
        {"transparent paint", 0xFF123456u, 0x00FFFFFFu, 0xFF123456u},
    };
    for (const Case& c : cases) {
        Surface s(4, 4, c.background);
        s.canvas().fillPath(whole(4, 4), FillRule::NonZero, solid(c.paint));
        const std::uint32_t got = s.at(1, 1);
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int(got >> shift & 0xFF), int(c.expected >> shift & 0xFF), 1) << c.name << " shift " << shift;
    }
}

// A row of pixels, each covered to its own level (a sliver of the pixel's right side), blended
// over destinations that vary pixel by pixel, against source-over worked out in floating point.
// Covers solid and shaded paints, opaque and translucent, over opaque and translucent straight
// pixels (mixed within groups of neighbours) and over premultiplied ones.
TEST(Blending, EachCoverageLevelOverVaryingDestinations) {
    // In 256ths of a pixel. The list mixes runs of full and empty pixels with single partial ones,
    // and its 23 entries leave a remainder of three after the groups of four, so the end of the
    // row is tested too.
    const int levels[] = {0,   256, 1, 128, 255, 256, 256, 256, 256, 64,  0, 0,
                          0,   0,   200, 256, 17,  256, 256, 99,  256, 3, 0};
    constexpr int kWidth = int(std::size(levels));
    Path slivers;
    for (int x = 0; x < kWidth; ++x) {
        // A pixel of level 0 gets no geometry at all, and is later required to be unchanged to the
        // bit.
        if (levels[x] == 0) continue;
        // The sliver is as tall as the pixel, so its area is its width: level 64 at x = 9 spans
        // 9.75 to 10, a quarter. 256ths are exact in float here, so the coverage carries no error
        // of its own.
        const Path r = rect(float(x + 1) - float(levels[x]) / 256, 0, float(x + 1), 1);
        // Verbs and points must grow together, since the verbs consume the points in order. Joined
        // in one path, the slivers are drawn by a single fill that meets all levels in one row.
        slivers.verbs.insert(slivers.verbs.end(), r.verbs.begin(), r.verbs.end());
        slivers.points.insert(slivers.points.end(), r.points.begin(), r.points.end());
    }
    // One colour, but drawn through the shaded path.
    auto flat = [](std::uint32_t argb) {
        Gradient g;
        // Equal stops give the same colour at any position, so the gradient's place and spread
        // don't matter and the result can be compared with the solid case.
        g.stops = {{0, argb}, {255, argb}};
        g.toDevice = {1.0f / 16384, 0, 0, 1.0f / 16384, 10, 0};
        return Paint{g, {}};
    };
    struct PaintCase {
        const char* name;
        Paint paint;
        std::uint32_t colour;
    };
    // The colour is repeated beside the paint because the expected values are worked out from it,
    // and a gradient paint has no single colour to read.
    const PaintCase paints[] = {
        {"opaque colour", solid(0xFF2080C0u), 0xFF2080C0u},
        {"translucent colour", solid(0x90E03010u), 0x90E03010u},
        {"opaque shade", flat(0xFF2080C0u), 0xFF2080C0u},
        {"translucent shade", flat(0x90E03010u), 0x90E03010u},
    };
    enum class Destination { Opaque, Translucent, Premultiplied };
    const char* const destinationNames[] = {"over opaque", "over translucent", "over premultiplied"};
    auto channel = [](std::uint32_t v, int shift) { return double((v >> shift) & 0xFF); };
    for (const PaintCase& pc : paints) {
        for (Destination kind : {Destination::Opaque, Destination::Translucent, Destination::Premultiplied}) {
            std::vector<std::uint32_t> pixels(kWidth);
            for (int x = 0; x < kWidth; ++x) {
                // The multiplier moves all three channels from pixel to pixel. Towards the end of
                // the row the sum passes 24 bits, and the mask keeps the carry out of alpha.
                const std::uint32_t rgb = std::uint32_t(x * 0x0B1D27 + 0x203040) & 0xFFFFFF;
                // Translucent: every third pixel opaque, so some groups of four are all opaque.
                const std::uint32_t a = kind == Destination::Opaque ? 255 : (x % 3 == 0 || x >= 16) ? 255 : 130 + 5 * x;
                // Where it isn't 255, the translucent alpha runs from 135 at x = 1 to 200 at x =
                // 14; from x = 16 on the pixels are opaque.
                std::uint32_t v = a << 24 | rgb;
                if (kind == Destination::Premultiplied) {
                    // Starts again from alpha alone and adds each channel scaled by a / 255 and
                    // rounded, which keeps it no greater than alpha.
                    v = a << 24;
                    for (int shift = 0; shift < 24; shift += 8)
                        v |= std::uint32_t(channel(rgb, shift) * a / 255 + 0.5) << shift;
                }
                pixels[std::size_t(x)] = v;
            }
            // The fill overwrites `pixels`, and the expected result needs the old destination.
            const std::vector<std::uint32_t> before = pixels;
            // The canvas draws straight into the vector. The stride is in bytes, four to a pixel.
            Canvas canvas(pixels.data(), kWidth, 1, kWidth * 4,
                          kind == Destination::Premultiplied ? PixelLayout::Premultiplied : PixelLayout::Straight);
            canvas.fillPath(slivers, FillRule::NonZero, pc.paint);
            const std::string name = std::string(pc.name) + " " + destinationNames[int(kind)];
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t d = before[std::size_t(x)], got = pixels[std::size_t(x)];
                const double cover = levels[x] / 256.0;
                // Coverage scales the paint's alpha first, then source-over applies. At x = 1 the
                // translucent colour has alpha 144 and full coverage; over alpha 135 it keeps 1 -
                // 144 / 255 = 0.435 of the destination, so the result is 144 + 58.8, about 203.
                const double sa = channel(pc.colour, 24) * cover;
                const double da = channel(d, 24);
                const double keep = 1 - sa / 255;
                const double outA = sa + da * keep;
                EXPECT_NEAR(channel(got, 24), outA, 1) << name << " pixel " << x;
                for (int shift = 0; shift < 24; shift += 8) {
                    // Both sides are brought to premultiplied form before they are added; a
                    // premultiplied destination is in that form already.
                    const double s = channel(pc.colour, shift) * sa / 255;
                    const double dp =
                        kind == Destination::Premultiplied ? channel(d, shift) : channel(d, shift) * da / 255;
                    double out = s + dp * keep;
                    // Straight pixels store colour divided by alpha. A result of alpha 0 has no
                    // colour to recover, hence the guard. The division also enlarges rounding
                    // errors, so colour is allowed 2 where alpha is allowed 1.
                    if (kind != Destination::Premultiplied) out = outA > 0 ? out * 255 / outA : 0;
                    EXPECT_NEAR(channel(got, shift), out, 2) << name << " pixel " << x << " shift " << shift;
                }
                if (levels[x] == 0) {
                    // Exact equality, because even a trip through premultiplied form and back
                    // could change a translucent pixel by rounding.
                    EXPECT_EQ(got, d) << name << " pixel " << x;
                }
            }
        }
    }
}

TEST(Blending, ColourTransformAppliesToThePaint) {
    ColorTransform halfRedPlusBlue;
    halfRedPlusBlue.multR = 128;
    halfRedPlusBlue.addB = 40;
    ColorTransform fade;
    fade.multA = 0;
    fade.addA = 64;
    struct Case {
        const char* name;
        ColorTransform ct;
        std::uint32_t expected;
    };
    // Multipliers are in 256ths and additions in 255ths. Red 200 * 128 / 256 is 100 (0x64), and
    // blue 0 + 40 is 0x28. In the second case alpha becomes 0 + 64, and red 200 at 64 / 255 over
    // the black surface is 50 (0x32).
    const Case cases[] = {
        {"multiply and add", halfRedPlusBlue, 0xFF640028u},
        {"alpha replaced", fade, 0xFF320000u},
    };
    for (const Case& c : cases) {
        Surface s(4, 4);
        s.canvas().fillPath(whole(4, 4), FillRule::NonZero, Paint{std::uint32_t{0xFFC80000u}, c.ct});
        const std::uint32_t got = s.at(2, 2);
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int(got >> shift & 0xFF), int(c.expected >> shift & 0xFF), 1) << c.name << " shift " << shift;
    }
    // Composition: inner first, then outer.
    ColorTransform inner;
    inner.multG = 128;
    inner.addG = 10;
    ColorTransform outer;
    outer.multG = 512;
    outer.addG = -4;
    // Green 200 becomes 110 in the inner transform and 216 in the outer. The product has to hold
    // the same: factor 256 and offset 2 * 10 - 4 = 16. The other way round, the result would not
    // be 216, so a swapped order is caught.
    EXPECT_EQ((outer * inner).apply(0xFF00C800u), outer.apply(inner.apply(0xFF00C800u)));
}

// A gradient whose square maps onto x from x0 to x1 across the whole surface height.
Gradient linearAcross(float x0, float x1, Spread spread, std::vector<GradientStop> stops) {
    Gradient g;
    g.kind = Gradient::Kind::Linear;
    g.stops = std::move(stops);
    g.spread = spread;
    // The gradient square runs from -16384 to 16384, so the scale divides the width by 32768 and
    // the offset is its middle. For 20 to 60, -16384 lands on 40 - 20 = 20 and 16384 on 60.
    g.toDevice = {(x1 - x0) / 32768.0f, 0, 0, 1, (x0 + x1) / 2, 0};
    return g;
}

TEST(Gradient, LinearEndsAndSpreadModes) {
    const std::vector<GradientStop> blackToWhite = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
    struct Case {
        const char* name;
        Spread spread;
        int x;
        int expected;  // grey level
    };
    // Gradient from x = 20 to x = 60; the pixel centre x + 0.5 sits at t = (x + 0.5 - 20) / 40 and
    // shows grey 255 t.
    const Case cases[] = {
        {"start", Spread::Pad, 20, 3},
        {"middle", Spread::Pad, 40, 131},
        {"end", Spread::Pad, 59, 252},
        {"pad before", Spread::Pad, 5, 0},
        {"pad after", Spread::Pad, 75, 255},
        {"repeat after", Spread::Repeat, 70, 67},     // t 1.2625 as 0.2625
        {"repeat before", Spread::Repeat, 10, 194},   // t -0.2375 as 0.7625
        {"reflect after", Spread::Reflect, 70, 188},  // t 1.2625 as 0.7375
        {"reflect before", Spread::Reflect, 10, 61},  // t -0.2375 as 0.2375
    };
    for (const Case& c : cases) {
        // The ramp fills the middle 40 pixels and leaves 20 on either side, where the spread modes
        // differ.
        Surface s(80, 4);
        s.canvas().fillPath(whole(80, 4), FillRule::NonZero, Paint{linearAcross(20, 60, c.spread, blackToWhite), {}});
        EXPECT_NEAR(s.red(c.x, 1), c.expected, 2) << c.name;
    }
}

// A circle of radius 20 around the centre of pixel (40, 40).
Gradient circleGradient(Gradient::Kind kind, Spread spread, float focal = 0) {
    Gradient g;
    g.kind = kind;
    g.stops = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
    g.spread = spread;
    g.focal = focal;
    // The gradient's radius of 16384 units becomes 20 pixels. With the centre at 40.5 rather than
    // 40, pixel (40, 40) samples position 0 exactly and whole pixel offsets are exact distances.
    g.toDevice = {20.0f / 16384, 0, 0, 20.0f / 16384, 40.5f, 40.5f};
    return g;
}

TEST(Gradient, RadialAndFocalPositions) {
    struct Case {
        const char* name;
        Gradient::Kind kind;
        Spread spread;
        float focal;
        int x, y, expected;
    };
    // Radial position is distance / 20: (65, 40) is 25 away, so t is 1.25, repeated as 0.25 (64)
    // and reflected as 0.75 (191). Focal 0.5 puts the focus at half the radius, x = 50, and t is
    // the share of the way from there to the circle. x = 55 is 5 of 10 pixels to the near edge
    // (128), x = 30 is 20 of 30 to the far edge (170).
    const Case cases[] = {
        {"radial centre", Gradient::Kind::Radial, Spread::Pad, 0, 40, 40, 0},
        {"radial half way", Gradient::Kind::Radial, Spread::Pad, 0, 40, 50, 128},
        {"radial diagonal", Gradient::Kind::Radial, Spread::Pad, 0, 52, 56, 255},  // distance 20
        {"radial pad outside", Gradient::Kind::Radial, Spread::Pad, 0, 70, 40, 255},
        {"radial repeat", Gradient::Kind::Radial, Spread::Repeat, 0, 65, 40, 64},    // t 1.25
        {"radial reflect", Gradient::Kind::Radial, Spread::Reflect, 0, 65, 40, 191},  // t 1.25
        {"focal at focus", Gradient::Kind::Focal, Spread::Pad, 0.5f, 50, 40, 0},
        {"focal towards near edge", Gradient::Kind::Focal, Spread::Pad, 0.5f, 55, 40, 128},
        {"focal towards far edge", Gradient::Kind::Focal, Spread::Pad, 0.5f, 30, 40, 170},
        {"focal on circle", Gradient::Kind::Focal, Spread::Pad, 0.5f, 40, 60, 255},
        {"focal zero is radial", Gradient::Kind::Focal, Spread::Pad, 0, 40, 50, 128},
    };
    for (const Case& c : cases) {
        Surface s(80, 80);
        s.canvas().fillPath(whole(80, 80), FillRule::NonZero, Paint{circleGradient(c.kind, c.spread, c.focal), {}});
        EXPECT_NEAR(s.red(c.x, c.y), c.expected, 2) << c.name;
    }
}

TEST(Gradient, StopsColourTransformAndLinearRgb) {
    Gradient g = linearAcross(0, 80, Spread::Pad, {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}});
    struct Case {
        const char* name;
        bool linearRgb;
        ColorTransform ct;
        int x, red, blue;
    };
    ColorTransform noBlue;
    noBlue.multB = 0;
    const Case cases[] = {
        {"sRGB middle", false, {}, 40, 129, 129},
        {"linear RGB middle", true, {}, 40, 188, 188},  // linear 0.506 is sRGB 0.74
        {"transformed stops", false, noBlue, 79, 255, 0},
    };
    for (const Case& c : cases) {
        // The gradient is shared by the cases, so the flag is set each time round and none depends
        // on the one before.
        g.linearRgb = c.linearRgb;
        Surface s(80, 2);
        s.canvas().fillPath(whole(80, 2), FillRule::NonZero, Paint{g, c.ct});
        EXPECT_NEAR(s.red(c.x, 0), c.red, 2) << c.name;
        EXPECT_NEAR(s.blue(c.x, 0), c.blue, 2) << c.name;
    }
    // Three stops: the middle one is reached exactly half way.
    Gradient three = linearAcross(0, 256, Spread::Pad, {{0, 0xFF000000u}, {128, 0xFFFF0000u}, {255, 0xFF0000FFu}});
    // At 256 pixels wide, pixel x sits at (x + 0.5) / 256 of the ramp. x = 128 falls on stop 128,
    // and x = 64 at about 64.25 of 255, half way from black to red.
    Surface s(256, 2);
    s.canvas().fillPath(whole(256, 2), FillRule::NonZero, Paint{three, {}});
    EXPECT_NEAR(s.red(128, 0), 255, 3);
    EXPECT_NEAR(s.blue(128, 0), 0, 3);
    EXPECT_NEAR(s.blue(255, 0), 255, 2);
    EXPECT_NEAR(s.red(64, 0), 128, 3);
}

TEST(Bitmap, NearestSmoothRepeatAndClipped) {
    // 2 x 2 premultiplied pixels, red green / blue white, shown 4 device pixels per bitmap pixel
    // from (8, 8).
    const std::array<std::uint32_t, 4> pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    struct Case {
        const char* name;
        bool repeat, smooth;
        int x, y;
        std::uint32_t expected;
    };
    // Device x maps to (x + 0.5 - 8) / 4. x = 17 gives 2.375, which wraps to 0.375 (red) or clamps
    // to the last column (green); x = 5 gives -0.625, which wraps to 1.375 or clamps to 0. Smooth
    // sampling blends between bitmap pixel centres: x = 11 is 0.875, so 0.375 of the way from red
    // to green, 159 and 96. At the repeating corner the wrapped neighbours weigh 1/8 along each
    // axis.
    const Case cases[] = {
        {"nearest top left", false, false, 9, 9, 0xFFFF0000u},
        {"nearest top right", false, false, 13, 9, 0xFF00FF00u},
        {"nearest bottom left", false, false, 9, 14, 0xFF0000FFu},
        {"nearest bottom right", true, false, 14, 14, 0xFFFFFFFFu},
        {"repeat right of it", true, false, 17, 9, 0xFFFF0000u},
        {"repeat left of it", true, false, 5, 9, 0xFF00FF00u},
        {"clipped right of it", false, false, 17, 9, 0xFF00FF00u},
        {"clipped left of it", false, false, 5, 9, 0xFFFF0000u},
        {"clipped far below", false, false, 30, 30, 0xFFFFFFFFu},
        {"smooth between red and green", false, true, 11, 9, 0xFF9F6000u},
        {"smooth clipped corner", false, true, 9, 9, 0xFFFF0000u},
        {"smooth repeat corner", true, true, 9, 9, 0xFFC72020u},
    };
    for (const Case& c : cases) {
        BitmapFill fill;
        fill.bitmap = {pixels.data(), 2, 2, 2};
        fill.toDevice = {4, 0, 0, 4, 8, 8};
        fill.repeat = c.repeat;
        fill.smooth = c.smooth;
        Surface s(32, 32);
        s.canvas().fillPath(whole(32, 32), FillRule::NonZero, Paint{fill, {}});
        const std::uint32_t got = s.at(c.x, c.y);
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int(got >> shift & 0xFF), int(c.expected >> shift & 0xFF), 2) << c.name << " shift " << shift;
    }
}

// Positions far from the bitmap, or steps longer than a tile, take a slower route that must give
// the same pixels.
TEST(Bitmap, FarPositionsAndLargeSteps) {
    const std::array<std::uint32_t, 4> pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    struct Case {
        const char* name;
        Matrix toDevice;
        bool repeat, smooth;
        int x, y;
        std::uint32_t expected;
    };
    const Case cases[] = {
        // 10000 bitmap pixels per device pixel: (5.5, 5.5) is bitmap (55000, 55000), clamped to the corner.
        {"clipped far", {0.0001f, 0, 0, 0.0001f, 0, 0}, false, false, 5, 5, 0xFFFFFFFFu},
        {"clipped far smooth", {0.0001f, 0, 0, 0.0001f, 0, 0}, false, true, 5, 5, 0xFFFFFFFFu},
        // Four bitmap pixels per device pixel, repeating: (3.5, 0.5) is (14, 2), wrapped to (0, 0).
        {"repeat long steps", {0.25f, 0, 0, 0.25f, 0, 0}, true, false, 3, 0, 0xFFFF0000u},
        // Three per device pixel: (1.5, 0.5) is (4.5, 1.5) wrapped to (0.5, 1.5); (2.5, 2.5) to (1.5, 1.5).
        {"repeat three per pixel", {1.0f / 3, 0, 0, 1.0f / 3, 0, 0}, true, false, 1, 0, 0xFF0000FFu},
        {"repeat three per pixel further", {1.0f / 3, 0, 0, 1.0f / 3, 0, 0}, true, false, 2, 2, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        BitmapFill fill;
        fill.bitmap = {pixels.data(), 2, 2, 2};
        fill.toDevice = c.toDevice;
        fill.repeat = c.repeat;
        fill.smooth = c.smooth;
        Surface s(8, 8);
        s.canvas().fillPath(whole(8, 8), FillRule::NonZero, Paint{fill, {}});
        // Exact, unlike the test above: nearest sampling copies one bitmap pixel, and the smooth
        // case has all its neighbours clamped to the same corner, so no mixing rounds the value.
        EXPECT_EQ(s.at(c.x, c.y), c.expected) << c.name;
    }
}

TEST(Bitmap, TranslucentPixelsAndColourTransform) {
    const std::uint32_t halfWhite = 0x80808080u;  // premultiplied
    BitmapFill fill;
    fill.bitmap = {&halfWhite, 1, 1, 1};
    // One bitmap pixel stretched over the whole surface, so the sampling position cannot affect
    // the result.
    fill.toDevice = {8, 0, 0, 8, 0, 0};
    Surface plain(8, 8);
    plain.canvas().fillPath(whole(8, 8), FillRule::NonZero, Paint{fill, {}});
    // The stored 128 already includes alpha, so over black it stays 128. Taken for straight colour
    // it would be multiplied again and give about 64.
    EXPECT_NEAR(plain.red(3, 3), 128, 1);
    EXPECT_EQ(plain.alpha(3, 3), 255);

    ColorTransform noRed;
    noRed.multR = 0;
    Surface transformed(8, 8);
    transformed.canvas().fillPath(whole(8, 8), FillRule::NonZero, Paint{fill, noRed});
    EXPECT_EQ(transformed.red(3, 3), 0);
    // The transform applies to straight colour, here white at half alpha. Clearing red must leave
    // green at 255 straight, 128 once premultiplied again.
    EXPECT_NEAR(transformed.green(3, 3), 128, 1);

    // A bitmap that cannot be shown draws nothing rather than garbage.
    BitmapFill missing;
    Surface none(8, 8);
    none.canvas().fillPath(whole(8, 8), FillRule::NonZero, Paint{missing, {}});
    EXPECT_EQ(none.at(3, 3), 0xFF000000u);
}

TEST(Masks, ClipConfinesDrawingAndMasksUnite) {
    Surface s(16, 8);
    Mask left(16, 8);
    // The right edge at 8.5 leaves column 8 half covered, so one mask offers full, partial and
    // empty coverage. Coverage is indexed by row times width plus column.
    s.canvas().fillMask(rect(0, 0, 8.5f, 8), FillRule::NonZero, left);
    EXPECT_EQ(left.coverage()[3 * 16 + 2], 255);
    EXPECT_NEAR(left.coverage()[3 * 16 + 8], 128, 1);
    EXPECT_EQ(left.coverage()[3 * 16 + 12], 0);

    s.canvas().fillPath(whole(16, 8), FillRule::NonZero, solid(0xFFFFFFFFu), &left);
    EXPECT_EQ(s.red(2, 3), 255);
    // Mask coverage scales the paint like edge coverage: white at 128 / 255 over black gives 128.
    EXPECT_NEAR(s.red(8, 3), 128, 1);
    EXPECT_EQ(s.red(12, 3), 0);

    // Union: two half-covered edges on the same pixel make three quarters.
    Mask both(16, 8);
    s.canvas().fillMask(rect(0, 0, 4.5f, 8), FillRule::NonZero, both);
    s.canvas().fillMask(rect(4.5f, 0, 16, 8), FillRule::NonZero, both);
    // The second fill adds to the mask instead of replacing it. The halves combine as 0.5 + 0.5 -
    // 0.5 * 0.5 = 0.75, or 191, although the two shapes together cover the pixel exactly; a mask
    // keeps amounts, not which part was covered.
    EXPECT_NEAR(both.coverage()[4], 191, 1);
    EXPECT_EQ(both.coverage()[12], 255);

    // A mask built inside a clip holds the intersection.
    Mask inner(16, 8);
    s.canvas().fillMask(rect(6, 0, 16, 8), FillRule::NonZero, inner, &left);
    // The shape starts at x = 6 and the clip ends at 8.5. Column 3 lies in the clip alone, column
    // 10 in the shape alone, and only column 7 in both.
    EXPECT_EQ(inner.coverage()[3], 0);
    EXPECT_EQ(inner.coverage()[7], 255);
    EXPECT_EQ(inner.coverage()[10], 0);

    // Outside a smaller mask nothing is drawn.
    Mask small(4, 4);
    // The mask is filled by hand, fully open, so what is missing in the drawing comes from its
    // size. The pixels checked lie inside it, to its right and below it.
    std::fill(small.coverage().begin(), small.coverage().end(), std::uint8_t{255});
    Surface t(16, 8);
    t.canvas().fillPath(whole(16, 8), FillRule::NonZero, solid(0xFFFFFFFFu), &small);
    EXPECT_EQ(t.red(3, 3), 255);
    EXPECT_EQ(t.red(5, 3), 0);
    EXPECT_EQ(t.red(3, 5), 0);
}

}  // namespace
}  // namespace player::raster::testing
