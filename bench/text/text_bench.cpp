// Measuring and drawing one 40-character line at 14 px through the player's callbacks,
// 10,000 calls each, with the default font (IPA Gothic) and with _sans (Liberation Sans).
// The rotated draw uses the cache of turned glyphs (one rendering per glyph and angle).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_instance.h"

using namespace zarp::animhost;

namespace {

const std::u16string kLine = u"The quick brown fox jumps over a lazy dog";  // 40 characters + '.'

// Members are initialised in declaration order, and that order matters here: player takes the
// address of host, and text takes line.c_str(), so host and line must stay above them.
struct BenchHost {
    HostInstance host;
    PlayerInstance player{nullptr, &host};
    std::vector<std::uint32_t> pixels;
    // The sentence has 41 characters, so the cut drops the final "g" and leaves the 40 that text
    // states.
    std::u16string line = kLine.substr(0, 40);
    PlayerText text{line.c_str(), TEXT_ENCODING_UTF16, 40};

    explicit BenchHost(const char16_t* face) {
        host.text.init(1);
        pixels.assign(400 * 40, 0xFFFFFFFFu);
        // Comes after the assign, which can move the storage that data() points to. The last
        // argument is the row length in bytes, 400 * 4 = 1600.
        host.text.attachFrameBuffer(pixels.data(), 400, 40, 400 * 4);
        if (face) {
            const std::u16string name = face;
            const PlayerText faceText{name.c_str(), TEXT_ENCODING_UTF16, static_cast<std::int32_t>(name.size())};
            const FontRequest request{&faceText, 14, 0, 0};
            void* font = nullptr;
            // With a null face or a failed create nothing is selected, and the run uses the font
            // the host starts with.
            if (SI_CreateFont(&player, &request, &font)) SI_SelectFont(&player, font);
        }
    }
};

void measureLine(benchmark::State& state, const char16_t* face) {
    // Built before the timed loop, so host and font setup are not measured.
    BenchHost bench(face);
    std::int32_t width = 0;
    for (auto _ : state) {
        SI_GetTextWidth(&bench.player, nullptr, &bench.text, &width);
        benchmark::DoNotOptimize(width);
    }
    state.counters["width_px"] = width;
}

void drawLine(benchmark::State& state, const char16_t* face, std::int32_t rotation) {
    BenchHost bench(face);
    const TextStyle style{2, 20, 0, 400, 0, 40, 200, 30, 30, rotation};
    for (auto _ : state) {
        benchmark::DoNotOptimize(SI_DrawText(&bench.player, 13, &bench.text, &style));
        // Makes the compiler treat the pixels as read, so their writes stay. The buffer is not
        // cleared between draws.
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(measureLine, default_font, nullptr)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(measureLine, sans, u"_sans")->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawLine, default_font, nullptr, 0)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawLine, sans, u"_sans", 0)->Iterations(10000)->Unit(benchmark::kMicrosecond);
// The angle is in 1/65536 degree: 5 * 65536 = 327680.
BENCHMARK_CAPTURE(drawLine, sans_rotated_5_degrees, u"_sans", 5 * 65536)
    ->Iterations(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
