#include "reader/pixel_expansion.h"

#include <algorithm>

namespace zarp {
namespace {

// The row loops index plain arrays, and the value functions they inline have no data-dependent
// branches, so the compiler vectorises them; the span sizes are checked once per row.
inline std::uint32_t load16(const std::uint8_t* p, std::size_t i, bool bigEndian) {
    const std::uint32_t b0 = p[2 * i], b1 = p[2 * i + 1];
    return bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0;
}

template <bool BigEndian>
void expand565Loop(const std::uint8_t* src, std::uint32_t* dst, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = expand565(static_cast<std::uint16_t>(load16(src, i, BigEndian)));
}

template <bool BigEndian>
void expand55X5Loop(const std::uint8_t* src, std::uint32_t* dst, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = expand55X5(static_cast<std::uint16_t>(load16(src, i, BigEndian)));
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
