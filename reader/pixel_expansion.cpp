/*
 * Adapts the span-based row converters to kernels that take bare pointers and a count, which is
 * limited here to what both spans hold. swapRow16 uses no kernel and loops by itself.
 */
#include "reader/pixel_expansion.h"

#include <algorithm>

#include "reader/row_kernels.h"

namespace zarp {

// The span sizes are checked once per row; the loops are the processor's best row kernels.

void expandRow565(std::span<const std::uint8_t> src, std::span<std::uint32_t> dst, bool bigEndian) {
    // An odd last byte is ignored: 7 source bytes with room for 10 values convert 3.
    bestRowKernels().expand565(src.data(), dst.data(), std::min(dst.size(), src.size() / 2), bigEndian);
}

void expandRow55X5(std::span<const std::uint8_t> src, std::span<std::uint32_t> dst, bool bigEndian) {
    bestRowKernels().expand55X5(src.data(), dst.data(), std::min(dst.size(), src.size() / 2), bigEndian);
}

void swapRowArgb(std::span<const std::uint8_t> src, std::span<std::uint32_t> dst) {
    bestRowKernels().swapArgb(src.data(), dst.data(), std::min(dst.size(), src.size() / 4));
}

void swapRow16(std::span<const std::uint8_t> src, std::span<std::uint16_t> dst) {
    const std::uint8_t* s = src.data();
    std::uint16_t* d = dst.data();
    for (std::size_t i = 0, n = std::min(dst.size(), src.size() / 2); i < n; ++i)
        d[i] = static_cast<std::uint16_t>((s[2 * i] << 8) | s[2 * i + 1]);
}

}  // namespace zarp
