// Block coder throughput against zlib (level 6), libdeflate (level 6) and LZ4 on the same blocks:
// three generated pixel data sets, the RGB565 rows of real pictures (two wallpapers and a photo),
// the ARGB rows of a large photo given an alpha ramp and of the first wallpaper (the picture the
// reader's ARGB benchmark decodes), and worst cases for the greedy match search.
// Throughput is counted in raw bytes; "ratio" is compressed / raw size. Beside the decoders,
// "flag-walk" times only the serial chain of finding each flag byte of the same blocks, which
// every decoder of them has to go through.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <lz4.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "container/zarp_format.h"
#include "codec/block_compressor.h"
#include "converter/pixel_stream_writer.h"
#include "codec/token_trace.h"
#include "codec/block_decompressor.h"
#include "flag_byte_walk.h"
#include "picture_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct DataSet {
    std::string name;
    std::vector<Bytes> blocks;
    std::size_t rawBytes = 0;
};

// Cuts a frame of 16-bit (or 32-bit) pixels into blocks of whole rows, as the stream writer does.
DataSet cut(std::string name, const Bytes& frame, std::size_t width, std::size_t bytesPerPixel = 2) {
    DataSet set{std::move(name), {}, frame.size()};
    const std::size_t height = frame.size() / (width * bytesPerPixel);
    const std::size_t b = zarp::nominalBlockSize(width, height, bytesPerPixel);
    for (std::size_t pos = 0; pos < frame.size(); pos += b)
        set.blocks.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(pos),
                                frame.begin() + static_cast<std::ptrdiff_t>(std::min(frame.size(), pos + b)));
    return set;
}

void put565(Bytes& out, int r, int g, int b) {
    r = std::clamp(r, 0, 255), g = std::clamp(g, 0, 255), b = std::clamp(b, 0, 255);
    const unsigned v = (static_cast<unsigned>(r >> 3) << 11) | (static_cast<unsigned>(g >> 2) << 5) | static_cast<unsigned>(b >> 3);
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

constexpr std::size_t W = 512, H = 512;

DataSet flatAreas() {
    std::mt19937 rng(1);
    std::vector<unsigned> colour(W * H, 0x808080);
    for (int rect = 0; rect < 60; ++rect) {
        const std::size_t x0 = rng() % W, y0 = rng() % H, w = 8 + rng() % 160, h = 8 + rng() % 160;
        const unsigned c = rng() & 0xFFFFFF;
        for (std::size_t y = y0; y < std::min(H, y0 + h); ++y)
            for (std::size_t x = x0; x < std::min(W, x0 + w); ++x) colour[y * W + x] = c;
    }
    Bytes frame;
    for (const unsigned c : colour) put565(frame, static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 255), static_cast<int>(c & 255));
    return cut("flat", frame, W);
}

DataSet ditheredGradient() {
    std::mt19937 rng(2);
    Bytes frame;
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x) {
            const int d = static_cast<int>(rng() % 8) - 4;  // what a dither leaves behind
            put565(frame, static_cast<int>(x / 2) + d, static_cast<int>(y / 2) + d, static_cast<int>((x + y) / 4) + d);
        }
    return cut("gradient", frame, W);
}

DataSet photoNoise() {
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 12.0);
    Bytes frame;
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x) {
            const double base = 128 + 60 * std::sin(static_cast<double>(x) / 37.0) * std::cos(static_cast<double>(y) / 23.0);
            put565(frame, static_cast<int>(base + noise(rng)), static_cast<int>(base * 0.8 + noise(rng)),
                   static_cast<int>(255 - base + noise(rng)));
        }
    return cut("photo", frame, W);
}

// Every third byte random, the two between always the same: each position's two-byte key is
// shared with a third of all earlier positions, while matches stay short.
DataSet equalKeys() {
    std::mt19937 rng(4);
    Bytes frame;
    while (frame.size() < W * H * 2) {
        frame.push_back(0x12);
        frame.push_back(0x34);
        frame.push_back(static_cast<std::uint8_t>(rng()));
    }
    frame.resize(W * H * 2);
    return cut("worst-equal-keys", frame, W);
}

// Bytes of only two values: every key has a long candidate list and matches of about 13 bytes.
DataSet binaryNoise() {
    std::mt19937 rng(6);
    Bytes frame(W * H * 2);
    for (auto& b : frame) b = static_cast<std::uint8_t>(rng() & 1);
    return cut("worst-binary", frame, W);
}

