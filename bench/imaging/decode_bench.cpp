// The imaging layer's decode against the bare library decoding the same bytes into RGBA.
// Inputs are generated in memory: a 2000x1500 PNG, a 2000x1500 JPEG and a 400x300 GIF of 24
// frames. The layer's overhead is the ratio of each Layer* time to its Bare* peer.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int W = 2000;
constexpr int H = 1500;

// A smooth picture with some texture, so neither codec meets a trivial input.
std::vector<std::uint8_t> photoLikeRgb() {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(W) * H * 3);
    std::uint32_t noise = 1;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // A linear congruential generator that relies on unsigned wrap-around. Only the top
            // four bits are used, since the low bits of such a generator repeat after short
            // periods; they give a value from 0 to 15.
            noise = noise * 1664525u + 1013904223u;
            const int n = static_cast<int>(noise >> 28);
            std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * W + x) * 3;
            // No clamp is needed: red and green reach at most 228 + 15 = 243, and blue at most
            // (1999 + 1499) / 16 + 15 = 233.
            p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.01) + n);
            p[1] = static_cast<std::uint8_t>(128 + 100 * std::cos(y * 0.013) + n);
            p[2] = static_cast<std::uint8_t>((x + y) / 16 + n);
        }
    }
    return rgb;
}

// Encoded once, on the first call, and kept for the whole run. The benchmarks fetch the bytes
// before their timed loops, so encoding is never part of a measurement.
const Bytes& pngBytes() {
    static const Bytes bytes = [] {
        Bytes out;
        const auto rgb = photoLikeRgb();
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = W;
        image.height = H;
        image.format = PNG_FORMAT_RGB;
        png_alloc_size_t size = 0;
        // With a null buffer libpng only works out the size. The second call writes the data, and
        // the second resize trims the vector to the bytes really written.
        png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
        out.resize(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
        out.resize(size);
        return out;
    }();
    return bytes;
}

const Bytes& jpegBytes() {
    static const Bytes bytes = [] {
        const auto rgb = photoLikeRgb();
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        // The error manager has to be in place before jpeg_create_compress, which clears the rest
        // of the structure but keeps this pointer. The standard manager ends the process on a
        // fatal error, so no failure returns to this code.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = W;
        cinfo.image_height = H;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            // libjpeg's row type is not const, though compression only reads the rows.
            JSAMPROW row = const_cast<JSAMPROW>(rgb.data()) + static_cast<std::size_t>(cinfo.next_scanline) * W * 3;
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        // The memory destination's buffer belongs to the caller, so it is still valid after
        // jpeg_destroy_compress and has to be freed here.
        Bytes out(buffer, buffer + size);
        std::free(buffer);
        return out;
    }();
    return bytes;
}

constexpr int GIF_W = 400, GIF_H = 300, GIF_FRAMES = 24;

// giflib's output callback. UserData is the vector handed to EGifOpen, and giflib takes any return
// value other than the requested length as a write error.
int gifWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Frame 0 fills the screen; every later frame repaints a 200x150 rectangle that moves.
const Bytes& gifBytes() {
    static const Bytes bytes = [] {
        Bytes out;
        int error = 0;
        GifFileType* gif = EGifOpen(&out, gifWrite, &error);
        // Selects GIF89a, the version that defines the graphics control extension written before
        // each frame.
        EGifSetGifVersion(gif, true);
        std::vector<GifColorType> colours(256);
        // The third component wraps at 256: entry 40 gets 280 - 256 = 24.
        for (int i = 0; i < 256; ++i)
            colours[static_cast<std::size_t>(i)] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                                                                static_cast<GifByteType>(i * 7)};
        ColorMapObject* map = GifMakeMapObject(256, colours.data());
        EGifPutScreenDesc(gif, GIF_W, GIF_H, 8, 0, map);
        // The map can be freed at once because EGifPutScreenDesc makes its own copy.
        GifFreeMapObject(map);
        for (int f = 0; f < GIF_FRAMES; ++f) {
            // The delay of 10 is in hundredths of a second. Index 0 is declared transparent from
            // the second frame on, and the unspecified disposal leaves each frame in place under
            // the next.
            GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 10, f == 0 ? NO_TRANSPARENT_COLOR : 0};
            GifByteType ext[4];
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
            const int w = f == 0 ? GIF_W : 200, h = f == 0 ? GIF_H : 150;
            // The last frame, 23, lies at (184, 138) and ends at (384, 288), inside the 400x300
            // screen. The remainder would only begin to wrap the position with more frames.
            const int left = f == 0 ? 0 : (f * 8) % (GIF_W - w), top = f == 0 ? 0 : (f * 6) % (GIF_H - h);
            EGifPutImageDesc(gif, left, top, w, h, false, nullptr);
            std::vector<GifPixelType> line(static_cast<std::size_t>(w));
            for (int y = 0; y < h; ++y) {
                // Indexes in a later frame run from f to f + 66 + 29, at most 118, so the
                // transparent index 0 does not occur there and the whole rectangle is repainted.
                for (int x = 0; x < w; ++x) line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((x / 3 + y / 5 + f) & 255);
                EGifPutLine(gif, line.data(), w);
            }
        }
        // Closing writes the trailer and frees the encoder, so it must come before the bytes are
        // used.
        EGifCloseFile(gif, &error);
        return out;
    }();
    return bytes;
}

