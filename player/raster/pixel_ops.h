// Packed ARGB arithmetic shared by the paint sources and the blenders.
#pragma once

#include <array>
#include <cstdint>

namespace player::raster::detail {

// c * a / 255, rounded, for c and a in 0..255.
inline std::uint32_t mulDiv255(std::uint32_t c, std::uint32_t a) {
    const std::uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}

inline std::uint32_t premultiply(std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    return a << 24 | mulDiv255((argb >> 16) & 0xFF, a) << 16 | mulDiv255((argb >> 8) & 0xFF, a) << 8 |
           mulDiv255(argb & 0xFF, a);
}

// 65536 * 255 / a, so c * table[a] >> 16 undoes premultiplication.
inline const std::array<std::uint32_t, 256>& unpremultiplyTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t a = 1; a < 256; ++a) t[a] = (255u * 65536u + a / 2) / a;
        return t;
    }();
    return table;
}

inline std::uint32_t unpremultiply(std::uint32_t p) {
    const std::uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    const std::uint32_t k = unpremultiplyTable()[a];
    auto ch = [k](std::uint32_t c) {
        const std::uint32_t v = (c * k + 32768) >> 16;
        return v > 255 ? 255u : v;
    };
    return a << 24 | ch((p >> 16) & 0xFF) << 16 | ch((p >> 8) & 0xFF) << 8 | ch(p & 0xFF);
}

// All four channels of a premultiplied colour times s / 256, s in 0..256, rounded so coverage
// is not biased downwards.
inline std::uint32_t scale256(std::uint32_t p, std::uint32_t s) {
    const std::uint32_t rb = (((p & 0x00FF00FFu) * s + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = (((p >> 8) & 0x00FF00FFu) * s + 0x00800080u) & 0xFF00FF00u;
    return ag | rb;
}

// Premultiplied source over a non-premultiplied destination word.
inline std::uint32_t blendOver(std::uint32_t dst, std::uint32_t src) {
    const std::uint32_t sa = src >> 24;
    if (sa == 0) return dst;
    const std::uint32_t da = dst >> 24;
    if (da == 255) {
        const std::uint32_t ia = 255 - sa;
        const std::uint32_t k = ia + (ia >> 7);
        const std::uint32_t rb = (((dst & 0x00FF00FFu) * k + 0x00800080u) >> 8) & 0x00FF00FFu;
        const std::uint32_t g = (((dst & 0x0000FF00u) * k + 0x00008000u) >> 8) & 0x0000FF00u;
        return 0xFF000000u | ((src & 0x00FFFFFFu) + rb + g);
    }
    if (da == 0) return unpremultiply(src);
    const std::uint32_t ia = 255 - sa;
    const std::uint32_t d = premultiply(dst);
    auto ch = [&](int shift) {
        const std::uint32_t v = ((src >> shift) & 0xFF) + mulDiv255((d >> shift) & 0xFF, ia);
        return (v > 255 ? 255u : v) << shift;
    };
    return unpremultiply(ch(24) | ch(16) | ch(8) | ch(0));
}

// Premultiplied source over a premultiplied destination word: src + dst * (1 - src.a).
inline std::uint32_t blendOverPremultiplied(std::uint32_t dst, std::uint32_t src) {
    const std::uint32_t sa = src >> 24;
    if (sa == 0) return dst;
    if (sa == 255) return src;
    const std::uint32_t k = 255 - sa;
    const std::uint32_t scaled = scale256(dst, k + (k >> 7));
    // Both operands are valid premultiplied colours, so no channel can pass 255.
    return src + scaled;
}

}  // namespace player::raster::detail
