/*
 * Makes the pictures the benchmarks read and encodes them. A picture is generated, decoded from a
 * file or derived from another one, and is held as straight-alpha 0xAARRGGBB words with the top
 * row first. The encoders take that form and return a complete container file or a PNG in memory.
 * Failures come back as an empty picture or an empty vector, so callers have to check for that.
 */
#include "picture_fixture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "imaging/picture.h"

#include "container/zarp_format.h"
#include "converter/pixel_stream_writer.h"

namespace zarp::bench {

Picture makePhotoLikePicture(int width, int height) {
    Picture p{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A generator with a fixed start value, so the same size yields the same picture every
            // time. Three of its upper bits give a jitter from -4 to 3.
            noise = noise * 1664525u + 1013904223u;
            const int jitter = static_cast<int>((noise >> 24) & 7) - 4;
            const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
            const double sky = 0.5 + 0.5 * std::sin(3.1 * fx + 1.7 * fy);
            const double hill = (fy > 0.55 + 0.1 * std::sin(9.0 * fx)) ? 1.0 : 0.0;
            const double sun = std::hypot(fx - 0.7, fy - 0.25) < 0.08 ? 1.0 : 0.0;
            int r = static_cast<int>(255 * (0.3 + 0.4 * sky) * (1 - hill) + 60 * hill + 180 * sun) + jitter;
            int g = static_cast<int>(255 * (0.4 + 0.3 * sky) * (1 - hill) + 140 * hill * (0.6 + 0.4 * fy)) + jitter;
            int b = static_cast<int>(255 * (0.6 + 0.4 * sky) * (1 - hill) + 40 * hill) + jitter;
            // The sums can leave the byte range: under a full sky value the sun brings red to
            // about 178 + 180 = 358.
            r = std::clamp(r, 0, 255);
            g = std::clamp(g, 0, 255);
            b = std::clamp(b, 0, 255);
            std::uint32_t a = 255;
            // The corner is tested first and so wins over the band. Colour is kept even where
            // alpha is 0. Sides shorter than 8 pixels have no such corner, because the division
            // gives 0.
            if (x < width / 8 && y < height / 8) a = 0;                          // transparent corner
            else if (y > height - height / 10) a = static_cast<std::uint32_t>(255 * fx);  // translucent band
            p.argb[static_cast<std::size_t>(y) * width + x] =
                (a << 24) | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                static_cast<std::uint32_t>(b);
        }
    }
    return p;
}

Picture loadPicture(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    imaging::Picture decoded;
    // A file that cannot be opened yields no bytes and ends here as well, giving a 0 × 0 picture.
    if (bytes.empty() || decoded.decodeFromMemory(bytes) != imaging::DecodeResult::Ok) return {};
    Picture p{decoded.width(), decoded.height(), {}};
    p.argb.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // The imaging layer counts rows from the bottom.
            const imaging::Bgra c = decoded.pixelWithAlpha(x, p.height - 1 - y);
            // Without an alpha channel the decoded alpha is ignored and the pixel counts as
            // opaque.
            const std::uint32_t a = decoded.hasAlphaChannel() ? c.alpha : 255;
            p.argb[static_cast<std::size_t>(y) * p.width + x] =
                (a << 24) | (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
        }
    }
    return p;
}

// Bilinear scaling with pixel centres lined up. It mixes four source pixels per result, so
// shrinking to less than half skips some of the source.
Picture scaled(const Picture& picture, int width, int height) {
    Picture out{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    // An empty source has no pixel to clamp to, so it has to leave before the lookups below.
    if (picture.width == 0 || picture.height == 0) return {};
    auto at = [&](int x, int y, int shift) {
        x = std::clamp(x, 0, picture.width - 1);
        y = std::clamp(y, 0, picture.height - 1);
        return static_cast<double>((picture.argb[static_cast<std::size_t>(y) * picture.width + x] >> shift) & 0xFF);
    };
    for (int y = 0; y < height; ++y) {
        // Going from 2 rows to 4, row 0 maps to -0.25. The floor gives y0 = -1 and fy = 0.75, and
        // clamping turns rows -1 and 0 both into row 0, so edges repeat. Truncating instead of
        // flooring would make the fraction negative.
        const double sy = (y + 0.5) * picture.height / height - 0.5;
        const int y0 = static_cast<int>(std::floor(sy));
        const double fy = sy - y0;
        for (int x = 0; x < width; ++x) {
            const double sx = (x + 0.5) * picture.width / width - 0.5;
            const int x0 = static_cast<int>(std::floor(sx));
            const double fx = sx - x0;
            std::uint32_t v = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const double top = at(x0, y0, shift) * (1 - fx) + at(x0 + 1, y0, shift) * fx;
                const double bottom = at(x0, y0 + 1, shift) * (1 - fx) + at(x0 + 1, y0 + 1, shift) * fx;
                // The weights add up to 1, so each mixed channel stays within 0 to 255 and cannot
                // spill into its neighbour.
                v |= static_cast<std::uint32_t>(std::lround(top * (1 - fy) + bottom * fy)) << shift;
            }
            out.argb[static_cast<std::size_t>(y) * width + x] = v;
        }
    }
    return out;
}

