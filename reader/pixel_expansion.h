// Conversion of stored pixel values to 32-bit ARGB (alpha 31-24, red 23-16, green 15-8, blue 7-0).
#pragma once

#include <cstdint>
#include <span>

namespace zarp {

// Widen a 5-, 6- or 3-bit channel to 8 bits by bit replication (0 stays 0, the top code gives 255).
constexpr std::uint32_t replicate5(std::uint32_t x) { return (x << 3) | (x >> 2); }
constexpr std::uint32_t replicate6(std::uint32_t x) { return (x << 2) | (x >> 4); }
constexpr std::uint32_t replicate3(std::uint32_t c) { return (c << 5) | (c << 2) | (c >> 1); }

// "565 ": always opaque.
constexpr std::uint32_t expand565(std::uint16_t v) {
    return 0xFF000000u | (replicate5(v >> 11) << 16) | (replicate6((v >> 5) & 0x3F) << 8) | replicate5(v & 0x1F);
}

// "55X5": 0 is transparent, bit 5 marks the opaque 5-5-5 form, otherwise 4-4-4 colour with a 3-bit alpha
// level split over bits 7, 6 and 4. Colours are not premultiplied. The value 0 needs no case of its
// own: the translucent formula gives level 0 and black for it. Branch-free apart from the form
// select, so row loops built on it vectorise.
constexpr std::uint32_t expand55X5(std::uint16_t v) {
    const std::uint32_t opaque = 0xFF000000u | (replicate5(v >> 11) << 16) | (replicate5((v >> 6) & 0x1F) << 8) |
                                 replicate5(v & 0x1F);
    const std::uint32_t level = ((v >> 5) & 0x6) | ((v >> 4) & 0x1);
    const std::uint32_t translucent = (replicate3(level) << 24) | (((v >> 12) & 0xFu) * 17 << 16) |
                                      (((v >> 8) & 0xFu) * 17 << 8) | ((v & 0xFu) * 17);
    return (v & 0x20) ? opaque : translucent;
}

// Row converters: one output value per stored value, bigEndian selecting the stored byte order.
// Safe for any sizes: they convert min(dst.size(), whole values in src) values and leave the rest
// of dst untouched. Pure and thread-safe.
void expandRow565(std::span<const std::uint8_t> src, std::span<std::uint32_t> dst, bool bigEndian);
void expandRow55X5(std::span<const std::uint8_t> src, std::span<std::uint32_t> dst, bool bigEndian);
// "ARGB" values stored most significant byte first, brought to native ARGB values.
void swapRowArgb(std::span<const std::uint8_t> src, std::span<std::uint32_t> dst);
// 16-bit values stored most significant byte first, brought to native 16-bit values.
void swapRow16(std::span<const std::uint8_t> src, std::span<std::uint16_t> dst);

}  // namespace zarp