// One byte value broken by a random byte at random places (1 in 16): many earlier positions share
// a long prefix with each query position but no longer one.
DataSet brokenRuns() {
    std::mt19937 rng(7);
    Bytes frame(W * H * 2);
    for (auto& b : frame) b = rng() % 16 == 0 ? static_cast<std::uint8_t>(rng()) : 0x41;
    return cut("worst-broken-runs", frame, W);
}

// Two alternating byte values with random run lengths: long candidate lists and long matches.
DataSet runs() {
    std::mt19937 rng(5);
    Bytes frame;
    std::uint8_t v = 0;
    while (frame.size() < W * H * 2) {
        frame.insert(frame.end(), 1 + rng() % 300, v);
        v ^= 0xFF;
    }
    frame.resize(W * H * 2);
    return cut("worst-runs", frame, W);
}

DataSet realPicture() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    DataSet empty{"picture (missing)", {}, 0};
    if (!png_image_begin_read_from_file(&image, CODEC_BENCH_PICTURE)) return empty;
    image.format = PNG_FORMAT_RGB;
    Bytes rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return empty;
    }
    Bytes frame;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) put565(frame, rgb[i], rgb[i + 1], rgb[i + 2]);
    return cut("picture565", frame, image.width);
}

// The RGB565 rows of a real picture read through the converter's imaging layer.
DataSet realPicture565(std::string name, const char* path) {
    const zarp::bench::Picture p = zarp::bench::loadPicture(path);
    if (p.width == 0) return {name + " (missing)", {}, 0};
    Bytes frame;
    for (const std::uint32_t v : p.argb)
        put565(frame, static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255));
    return cut(std::move(name), frame, static_cast<std::size_t>(p.width));
}

// The ARGB rows (most significant byte first) of a picture.
DataSet argbRows(std::string name, const zarp::bench::Picture& p) {
    if (p.width == 0) return {name + " (missing)", {}, 0};
    Bytes frame;
    for (const std::uint32_t v : p.argb)
        for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<std::uint8_t>(v >> shift));
    return cut(std::move(name), frame, static_cast<std::size_t>(p.width), 4);
}

// A 2048x1536 photo given an alpha ramp.
DataSet alphaPhoto() {
    return argbRows("alpha-photo-argb",
                    zarp::bench::withAlphaRamp(zarp::bench::scaled(zarp::bench::loadPicture(CODEC_BENCH_WIDE_PHOTO), 2048, 1536)));
}

struct Codec {
    std::string name;
    // Compresses one block into `out` (sized by the codec), returns the stored length.
    std::function<std::size_t(const Bytes& in, Bytes& out)> compress;
    std::function<std::size_t(const Bytes& in, Bytes& out)> decompress;
    std::function<std::size_t(std::size_t raw)> bound;
};

std::vector<Codec> codecs() {
    static zarp::NullTraceSink nowhere;
    static zarp::TokenTrace trace(nowhere);
    static libdeflate_compressor* deflater = libdeflate_alloc_compressor(6);
    static libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    return {
        {"zarp",
         [](const Bytes& in, Bytes& out) {
             const auto n = zarp::compressBlockWithin(in, out, &trace);
             trace.flush();
             return n.value_or(0);
         },
         [](const Bytes& in, Bytes& out) { return zarp::decompressBlock(in, out).written; },
         [](std::size_t raw) { return zarp::maxCompressedBlockSize(raw); }},
        {"zlib6",
         [](const Bytes& in, Bytes& out) {
             uLongf len = out.size();
             compress2(out.data(), &len, in.data(), in.size(), 6);
             return static_cast<std::size_t>(len);
         },
         [](const Bytes& in, Bytes& out) {
             uLongf len = out.size();
             uncompress(out.data(), &len, in.data(), in.size());
             return static_cast<std::size_t>(len);
         },
         [](std::size_t raw) { return static_cast<std::size_t>(compressBound(raw)); }},
        {"libdeflate6",
         [](const Bytes& in, Bytes& out) { return libdeflate_zlib_compress(deflater, in.data(), in.size(), out.data(), out.size()); },
         [](const Bytes& in, Bytes& out) {
             std::size_t len = 0;
             libdeflate_zlib_decompress(inflater, in.data(), in.size(), out.data(), out.size(), &len);
             return len;
         },
         [](std::size_t raw) { return libdeflate_zlib_compress_bound(deflater, raw); }},
        {"lz4",
         [](const Bytes& in, Bytes& out) {
             return static_cast<std::size_t>(LZ4_compress_default(reinterpret_cast<const char*>(in.data()),
                                                                  reinterpret_cast<char*>(out.data()),
                                                                  static_cast<int>(in.size()), static_cast<int>(out.size())));
         },
         [](const Bytes& in, Bytes& out) {
             return static_cast<std::size_t>(LZ4_decompress_safe(reinterpret_cast<const char*>(in.data()),
                                                                 reinterpret_cast<char*>(out.data()),
                                                                 static_cast<int>(in.size()), static_cast<int>(out.size())));
         },
         [](std::size_t raw) { return static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(raw))); }},
    };
}

