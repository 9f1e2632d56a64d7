#include "converter/frame_dither.h"

#include <algorithm>
#include <vector>

#include "imaging/picture.h"

namespace zarp {
namespace {

// Spreads e = v & 7 of one channel: 7/16 right, 1/16 up-right (always 0 for e < 8), 5/16 up and 3/16
// up-left, then keeps the top five bits of v and repeats bits 5..7 in bits 0..2.
inline void diffuse(std::int16_t& v, std::int16_t& right, std::int16_t& up, std::int16_t& upLeft) {
    const int e = v & 7;
    right = static_cast<std::int16_t>(right + (7 * e) / 16);
    up = static_cast<std::int16_t>(up + (5 * e) / 16);
    upLeft = static_cast<std::int16_t>(upLeft + (3 * e) / 16);
    v = static_cast<std::int16_t>((v & ~7) | (v >> 5));
}

inline std::uint8_t clampChannel(std::int16_t v) {
    return static_cast<std::uint8_t>(std::clamp<int>(v, 0, 255));
}

}  // namespace

void ditherWorkBuffer(std::span<DitherPixel> pixels, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const std::size_t w = static_cast<std::size_t>(width);
    if (pixels.size() != w * static_cast<std::size_t>(height)) return;
    for (std::size_t y = 0; y + 1 < static_cast<std::size_t>(height); ++y) {
        DitherPixel* row = pixels.data() + y * w;
        DitherPixel* above = row + w;
        for (std::size_t x = 0; x + 1 < w; ++x) {
            DitherPixel& p = row[x];
            DitherPixel& right = row[x + 1];
            DitherPixel& up = above[x];
            // Linear index (y + 1)·w + x − 1: for x = 0 this is the last pixel of row y.
            DitherPixel& upLeft = pixels[(y + 1) * w + x - 1];
            diffuse(p.blue, right.blue, up.blue, upLeft.blue);
            diffuse(p.red, right.red, up.red, upLeft.red);
            diffuse(p.green, right.green, up.green, upLeft.green);
        }
    }
}

void ditherFrame(imaging::Picture& picture) {
    if (picture.transparentIndex() >= 0) return;
    const int width = picture.width();
    const int height = picture.height();
    if (width < 2 || height < 2) return;  // no pixel is visited, nothing changes
    const std::size_t w = static_cast<std::size_t>(width);
    const auto pixels = picture.pixels();  // bottom row first, the work buffer's order
    std::vector<DitherPixel> work(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) work[i] = {pixels[i].blue, pixels[i].red, pixels[i].green};
    ditherWorkBuffer(work, width, height);
    for (int y = 0; y + 1 < height; ++y) {
        const DitherPixel* row = work.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < width; ++x) {
            const DitherPixel& d = row[x];
            // Alpha is not written: the set-alpha flag is clear.
            picture.setPixel(x, y, {clampChannel(d.blue), clampChannel(d.green), clampChannel(d.red), 0}, false);
        }
    }
}

}  // namespace zarp
