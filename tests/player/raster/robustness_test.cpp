// Hostile input: non-finite and huge coordinates, degenerate surfaces and paints. Nothing may be
// written outside the surface, and every call must return.
#include "surface.h"

#include <gtest/gtest.h>

#include <limits>

namespace player::raster::testing {
namespace {

// Feeds the canvas outlines, strokes, paints and surfaces that break ordinary arithmetic, and
// checks memory rather than pictures. Surfaces with guards around their pixels show stray writes,
// and a single word stands in as the storage of canvases that must refuse to draw. The resulting
// colours are mostly left open, because such input has no one right picture; a call that never
// returned would show as a test that does not finish.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Robustness, HostileCoordinatesStayInside) {
    struct Case {
        const char* name;
        Path path;
    };
    auto huge = [] {
        Path p;
        p.moveTo({-1e30f, -1e30f});
        p.quadTo({1e30f, -1e30f}, {1e30f, 1e30f});
        p.lineTo({-1e30f, 1e30f});
        p.close();
        return p;
    };
    auto manyCurves = [] {
        Path p;
        p.moveTo({0, 0});
        // Each curve is millions of pixels long though it ends near the surface, so cutting curves
        // into pieces by length alone would cost enormous time and memory over 5000 of them.
        for (int i = 0; i < 5000; ++i) p.quadTo({float(i % 7) * 1e6f, -3e6f}, {float(i % 13), 40});
        return p;
    };
    Path truncated;  // verbs promising more points than there are
    // These verbs need 1 + 1 + 2 = 4 points but only two follow, so a reader that trusts the verbs
    // runs past the end at the curve.
    truncated.verbs = {Path::Verb::Move, Path::Verb::Line, Path::Verb::Quad};
    truncated.points = {{1, 1}, {30, 5}};
    Case cases[] = {
        {"nan", polygon({{kNaN, 3}, {20, kNaN}, {kNaN, kNaN}, {5, 30}})},
        {"infinities", polygon({{-kInf, -kInf}, {kInf, 5}, {10, kInf}})},
        {"huge", huge()},
        {"huge thin sliver", polygon({{-1e30f, 10}, {1e30f, 10.001f}, {1e30f, 10.002f}})},
        {"many huge curves", manyCurves()},
        {"open outline", [] {
             Path p;
             p.moveTo({5, 5});
             p.lineTo({10, 30});
             return p;
         }()},
        {"truncated", truncated},
        {"empty", Path{}},
    };
    const Stroke strokes[] = {{3, Cap::Round, Cap::Square, Join::Miter, 1e30f},
                              {kNaN, Cap::Square, Cap::Round, Join::Round, kNaN},
                              {1e30f, Cap::None, Cap::None, Join::Bevel, 3},
                              {kInf, Cap::Round, Cap::Round, Join::Round, 3}};
    for (Case& c : cases) {
        Surface s(32, 24);
        Mask mask(32, 24);
        s.canvas().fillPath(c.path, FillRule::EvenOdd, solid(0xFF808080u));
        // The mask is still empty here, so this fill runs entirely clipped away; the next call
        // then fills the same mask.
        s.canvas().fillPath(c.path, FillRule::NonZero, solid(0x80FFFFFFu), &mask);
        s.canvas().fillMask(c.path, FillRule::NonZero, mask);
        for (const Stroke& st : strokes) s.canvas().strokePath(c.path, st, solid(0xFF00FF00u));
        EXPECT_TRUE(s.guardsIntact()) << c.name;
    }
}

TEST(Robustness, HostilePaints) {
    Gradient g;
    g.kind = Gradient::Kind::Focal;
    g.focal = kNaN;
    g.stops = {{200, 0xFFFF0000u}, {10, 0xFF0000FFu}};  // out of order
    g.toDevice = {kNaN, 0, 0, 1, 0, 0};
    Gradient huge = g;
    huge.kind = Gradient::Kind::Radial;
    huge.spread = Spread::Reflect;
    // The product 1e-30 * 1e-30 underflows to zero in float, so the determinant vanishes although
    // no entry on the diagonal is zero.
    huge.toDevice = {1e-30f, 1e30f, 0, 1e-30f, 1e30f, -1e30f};
    Gradient noStops;
    const std::uint32_t pixel = 0xFF123456u;
    BitmapFill bitmap;
    bitmap.bitmap = {&pixel, 1, 1, 1};
    // Undoing this matrix would put x near -1e50, beyond float and any integer, so a position
    // cannot simply be converted to a pixel index.
    bitmap.toDevice = {1e-20f, 0, 0, 1e-20f, 1e30f, 0};
    BitmapFill flat = bitmap;
    flat.toDevice = {0, 0, 0, 0, 0, 0};
    const Paint paints[] = {Paint{g, {}}, Paint{huge, {}}, Paint{noStops, {}}, Paint{bitmap, {}}, Paint{flat, {}}};
    for (const Paint& p : paints) {
        Surface s(16, 16);
        // The rectangle overhangs every side, so the paint is asked for whole rows and the
        // clipping is exercised too.
        s.canvas().fillPath(rect(-5, -5, 40, 40), FillRule::NonZero, p);
        EXPECT_TRUE(s.guardsIntact());
    }
}

TEST(Robustness, DegenerateSurfaces) {
    std::uint32_t word = 0x12345678u;
    Canvas none(nullptr, 10, 10, 40);
    Canvas zero(&word, 0, 0, 0);
    // Four pixels need 16 bytes per row, but the stride gives 2 and the storage holds only one
    // pixel.
    Canvas badStride(&word, 4, 1, 2);
    for (Canvas* c : {&none, &zero, &badStride}) {
        c->clear(0xFFFFFFFFu);
        c->fillPath(rect(0, 0, 4, 4), FillRule::NonZero, solid(0xFFFFFFFFu));
        c->strokePath(rect(0, 0, 4, 4), Stroke{}, solid(0xFFFFFFFFu));
        Mask m(0, 0);
        c->fillMask(rect(0, 0, 4, 4), FillRule::NonZero, m);
    }
    EXPECT_EQ(word, 0x12345678u);
    // A mask smaller than the canvas receives only what fits.
    Surface s(16, 16);
    Mask small(3, 2);
    s.canvas().fillMask(rect(0, 0, 16, 16), FillRule::NonZero, small);
    for (std::uint8_t v : small.coverage()) EXPECT_EQ(v, 255);
}

}  // namespace
}  // namespace player::raster::testing