// The serial floor under any decoder of the same blocks: only finding each flag byte. Throughput
// is counted in raw bytes, as for the decoders, so the two compare directly.
void registerFlagByteWalk(const DataSet& set, std::shared_ptr<std::vector<Bytes>> packed) {
    benchmark::RegisterBenchmark(("decompress/" + set.name + "/flag-walk").c_str(), [&set, packed](benchmark::State& state) {
        zarp::bench::FlagByteWalk total;
        for (const Bytes& block : *packed) {
            const auto walk = zarp::bench::walkFlagBytes(block);
            if (!walk.endsAtStreamEnd) state.SkipWithError("a flag byte walk missed its block's end");
            total.flagBytes += walk.flagBytes;
            total.dataBytes += walk.dataBytes;
        }
        for (auto _ : state)
            for (const Bytes& block : *packed) benchmark::DoNotOptimize(zarp::bench::walkFlagBytes(block));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.rawBytes));
        const auto perRawByte = [&](std::size_t n) { return static_cast<double>(n) / static_cast<double>(set.rawBytes); };
        state.counters["flag_bytes_per_byte"] = perRawByte(total.flagBytes);
        state.counters["data_bytes_per_byte"] = perRawByte(total.dataBytes);
    });
}

void registerAll() {
    static std::vector<DataSet> sets = {flatAreas(),
                                         ditheredGradient(),
                                         photoNoise(),
                                         realPicture(),
                                         realPicture565("wallpaper565", CODEC_BENCH_WIDE_PHOTO),
                                         realPicture565("photo565", CODEC_BENCH_PHOTO),
                                         alphaPhoto(),
                                         argbRows("picture-argb", zarp::bench::loadPicture(CODEC_BENCH_PICTURE)),
                                         equalKeys(),
                                         runs(),
                                         binaryNoise(),
                                         brokenRuns()};
    static std::vector<Codec> all = codecs();
    for (const DataSet& set : sets) {
        if (set.blocks.empty()) continue;
        for (const Codec& codec : all) {
            // Compressed copies for the decompression runs, made once.
            auto packed = std::make_shared<std::vector<Bytes>>();
            std::size_t packedBytes = 0;
            for (const Bytes& block : set.blocks) {
                Bytes out(codec.bound(block.size()));
                out.resize(codec.compress(block, out));
                packedBytes += out.size();
                packed->push_back(std::move(out));
            }
            const double ratio = static_cast<double>(packedBytes) / static_cast<double>(set.rawBytes);
            benchmark::RegisterBenchmark(("compress/" + set.name + "/" + codec.name).c_str(),
                                         [&set, &codec, ratio](benchmark::State& state) {
                                             Bytes out(codec.bound(zarp::STREAM_BLOCK_SIZE));
                                             for (auto _ : state)
                                                 for (const Bytes& block : set.blocks) {
                                                     out.resize(codec.bound(block.size()));
                                                     benchmark::DoNotOptimize(codec.compress(block, out));
                                                 }
                                             state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.rawBytes));
                                             state.counters["ratio"] = ratio;
                                         });
            benchmark::RegisterBenchmark(("decompress/" + set.name + "/" + codec.name).c_str(),
                                         [&set, &codec, packed](benchmark::State& state) {
                                             Bytes out(zarp::STREAM_BLOCK_SIZE);
                                             std::size_t total = 0;
                                             for (auto _ : state)
                                                 for (const Bytes& block : *packed) total += codec.decompress(block, out);
                                             if (total != state.iterations() * set.rawBytes) state.SkipWithError("decoded size differs");
                                             state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.rawBytes));
                                         });
            if (codec.name == "zarp") registerFlagByteWalk(set, packed);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
