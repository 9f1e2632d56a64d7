/*
 * Holds the plain kernels and the choice of the kernel set the row converters use. The two
 * expanding loops take their formulas from pixel_expansion.h, so changing a formula there changes
 * these results, which the SSE2 and AVX2 sets must match.
 */
#include "reader/pixel_expansion.h"
#include "reader/row_kernels.h"

namespace zarp {
namespace {

inline std::uint16_t load16(const std::uint8_t* p, std::size_t i, bool bigEndian) {
    const std::uint32_t b0 = p[2 * i], b1 = p[2 * i + 1];
    // The bytes F8 00 load as 0xF800 when bigEndian, else as 0x00F8.
    return static_cast<std::uint16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
}

void expand565Scalar(const std::uint8_t* src, std::uint32_t* dst, std::size_t n, bool bigEndian) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = expand565(load16(src, i, bigEndian));
}

void expand55X5Scalar(const std::uint8_t* src, std::uint32_t* dst, std::size_t n, bool bigEndian) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = expand55X5(load16(src, i, bigEndian));
}

void swapArgbScalar(const std::uint8_t* s, std::uint32_t* d, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        d[i] = (std::uint32_t{s[4 * i]} << 24) | (std::uint32_t{s[4 * i + 1]} << 16) |
               (std::uint32_t{s[4 * i + 2]} << 8) | s[4 * i + 3];
}

}  // namespace

const RowKernels& scalarRowKernels() {
    static constexpr RowKernels kernels{"scalar", expand565Scalar, expand55X5Scalar, swapArgbScalar};
    return kernels;
}

const RowKernels& bestRowKernels() {
    // The static initialiser runs once, even with several threads calling. The scalar set comes
    // last and always exists, so best is never null.
    static const RowKernels* const best = [] {
        if (const RowKernels* k = avx2RowKernels()) return k;
        if (const RowKernels* k = sse2RowKernels()) return k;
        return &scalarRowKernels();
    }();
    return *best;
}

}  // namespace zarp