Picture withAlphaRamp(Picture picture) {
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Falls from 255 in the first column to 0 in the last; at width 5, column 1 gets 255 -
            // 63 = 192. The max avoids a division by zero for a picture one pixel wide.
            std::uint32_t a = 255 - static_cast<std::uint32_t>(255 * x / std::max(1, picture.width - 1));
            if (x < picture.width / 8 && y < picture.height / 8) a = 0;
            std::uint32_t& v = picture.argb[static_cast<std::size_t>(y) * picture.width + x];
            v = (v & 0x00FFFFFFu) | (a << 24);
        }
    }
    return picture;
}

namespace {

// Ordered-dither thresholds: each value from 0 to 15 occurs once in a 4x4 tile.
constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Computes value × levels / 255 plus threshold / 16, rounded down, in integers. For value 100 at 5
// bits that is 12.16 plus the threshold part, so thresholds 14 and 15 give 13 and the other
// fourteen give 12, which keeps the average brightness.
int quantise(int value, int bits, int threshold) {
    const int levels = (1 << bits) - 1;
    const int scaled = value * levels * 16 + threshold * 255;
    return std::min(levels, scaled / (255 * 16));
}

std::uint16_t pack565(std::uint32_t argb, int x, int y) {
    const int t = kBayer4[y & 3][x & 3];
    const int r = quantise((argb >> 16) & 0xFF, 5, t), g = quantise((argb >> 8) & 0xFF, 6, t),
              b = quantise(argb & 0xFF, 5, t);
    return static_cast<std::uint16_t>((r << 11) | (g << 5) | b);
}

// Packs a pixel in one of two layouts told apart by bit 5. Opaque pixels set it and keep five bits
// per colour; others leave it clear and hold four bits per colour plus a three-bit alpha level.
std::uint16_t pack55X5(std::uint32_t argb) {
    const int a = static_cast<int>(argb >> 24), r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // Rounds alpha to 0 to 7. Values up to 18 become 0 and pack as a zero word; values from 237
    // count as opaque.
    const int level = (a * 7 + 127) / 255;
    if (level == 0) return 0;
    if (level == 7) return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) | 0x20 | (b >> 3));
    // The level's bits go to positions 7, 6 and 4, stepping around bit 5. Alpha 182 gives level 5,
    // binary 101, which sets bits 7 and 4.
    return static_cast<std::uint16_t>(((r >> 4) << 12) | ((g >> 4) << 8) | ((level & 4) << 5) | ((level & 2) << 5) |
                                      ((level & 1) << 4) | (b >> 4));
}

}  // namespace

// Packs the pixels, compresses them and wraps the stream in a file with a single frame chunk. A
// tag other than the two tested in the loop is packed as dithered 565, which drops alpha.
std::vector<std::uint8_t> encodeContainer(const Picture& picture, std::string_view tag) {
    const std::size_t bpp = tag == TAG_ARGB8888 ? 4 : 2;
    const auto w = static_cast<std::size_t>(picture.width), h = static_cast<std::size_t>(picture.height);
    std::vector<std::uint8_t> packed(w * h * bpp);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint32_t argb = picture.argb[y * w + x];
            std::uint8_t* at = packed.data() + (y * w + x) * bpp;
            if (tag == TAG_ARGB8888)
                writeU32(at, argb, false);
            else if (tag == TAG_RGBA55X5)
                writeU16(at, pack55X5(argb), false);
            else
                writeU16(at, pack565(argb, static_cast<int>(x), static_cast<int>(y)), false);
        }
    }
    // Sized for the worst case first and cut to the written length after success.
    std::vector<std::uint8_t> stream(maxPixelStreamSize(w, h, bpp));
    const StreamResult result = writePixelStream(packed, w, h, stream, STREAM_BLOCK_SIZE, bpp, tag, nullptr);
    if (result.status != StreamStatus::Ok) return {};
    stream.resize(result.written);
    stream[7] = static_cast<std::uint8_t>(BYTE_ORDER_BIG);

    std::vector<std::uint8_t> file(HEADER_SIZE + CHUNK_HEADER_SIZE);
    std::copy(MAGIC.begin(), MAGIC.end(), file.begin());
    writeBE32(file.data() + 8, static_cast<std::uint32_t>(w));
    writeBE32(file.data() + 12, static_cast<std::uint32_t>(h));
    std::copy(CHUNK_FRAME.begin(), CHUNK_FRAME.end(), file.begin() + 16);
    // The chunk length is taken before padding, so it covers the stream alone.
    writeBE32(file.data() + 20, static_cast<std::uint32_t>(stream.size()));
    file.insert(file.end(), stream.begin(), stream.end());
    // Pads with zeros to a multiple of four: 1021 bytes get 3 more. The outer remainder keeps an
    // already aligned file from getting 4.
    file.resize(file.size() + (4 - file.size() % 4) % 4, 0);
    return file;
}

std::vector<std::uint8_t> encodePng(const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_BGRA;  // a native little-endian ARGB word is B, G, R, A in memory
    png_alloc_size_t size = 0;
    // The first call only asks for the size; the second one writes, and the vector is then trimmed
    // to the length it reports.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.argb.data(), 0, nullptr)) return {};
    std::vector<std::uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, picture.argb.data(), 0, nullptr)) return {};
    png.resize(size);
    return png;
}

}  // namespace zarp::bench
