// The three stored pixel formats, the choice between them and the packing of one pixel into each.
#pragma once

#include <cstdint>
#include <string_view>

#include "container/zarp_format.h"

namespace zarp {

enum class PixelFormat { Rgb565, Rgba55X5, Argb8888 };

struct PixelFormatInfo {
    std::string_view tag;    // 4 bytes at the start of the pixel stream
    std::string_view label;  // shown on the statistics line
    int bytesPerPixel;
    bool dithered;           // the picture is dithered before packing
};

constexpr PixelFormatInfo formatInfo(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb565: return {TAG_RGB565, "565", 2, true};
        case PixelFormat::Rgba55X5: return {TAG_RGBA55X5, "55X5", 2, true};
        case PixelFormat::Argb8888: break;
    }
    return {TAG_ARGB8888, "ARGB", 4, false};
}

// True when strictly more than five per cent of the pixels (the five per cent rounded down) are
// partly transparent. A picture with a transparent index never counts: its alpha is all or nothing.
constexpr bool hasManyPartialAlpha(std::int64_t partialPixels, int width, int height, bool hasTransparentIndex) {
    if (hasTransparentIndex) return false;
    return partialPixels > static_cast<std::int64_t>(width) * 5 * height / 100;
}

constexpr PixelFormat chooseFormat(bool hasTransparency, bool manyPartial) {
    if (!hasTransparency) return PixelFormat::Rgb565;
    return manyPartial ? PixelFormat::Argb8888 : PixelFormat::Rgba55X5;
}

constexpr std::uint16_t packRgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Alpha is cut to a level 0..7: 0 stores transparent (0), 7 the opaque form with bit 5 set, and 1..6
// the translucent form with 4-bit colours and the level's bits spread over bits 4, 6 and 7.
constexpr std::uint16_t packRgba55X5(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha) {
    const unsigned level = alpha >> 5;
    if (level == 7) return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 3) << 6 | 1u << 5 | (b >> 3));
    if (level == 0) return 0;
    const unsigned k = (level & 1u) | ((level & 6u) << 1);
    return static_cast<std::uint16_t>((r >> 4) << 12 | (g >> 4) << 8 | k << 4 | (b >> 4));
}

constexpr std::uint32_t packArgb8888(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha) {
    return std::uint32_t{alpha} << 24 | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

}  // namespace zarp
