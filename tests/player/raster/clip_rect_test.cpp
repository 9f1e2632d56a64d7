// A clip rectangle on the canvas: inside it every pixel comes out exactly as drawing without it
// (gradients and bitmaps step from the start of each span, so a span cut at the rectangle could
// differ), and nothing outside it changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "tests/player/raster/surface.h"

namespace {

using namespace player::raster;
using namespace player::raster::testing;

constexpr int W = 64, H = 48;
constexpr std::uint32_t BACKGROUND = 0xFF102030u;

std::vector<std::uint32_t> checker() {
    std::vector<std::uint32_t> pixels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) pixels[std::size_t(y * 16 + x)] = ((x ^ y) & 1) ? 0xFFE0A040u : 0x80204080u;
    return pixels;
}

struct Case {
    const char* name;
    bool stroke;
    int paint;  // 0 solid, 1 linear gradient, 2 radial gradient, 3 smooth bitmap, 4 nearest repeating bitmap
    PixelRect clip;
};

Paint paintOf(int kind, const std::vector<std::uint32_t>& bitmap) {
    Gradient g;
    g.stops = {{0, 0xFFFF0000u}, {128, 0x8000FF00u}, {255, 0xFF0000FFu}};
    // Turned and scaled so positions step by awkward fractions along a row.
    g.toDevice = {0.0013f, 0.0007f, -0.0007f, 0.0013f, 31.3f, 22.7f};
    BitmapFill fill;
    fill.bitmap = {bitmap.data(), 16, 16, 16};
    fill.toDevice = {2.37f, 0.81f, -0.81f, 2.37f, 5.3f, 1.9f};
    switch (kind) {
    case 1: return Paint{g, {}};
    case 2: g.kind = Gradient::Kind::Radial; return Paint{g, {}};
    case 3: return Paint{fill, {}};
    case 4: fill.smooth = false; fill.repeat = true; return Paint{fill, {}};
    default: return solid(0xC0F0E0D0u);
    }
}

TEST(CanvasClipRect, InsideMatchesUnclippedDrawingAndOutsideStaysUntouched) {
    const std::vector<std::uint32_t> bitmap = checker();
    const Case cases[] = {
        {"solid fill", false, 0, {10, 5, 40, 30}},
        {"linear gradient", false, 1, {17, 3, 23, 47}},
        {"radial gradient", false, 2, {0, 20, 64, 21}},
        {"smooth bitmap", false, 3, {33, 9, 61, 40}},
        {"nearest repeating bitmap", false, 4, {5, 5, 37, 12}},
        {"stroke with a gradient", true, 1, {20, 10, 50, 44}},
        {"rectangle beyond the surface", false, 3, {-20, -20, 30, 500}},
        {"empty rectangle", false, 0, {30, 30, 30, 40}},
    };
    const Path shape = quadCircle({30.4f, 24.6f}, 21.3f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface whole(W, H, BACKGROUND), clipped(W, H, BACKGROUND);
        const Paint paint = paintOf(c.paint, bitmap);
        Stroke stroke;
        stroke.width = 5.5f;
        stroke.join = Join::Miter;
        clipped.canvas().clipTo({&c.clip, 1});
        for (Surface* s : {&whole, &clipped}) {
            if (c.stroke) {
                s->canvas().strokePath(shape, stroke, paint);
            } else {
                s->canvas().fillPath(shape, FillRule::NonZero, paint);
            }
        }
        int painted = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const bool in = x >= c.clip.x0 && x < c.clip.x1 && y >= c.clip.y0 && y < c.clip.y1;
                ASSERT_EQ(clipped.at(x, y), in ? whole.at(x, y) : BACKGROUND) << x << "," << y;
                painted += in && whole.at(x, y) != BACKGROUND;
            }
        }
        // The rectangles that are not empty cut through what was drawn.
        if (!c.clip.empty()) {
            EXPECT_GT(painted, 0);
        }
        EXPECT_TRUE(clipped.guardsIntact());
    }
}

TEST(CanvasClipRect, SeveralRectanglesClearAndPaintTheirUnionOnly) {
    Surface s(W, H, BACKGROUND), whole(W, H, BACKGROUND);
    // Two apart and one beyond the surface's corner.
    const PixelRect rects[] = {{3, 4, 9, 7}, {20, 2, 25, 30}, {60, 44, 90, 90}};
    s.canvas().clipTo(rects);
    ASSERT_TRUE(s.canvas().clipped());
    s.canvas().clear(0xFFFFFFFFu);
    int white = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) white += s.at(x, y) == 0xFFFFFFFFu;
    EXPECT_EQ(white, 6 * 3 + 5 * 28 + 4 * 4);
    EXPECT_EQ(s.at(3, 4), 0xFFFFFFFFu);
    EXPECT_EQ(s.at(9, 6), BACKGROUND);
    // One row of the circle crosses two rectangles: each keeps its part.
    const Path circle = quadCircle({20, 12}, 14.5f);
    s.canvas().fillPath(circle, FillRule::NonZero, solid(0x80FF0000u));
    whole.canvas().clear(0xFFFFFFFFu);
    whole.canvas().fillPath(circle, FillRule::NonZero, solid(0x80FF0000u));
    int painted = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const bool in = std::any_of(std::begin(rects), std::end(rects), [&](const PixelRect& r) {
                return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
            });
            ASSERT_EQ(s.at(x, y), in ? whole.at(x, y) : BACKGROUND) << x << "," << y;
            painted += in && s.at(x, y) != 0xFFFFFFFFu;
        }
    }
    EXPECT_GT(painted, 0);
    s.canvas().unclip();
    EXPECT_FALSE(s.canvas().clipped());
    s.canvas().fillPath(rect(0, 0, W, H), FillRule::NonZero, solid(0xFF000000u));
    EXPECT_EQ(s.at(60, 40), 0xFF000000u);
    EXPECT_TRUE(s.guardsIntact());
}

}  // namespace
