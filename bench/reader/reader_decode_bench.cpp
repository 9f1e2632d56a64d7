// Decoding one 1024x768 photo-like frame: the ZARP frame decoder in its three pixel formats against
// libpng, libspng and QOI decoding the same picture. Then real pictures (a wallpaper, a photo, a
// large photo with an alpha ramp) and 4096x2304 frames, each against libpng on the same picture.
#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "picture_fixture.h"
#include "reader/frame_decoder.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

const zarp::bench::Picture& picture() {
    static const zarp::bench::Picture p = zarp::bench::makePhotoLikePicture(kWidth, kHeight);
    return p;
}

void decodeZarp(benchmark::State& state, std::string_view tag) {
    const std::vector<std::uint8_t> file = zarp::bench::encodeContainer(picture(), tag);
    if (file.empty()) {
        state.SkipWithError("encoding failed");
        return;
    }
    for (auto _ : state) {
        auto frame = zarp::decodeFrame(file, 0);
        if (!frame) {
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(frame->pixels.data());
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Decodes frame 0 of file into out on every iteration: a buffer the caller keeps, as the libpng
// runs below decode, so no frame-sized allocation per decode.
void runZarpInto(benchmark::State& state, const std::vector<std::uint8_t>& file, std::vector<std::uint32_t>& out) {
    for (auto _ : state) {
        if (!zarp::decodeFrameInto(file, 0, out)) {
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}

void decodeZarpInto(benchmark::State& state, std::string_view tag) {
    const std::vector<std::uint8_t> file = zarp::bench::encodeContainer(picture(), tag);
    if (file.empty()) {
        state.SkipWithError("encoding failed");
        return;
    }
    std::vector<std::uint32_t> out(static_cast<std::size_t>(kWidth) * kHeight);
    runZarpInto(state, file, out);
}

void BM_Zarp565(benchmark::State& state) { decodeZarp(state, "565 "); }
void BM_Zarp565Into(benchmark::State& state) { decodeZarpInto(state, "565 "); }
void BM_Zarp55X5Into(benchmark::State& state) { decodeZarpInto(state, "55X5"); }
void BM_ZarpARGBInto(benchmark::State& state) { decodeZarpInto(state, "ARGB"); }
void BM_Zarp55X5(benchmark::State& state) { decodeZarp(state, "55X5"); }
void BM_ZarpARGB(benchmark::State& state) { decodeZarp(state, "ARGB"); }

// libpng's simplified API straight into ARGB words (BGRA bytes on a little-endian machine).
// Decodes png into out as ARGB words on every iteration, with libpng's simplified API.
void runLibpngToArgb(benchmark::State& state, const std::vector<std::uint8_t>& png, std::vector<std::uint32_t>& out) {
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
            state.SkipWithError("libpng refused the picture");
            return;
        }
        image.format = PNG_FORMAT_BGRA;
        if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
            state.SkipWithError("libpng decoding failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["file_bytes"] = static_cast<double>(png.size());
}

void BM_LibpngToArgb(benchmark::State& state) {
    const std::vector<std::uint8_t> png = zarp::bench::encodePng(picture());
    std::vector<std::uint32_t> out(static_cast<std::size_t>(kWidth) * kHeight);
    runLibpngToArgb(state, png, out);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// libspng into RGBA bytes (it has no ARGB word output; the swizzle is left out in its favour).
void BM_SpngToRgba(benchmark::State& state) {
    const std::vector<std::uint8_t> png = zarp::bench::encodePng(picture());
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
        if (!ctx || spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0 ||
            spng_decode_image(ctx.get(), out.data(), out.size(), SPNG_FMT_RGBA8, 0) != 0) {
            state.SkipWithError("spng decoding failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// QOI into RGBA bytes.
void BM_QoiToRgba(benchmark::State& state) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < picture().argb.size(); ++i) {
        const std::uint32_t v = picture().argb[i];
        rgba[4 * i] = static_cast<std::uint8_t>(v >> 16);
        rgba[4 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        rgba[4 * i + 2] = static_cast<std::uint8_t>(v);
        rgba[4 * i + 3] = static_cast<std::uint8_t>(v >> 24);
    }
    qoi_desc desc{kWidth, kHeight, 4, QOI_SRGB};
    int encodedSize = 0;
    std::unique_ptr<void, decltype(&std::free)> encoded(qoi_encode(rgba.data(), &desc, &encodedSize), std::free);
    if (!encoded) {
        state.SkipWithError("qoi encoding failed");
        return;
    }
    for (auto _ : state) {
        qoi_desc out{};
        std::unique_ptr<void, decltype(&std::free)> pixels(qoi_decode(encoded.get(), encodedSize, &out, 4), std::free);
        if (!pixels) {
            state.SkipWithError("qoi decoding failed");
            return;
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    state.counters["file_bytes"] = encodedSize;
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// A picture made on first use, shared by its benchmarks: the decoded frame and its encodings.
struct LazyPicture {
    std::function<zarp::bench::Picture()> make;
    std::unique_ptr<zarp::bench::Picture> made;
    const zarp::bench::Picture& get() {
        if (!made) made = std::make_unique<zarp::bench::Picture>(make());
        return *made;
    }
};

void decodeZarpOf(benchmark::State& state, LazyPicture& source, std::string_view tag) {
    const zarp::bench::Picture& p = source.get();
    const std::vector<std::uint8_t> file = p.width > 0 ? zarp::bench::encodeContainer(p, tag) : std::vector<std::uint8_t>{};
    if (file.empty()) {
        state.SkipWithError("picture missing or encoding failed");
        return;
    }
    std::vector<std::uint32_t> out(p.argb.size());
    runZarpInto(state, file, out);
}

void decodeLibpngOf(benchmark::State& state, LazyPicture& source) {
    const zarp::bench::Picture& p = source.get();
    const std::vector<std::uint8_t> png = p.width > 0 ? zarp::bench::encodePng(p) : std::vector<std::uint8_t>{};
    if (png.empty()) {
        state.SkipWithError("picture missing or encoding failed");
        return;
    }
    std::vector<std::uint32_t> out(p.argb.size());
    runLibpngToArgb(state, png, out);
    state.SetItemsProcessed(state.iterations() * p.width * p.height);
}

// Real pictures and large frames: name, how to make it, and the ZARP formats it is decoded in
// ("ARGB" rows hold at most 2048 pixels, so 4096-wide frames are 16-bit only).
void registerPictures() {
    struct Entry {
        const char* name;
        std::function<zarp::bench::Picture()> make;
        std::vector<std::string_view> tags;
    };
    static std::vector<Entry> entries = {
        {"wallpaper-1024x768", [] { return zarp::bench::loadPicture(BENCH_WALLPAPER); }, {"565 ", "55X5", "ARGB"}},
        {"photo-700x443", [] { return zarp::bench::loadPicture(BENCH_PHOTO); }, {"565 ", "55X5", "ARGB"}},
        {"alpha-photo-2048x1536",
         [] { return zarp::bench::withAlphaRamp(zarp::bench::scaled(zarp::bench::loadPicture(BENCH_WIDE_PHOTO), 2048, 1536)); },
         {"55X5", "ARGB"}},
        {"photo-like-4096x2304", [] { return zarp::bench::makePhotoLikePicture(4096, 2304); }, {"565 ", "55X5"}},
        {"wallpaper-4096x2304", [] { return zarp::bench::scaled(zarp::bench::loadPicture(BENCH_WIDE_PHOTO), 4096, 2304); },
         {"565 ", "55X5"}},
    };
    for (Entry& e : entries) {
        auto lazy = std::make_shared<LazyPicture>();
        lazy->make = e.make;
        for (const std::string_view tag : e.tags) {
            std::string tagName(tag.substr(0, tag.find(' ')));
            benchmark::RegisterBenchmark((std::string("real/") + e.name + "/zarp" + tagName).c_str(),
                                         [lazy, tag](benchmark::State& state) { decodeZarpOf(state, *lazy, tag); })
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark((std::string("real/") + e.name + "/libpng").c_str(),
                                     [lazy](benchmark::State& state) { decodeLibpngOf(state, *lazy); })
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

BENCHMARK(BM_Zarp565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zarp55X5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZarpARGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zarp565Into)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zarp55X5Into)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZarpARGBInto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngToArgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpngToRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QoiToRgba)->Unit(benchmark::kMillisecond);

// Frames wider than 256 pixels report every row on standard output, as the reader always has; the
// reports go to /dev/null here and the results to standard error, so the terminal is not timed.
int main(int argc, char** argv) {
    registerPictures();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
