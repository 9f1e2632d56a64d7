// Frame time of the drawing surface on a stage like the movie benchmark's: 640x480 with about
// 500 shapes (filled and stroked rectangles, ellipses, polygons and curves, some translucent or
// rotated), one gradient and one bitmap. Parts of the frame are also timed alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "player/raster/raster.h"

namespace {

using namespace player::raster;

constexpr int W = 640;
constexpr int H = 480;

// One drawing operation. The style matters only when stroke is set, and the rule only when it is
// not.
struct Item {
    Path path;
    Paint paint;
    bool stroke = false;
    Stroke style;
    FillRule rule = FillRule::NonZero;
};

// Approximates the ellipse with eight quadratic curves of 45 degrees each, then turns it by angle
// (in radians) about its centre.
Path ellipse(float cx, float cy, float rx, float ry, float angle) {
    const float ca = std::cos(angle), sa = std::sin(angle);
    auto at = [&](double a, double k) {
        const float x = float(rx * k * std::cos(a)), y = float(ry * k * std::sin(a));
        return Point{cx + ca * x - sa * y, cy + sa * x + ca * y};
    };
    // A control point must lie where the tangents at both ends of its arc meet, which is 1 /
    // cos(22.5°) ≈ 1.082 times the radius. Neighbouring curves then share a tangent and join
    // without a corner.
    const double step = std::numbers::pi / 4, k = 1 / std::cos(step / 2);
    Path p;
    p.moveTo(at(0, 1));
    for (int i = 0; i < 8; ++i) p.quadTo(at(step * (i + 0.5), k), at(step * (i + 1), 1));
    return p;
}

// The rotation is about the corner (x, y), not about the middle of the box.
Path box(float x, float y, float w, float h, float angle) {
    const float ca = std::cos(angle), sa = std::sin(angle);
    auto at = [&](float dx, float dy) { return Point{x + ca * dx - sa * dy, y + sa * dx + ca * dy}; };
    Path p;
    p.moveTo(at(0, 0));
    p.lineTo(at(w, 0));
    p.lineTo(at(w, h));
    p.lineTo(at(0, h));
    p.close();
    return p;
}

std::vector<Item> scene(const std::vector<std::uint32_t>& bitmap) {
    // Every shape draws from this one seeded generator, so adding or removing a single draw
    // changes all the shapes after it and makes timings incomparable with earlier ones.
    std::mt19937 rng(7);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto colour = [&](bool translucent) {
        const std::uint32_t a = translucent ? 0x80u : 0xFFu;
        return a << 24 | (std::uint32_t(rng()) & 0xFFFFFFu);
    };
    std::vector<Item> items;
    for (int i = 0; i < 500; ++i) {
        Item it;
        const float x = uni(0, W), y = uni(0, H), s = uni(8, 60);
        // Each of the five kinds comes up 100 times: upright box, turned box, ellipse,
        // self-crossing polygon and open curve. Only the curve is stroked without being filled.
        switch (i % 5) {
            case 0: it.path = box(x, y, s, s * 0.7f, 0); break;
            case 1: it.path = box(x, y, s, s * 0.5f, uni(0, 3)); break;
            case 2: it.path = ellipse(x, y, s * 0.5f, s * 0.3f, uni(0, 3)); break;
            case 3: {
                Path p;
                p.moveTo({x, y});
                for (int k = 0; k < 6; ++k) p.lineTo({x + uni(-s, s), y + uni(-s, s)});
                p.close();
                it.path = p;
                it.rule = FillRule::EvenOdd;
                break;
            }
            case 4: {
                Path p;
                p.moveTo({x, y});
                p.quadTo({x + s, y - s}, {x + 2 * s, y});
                p.quadTo({x + 3 * s, y + s}, {x + s, y + 2 * s});
                it.path = p;
                it.stroke = true;
                break;
            }
        }
        it.paint = Paint{colour(i % 3 == 0), {}};
        // Holds for 100 of the 500 shapes. The filled item is stored first and the same path is
        // then stored again as a stroke, so the outline lands on top. With the gradient and the
        // bitmap the scene has 602 items, 200 of them strokes.
        if (i % 5 != 4 && i % 4 == 0) {  // some shapes are outlined as well as filled
            items.push_back(it);
            it.stroke = true;
            it.paint = Paint{colour(false), {}};
        }
        if (it.stroke) it.style = Stroke{uni(0, 4), Cap::Round, Cap::Round, i % 3 == 0 ? Join::Miter : Join::Round, 3};
        items.push_back(it);
    }
    Gradient g;
    g.kind = Gradient::Kind::Radial;
    g.stops = {{0, 0xFFFFFF00u}, {128, 0xC0FF0000u}, {255, 0xFF0000FFu}};
    // The scale maps a gradient coordinate of 16384 to 150 pixels across and 100 down from the
    // centre, which are the radii of the ellipse it fills.
    g.toDevice = {150.0f / 16384, 0, 0, 100.0f / 16384, 320, 240};
    items.push_back({ellipse(320, 240, 150, 100, 0), Paint{g, {}}, false, {}, FillRule::NonZero});
    BitmapFill b;
    // The fill is handed only the address of the pixels, so the caller keeps the vector alive as
    // long as the scene; run() does so by declaring it first.
    b.bitmap = {bitmap.data(), 64, 64, 64};
    // Scales by about 2 and turns by about 0.15 radians, matching the box below, whose side of 128
    // is twice the bitmap's 64.
    b.toDevice = {2.0f, 0.3f, -0.3f, 2.0f, 400, 50};
    b.smooth = true;
    items.push_back({box(400, 50, 128, 128, 0.15f), Paint{b, {}}, false, {}, FillRule::NonZero});
    return items;
}

// Filter 0 draws everything, 1 only the fills and 2 only the strokes. Clearing first gives
// translucent shapes the same background in every iteration; its cost is part of all three
// timings.
void draw(Canvas& c, const std::vector<Item>& items, int filter) {
    c.clear(0xFFFFFFFFu);
    for (const Item& it : items) {
        if (filter == 1 && it.stroke) continue;
        if (filter == 2 && !it.stroke) continue;
        if (it.stroke)
            c.strokePath(it.path, it.style, it.paint);
        else
            c.fillPath(it.path, it.rule, it.paint);
    }
}

void run(benchmark::State& state, int filter) {
    std::vector<std::uint32_t> bitmap(64 * 64);
    // The multiplication wraps at 32 bits and scatters the index; the shift leaves 24 bits of
    // colour under an opaque alpha.
    for (int i = 0; i < 64 * 64; ++i) bitmap[i] = 0xFF000000u | std::uint32_t(i * 2654435761u >> 8);
    const auto items = scene(bitmap);
    std::vector<std::uint32_t> frame(std::size_t(W) * H);
    Canvas canvas(frame.data(), W, H, W * 4);
    for (auto _ : state) {
        draw(canvas, items, filter);
        benchmark::DoNotOptimize(frame.data());
    }
    // Counts the whole scene, whatever the filter.
    state.counters["shapes"] = double(items.size());
}

void BM_Frame(benchmark::State& state) { run(state, 0); }
void BM_FillsOnly(benchmark::State& state) { run(state, 1); }
void BM_StrokesOnly(benchmark::State& state) { run(state, 2); }

// One paint over the whole stage: a 320x240 bitmap shown at twice its size (rotated a little,
// smoothed or not), or a radial gradient.
void BM_StagePaint(benchmark::State& state) {
    std::vector<std::uint32_t> bitmap(320 * 240);
    // With a 64-bit index the product does not wrap, and bits that reach the alpha byte are
    // covered by the OR with 0xFF000000.
    for (std::size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = 0xFF000000u | std::uint32_t(i * 2654435761u >> 8);
    std::vector<std::uint32_t> frame(std::size_t(W) * H);
    Canvas canvas(frame.data(), W, H, W * 4);
    Paint paint;
    // Argument 0 is the bitmap unsmoothed, 1 the bitmap smoothed and 2 the gradient.
    if (state.range(0) < 2) {
        BitmapFill b;
        b.bitmap = {bitmap.data(), 320, 240, 320};
        b.toDevice = {2.0f, 0.05f, -0.05f, 2.0f, 0, 0};
        b.smooth = state.range(0) == 1;
        paint.source = b;
    } else {
        Gradient g;
        g.kind = Gradient::Kind::Radial;
        g.stops = {{0, 0xFFFFFF00u}, {255, 0xFF0000FFu}};
        // Coordinate 16384 falls 300 pixels from the centre. The corners of the stage are 400
        // pixels away, so the area beyond the last stop is painted too.
        g.toDevice = {300.0f / 16384, 0, 0, 300.0f / 16384, 320, 240};
        paint.source = g;
    }
    const Path stage = box(0, 0, W, H, 0);
    for (auto _ : state) {
        canvas.fillPath(stage, FillRule::NonZero, paint);
        benchmark::DoNotOptimize(frame.data());
    }
}

BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StagePaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokesOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