// Each iteration starts with a new Picture, so no state from the previous decode can shorten the
// next one. The frame has to be selected before the decode call.
void layerDecode(benchmark::State& state, const Bytes& bytes, int frame) {
    for (auto _ : state) {
        zarp::imaging::Picture p;
        p.selectFrame(frame);
        if (p.decodeFromMemory(bytes) != zarp::imaging::DecodeResult::Ok) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(p.pixels().data());
    }
}

void BM_LayerPng(benchmark::State& state) { layerDecode(state, pngBytes(), 0); }
void BM_LayerJpeg(benchmark::State& state) { layerDecode(state, jpegBytes(), 0); }
void BM_LayerGifLastFrame(benchmark::State& state) { layerDecode(state, gifBytes(), GIF_FRAMES - 1); }

void BM_BarePng(benchmark::State& state) {
    const Bytes& bytes = pngBytes();
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        // The format is set after the header has been read, because begin_read fills this field
        // with the file's own format. PNG_IMAGE_SIZE depends on it: 2000 × 1500 × 4 = 12,000,000
        // bytes.
        image.format = PNG_FORMAT_RGBA;
        std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
        benchmark::DoNotOptimize(rgba.data());
    }
}

void BM_BareJpeg(benchmark::State& state) {
    const Bytes& bytes = jpegBytes();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        // jpeg_read_header chooses a default output colour space, so the override belongs between
        // it and jpeg_start_decompress. This libjpeg-turbo extension writes four bytes per pixel
        // with alpha at 255.
        cinfo.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height * 4);
        while (cinfo.output_scanline < cinfo.output_height) {
            // Up to 16 rows are offered per call, but the library may fill fewer. The pointers are
            // therefore set again from output_scanline each time, and n shrinks near the end, to
            // 12 when 12 rows remain, so that none points past the buffer.
            JSAMPROW rows[16];
            const JDIMENSION first = cinfo.output_scanline;
            const JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - first);
            for (JDIMENSION i = 0; i < n; ++i) rows[i] = rgba.data() + static_cast<std::size_t>(first + i) * cinfo.output_width * 4;
            jpeg_read_scanlines(&cinfo, rows, n);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(rgba.data());
    }
}

// A read position over bytes it does not own; pos never exceeds their size.
struct Reader {
    const Bytes* bytes;
    std::size_t pos;
};
int gifRead(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    // Since pos stays within the size, the subtraction cannot wrap. At the end of the data the
    // callback returns 0, which giflib sees as a failed read.
    const std::size_t k = std::min(static_cast<std::size_t>(n), r->bytes->size() - r->pos);
    std::memcpy(out, r->bytes->data() + r->pos, k);
    r->pos += k;
    return static_cast<int>(k);
}

