#include "reader/pixel_expansion.h"

#include <algorithm>

namespace zarp {
namespace {

// The loops below index plain arrays with no calls or data-dependent branches so the compiler
// can vectorise them; the span sizes are checked once per row.
inline std::uint32_t load16(const std::uint8_t* p, std::size_t i, bool bigEndian) {
    const std::uint32_t b0 = p[2 * i], b1 = p[2 * i + 1];
    return bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0;
}

template <bool BigEndian>
void expand565Loop(const std::uint8_t* src, std::uint32_t* dst, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = load16(src, i, BigEndian);
        const std::uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        dst[i] = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }
}

template <bool BigEndian>
void expand55X5Loop(const std::uint8_t* src, std::uint32_t* dst, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = load16(src, i, BigEndian);
        const std::uint32_t r5 = v >> 11, g5 = (v >> 6) & 0x1F, b5 = v & 0x1F;
        const std::uint32_t opaque = 0xFF000000u | (((r5 << 3) | (r5 >> 2)) << 16) |
                                     (((g5 << 3) | (g5 >> 2)) << 8) | ((b5 << 3) | (b5 >> 2));
        // The value 0 falls out of the translucent formula as 0 (level 0, black), so the
        // transparent form needs no case of its own here.
        const std::uint32_t level = ((v >> 5) & 0x6) | ((v >> 4) & 0x1);
        const std::uint32_t translucent = (((level << 5) | (level << 2) | (level >> 1)) << 24) |
                                          (((v >> 12) & 0xF) * 17 << 16) | (((v >> 8) & 0xF) * 17 << 8) |
                                          ((v & 0xF) * 17);
        dst[i] = (v & 0x20) ? opaque : translucent;
    }
}

}  // namespace

void expandRow565(std::span<const std::uint8_t> src, std::span<std::uint32_t> dst, bool bigEndian) {
    const std::size_t n = std::min(dst.size(), src.size() / 2);
    if (bigEndian)
        expand565Loop<true>(src.data(), dst.data(), n);
    else
        expand565Loop<false>(src.data(), dst.data(), n);
}

void expandRow55X5(std::span<const std::uint8_t> src, std::span<std::uint32_t> dst, bool bigEndian) {
    const std::size_t n = std::min(dst.size(), src.size() / 2);
    if (bigEndian)
        expand55X5Loop<true>(src.data(), dst.data(), n);
    else
        expand55X5Loop<false>(src.data(), dst.data(), n);
}

void swapRowArgb(std::span<const std::uint8_t> src, std::span<std::uint32_t> dst) {
    const std::uint8_t* s = src.data();
    std::uint32_t* d = dst.data();
    for (std::size_t i = 0, n = std::min(dst.size(), src.size() / 4); i < n; ++i)
        d[i] = (std::uint32_t{s[4 * i]} << 24) | (std::uint32_t{s[4 * i + 1]} << 16) |
               (std::uint32_t{s[4 * i + 2]} << 8) | s[4 * i + 3];
}

void swapRow16(std::span<const std::uint8_t> src, std::span<std::uint16_t> dst) {
    const std::uint8_t* s = src.data();
    std::uint16_t* d = dst.data();
    for (std::size_t i = 0, n = std::min(dst.size(), src.size() / 2); i < n; ++i)
        d[i] = static_cast<std::uint16_t>((s[2 * i] << 8) | s[2 * i + 1]);
}

}  // namespace zarp
