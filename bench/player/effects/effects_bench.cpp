// Filters and blend modes on the layer sizes movies give them: a 256 x 256 layer holding an opaque
// disc (a button or a logo with a glow), filtered at each quality (1 to 3 box passes), and a
// 640 x 480 layer composited onto a frame buffer of that size with a separable blend mode.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "player/raster/effects.h"

namespace {

using namespace player::raster;

// Each benchmark builds its filter and hands it to runFilter, which applies it to a fresh copy of
// the disc on every iteration. Composite runs its own loop over two full-size buffers.
constexpr int SIDE = 256;

std::vector<std::uint32_t> disc() {
    std::vector<std::uint32_t> pixels(std::size_t(SIDE) * SIDE, 0);
    // The radius is about 85.3, so some 42 clear pixels remain on each side for blurred edges to
    // spread into.
    const float c = SIDE / 2.0f, r = SIDE / 3.0f;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            // Distances are taken from pixel centres, which keeps the disc symmetric: columns 0
            // and 255 lie at -127.5 and +127.5.
            const float dx = float(x) + 0.5f - c, dy = float(y) + 0.5f - c;
            if (dx * dx + dy * dy <= r * r) pixels[std::size_t(y) * SIDE + std::size_t(x)] = 0xFFC83214u;
        }
    return pixels;
}

void runFilter(benchmark::State& state, const Filter& filter) {
    const std::vector<std::uint32_t> source = disc();
    std::vector<std::uint32_t> pixels;
    FilterScratch scratch;
    for (auto _ : state) {
        // The filter works in place, so the disc is restored each time; this copy is part of the
        // measured time.
        pixels = source;
        applyFilter(filter, LayerView{pixels.data(), 0, 0, SIDE, SIDE}, 1, 1, scratch);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
}

void Blur(benchmark::State& state) { runFilter(state, BlurFilter{16, 16, int(state.range(0))}); }

void Glow(benchmark::State& state) {
    ShadowFilter glow;
    glow.color = 0xFFFFFF00u;
    glow.blurX = glow.blurY = 16;
    glow.strength = 2;
    glow.passes = int(state.range(0));
    runFilter(state, glow);
}

void DropShadow(benchmark::State& state) {
    ShadowFilter shadow;
    shadow.blurX = shadow.blurY = 8;
    shadow.distance = 6;
    // 45 degrees in radians.
    shadow.angle = 0.785398f;
    shadow.passes = int(state.range(0));
    runFilter(state, shadow);
}

void Bevel(benchmark::State& state) {
    BevelFilter bevel;
    bevel.blurX = bevel.blurY = 8;
    bevel.distance = 4;
    bevel.angle = 0.785398f;
    bevel.passes = int(state.range(0));
    runFilter(state, bevel);
}

void ColourMatrix(benchmark::State& state) {
    ColorMatrixFilter m;
    // Four rows of five. The first three are equal, giving grey: the disc's 200, 50, 20 becomes 60
    // + 29.5 + 2.2 = 91.7. The last row keeps alpha.
    m.m = {0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0, 0, 0, 1, 0};
    runFilter(state, m);
}

void Convolution3x3(benchmark::State& state) {
    ConvolutionFilter c;
    c.matrixX = c.matrixY = 3;
    // The weights add up to 1, so flat areas keep their value (5 * 200 - 4 * 200 = 200) and only
    // edges change.
    c.matrix = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    runFilter(state, c);
}

void Composite(benchmark::State& state) {
    constexpr int W = 640, H = 480;
    std::vector<std::uint32_t> layer(std::size_t(W) * H, 0x80402010u);
    std::vector<std::uint32_t> frame(std::size_t(W) * H, 0xFF50A0DCu);
    const auto mode = static_cast<BlendMode>(state.range(0));
    // The frame is not reset, so later iterations blend onto the previous result.
    for (auto _ : state) {
        compositeLayer(LayerView{layer.data(), 0, 0, W, H}, Backdrop{frame.data(), 0, 0, W, H, W, false}, mode);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

// The range becomes state.range(0), the number of passes.
BENCHMARK(Blur)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Glow)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(DropShadow)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Bevel)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(ColourMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(Convolution3x3)->Unit(benchmark::kMillisecond);
// Normal, multiply, hard light.
BENCHMARK(Composite)->Arg(0)->Arg(3)->Arg(14)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