// Paints frame f of a slurped GIF over an RGBA canvas of the screen's size.
void paintGifFrame(const GifFileType& gif, int f, std::vector<std::uint32_t>& canvas) {
    const SavedImage& img = gif.SavedImages[f];
    GraphicsControlBlock gcb;
    // Fills in defaults first, so a frame without a control extension gets NO_TRANSPARENT_COLOR,
    // which is -1 and matches no index. The cast is needed because giflib's parameter is not
    // const.
    DGifSavedExtensionToGCB(const_cast<GifFileType*>(&gif), f, &gcb);
    // A frame's own colour table takes precedence over the global one.
    const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif.SColorMap;
    for (int y = 0; y < img.ImageDesc.Height; ++y) {
        for (int x = 0; x < img.ImageDesc.Width; ++x) {
            const int idx = img.RasterBits[y * img.ImageDesc.Width + x];
            // A skipped pixel keeps what earlier frames painted. Disposal modes are not applied,
            // which suits the generated GIF, where frames simply pile up.
            if (idx == gcb.TransparentColor) continue;
            const GifColorType c = map->Colors[idx];
            // For frame 23 the first pixel goes to 138 × 400 + 184 = 55384.
            canvas[static_cast<std::size_t>(y + img.ImageDesc.Top) * gif.SWidth + x + img.ImageDesc.Left] =
                0xFF000000u | (std::uint32_t{c.Red} << 16) | (std::uint32_t{c.Green} << 8) | c.Blue;
        }
    }
}

// giflib's own whole-file read, then every frame painted over an RGBA canvas.
void BM_BareGifLastFrame(benchmark::State& state) {
    const Bytes& bytes = gifBytes();
    for (auto _ : state) {
        Reader reader{&bytes, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&reader, gifRead, &error);
        DGifSlurp(gif);
        std::vector<std::uint32_t> canvas(static_cast<std::size_t>(gif->SWidth) * gif->SHeight, 0);
        for (int f = 0; f < gif->ImageCount; ++f) {
            paintGifFrame(*gif, f, canvas);
        }
        DGifCloseFile(gif, &error);
        benchmark::DoNotOptimize(canvas.data());
    }
}

// The converter's pattern: every frame in turn. The layer continues from the frame before; the
// peer reads the file once with giflib and hands out an RGBA copy of the canvas per frame.
void BM_LayerGifEveryFrame(benchmark::State& state) {
    const Bytes& bytes = gifBytes();
    for (auto _ : state) {
        // One Picture serves all frames of an iteration, which lets the layer carry on from the
        // frame before. A new iteration starts from nothing.
        zarp::imaging::Picture p;
        for (int f = 0; f < GIF_FRAMES; ++f) {
            p.selectFrame(f);
            if (p.decodeFromMemory(bytes) != zarp::imaging::DecodeResult::Ok) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(p.pixels().data());
        }
    }
}

void BM_BareGifEveryFrame(benchmark::State& state) {
    const Bytes& bytes = gifBytes();
    for (auto _ : state) {
        Reader reader{&bytes, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&reader, gifRead, &error);
        DGifSlurp(gif);
        std::vector<std::uint32_t> canvas(static_cast<std::size_t>(gif->SWidth) * gif->SHeight, 0);
        for (int f = 0; f < gif->ImageCount; ++f) {
            paintGifFrame(*gif, f, canvas);
            std::vector<std::uint32_t> frame = canvas;
            benchmark::DoNotOptimize(frame.data());
        }
        DGifCloseFile(gif, &error);
    }
}

// Each bare decode is registered just before its layer peer, so the two times to be compared stand
// next to each other in the output.
BENCHMARK(BM_BarePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGifLastFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerGifLastFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGifEveryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerGifEveryFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
