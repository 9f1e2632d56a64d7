// Row kernels for x86-64: SSE2 (always there) and AVX2 (chosen at run time). Values are worked on
// in 16-bit lanes: the blue-green and red-alpha halves of each output value are built side by
// side, then interleaved into 32-bit values.
#include "reader/pixel_expansion.h"
#include "reader/row_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zarp {

#if defined(__x86_64__)
namespace {

// Assembles the value byte by byte, so src needs no alignment. The bytes F8 00 give 0xF800 when
// bigEndian is set and 0x00F8 when it is not.
inline std::uint16_t load16(const std::uint8_t* p, bool bigEndian) {
    return static_cast<std::uint16_t>(bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
}

// ---- SSE2, eight values a step ----

inline __m128i swapBytes16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }
// Expects 0 to 31 in each lane with the bits above clear, since stray bits would be shifted into
// the result. The top three bits are repeated at the bottom so that the range ends at 255: 31
// gives 248 | 7 = 255, 16 gives 128 | 4 = 132.
inline __m128i widen5(__m128i x) { return _mm_or_si128(_mm_slli_epi16(x, 3), _mm_srli_epi16(x, 2)); }
// Six bits to eight in the same way: 63 gives 252 | 3 = 255, 32 gives 128 | 2 = 130.
inline __m128i widen6(__m128i x) { return _mm_or_si128(_mm_slli_epi16(x, 2), _mm_srli_epi16(x, 4)); }
inline __m128i widen4(__m128i x) { return _mm_or_si128(_mm_slli_epi16(x, 4), x); }
// Each mask lane must be all ones or all zeros, as a compare yields; a mixed lane would blend the
// bits of both inputs. SSE2 has no blend instruction, hence the and/andnot pair.
inline __m128i select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}
// The low half must be the first operand: x86 is little-endian, so it lands in bits 0-15 (blue,
// green) and the high half in bits 16-31 (red, alpha). Writes 32 bytes, with no alignment needed.
inline void store8(std::uint32_t* dst, __m128i low, __m128i high) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4), _mm_unpackhi_epi16(low, high));
}

// Blue | green << 8 and red | alpha << 8 of eight "565 " values.
inline void halves565(__m128i v, __m128i& low, __m128i& high) {
    // The shift fills with zeros, so red needs no mask as green and blue do. For 0xF800 red is 31
    // and widens to 255, low is 0 and high is 0xFFFF, which store8 joins to 0xFFFF0000.
    const __m128i r = widen5(_mm_srli_epi16(v, 11));
    const __m128i g = widen6(_mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(0x3F)));
    const __m128i b = widen5(_mm_and_si128(v, _mm_set1_epi16(0x1F)));
    low = _mm_or_si128(b, _mm_slli_epi16(g, 8));
    high = _mm_or_si128(r, _mm_set1_epi16(static_cast<short>(0xFF00)));
}

// The same for "55X5": both forms, then the one bit 5 selects.
inline void halves55X5(__m128i v, __m128i& low, __m128i& high) {
    // Lanes cannot branch one by one, so both readings of each value are computed and the unwanted
    // one is dropped at the end.
    const __m128i five = _mm_set1_epi16(0x1F), four = _mm_set1_epi16(0x0F);
    const __m128i opaqueLow = _mm_or_si128(widen5(_mm_and_si128(v, five)),
                                           _mm_slli_epi16(widen5(_mm_and_si128(_mm_srli_epi16(v, 6), five)), 8));
    const __m128i opaqueHigh = _mm_or_si128(widen5(_mm_srli_epi16(v, 11)), _mm_set1_epi16(static_cast<short>(0xFF00)));
    // With bit 5 clear, alpha has three bits that are not adjacent: bits 7 and 6 become bits 2 and
    // 1 of level, and bit 4 becomes bit 0.
    const __m128i level = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(6)),
                                       _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi16(1)));
    // Repeats the three bits to fill eight: level 7 gives 224 | 28 | 3 = 255, level 4 gives 128 |
    // 16 | 2 = 146. So 0xF080, with level 4 and red 15, comes out as 0x92FF0000.
    const __m128i alpha = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(level, 5), _mm_slli_epi16(level, 2)),
                                       _mm_srli_epi16(level, 1));
    const __m128i clearLow = _mm_or_si128(widen4(_mm_and_si128(v, four)),
                                          _mm_slli_epi16(widen4(_mm_and_si128(_mm_srli_epi16(v, 8), four)), 8));
    const __m128i clearHigh = _mm_or_si128(widen4(_mm_srli_epi16(v, 12)), _mm_slli_epi16(alpha, 8));
    // Comparing with the bit itself turns it into the all-ones or all-zeros lane that select
    // needs.
    const __m128i opaque = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(0x20)), _mm_set1_epi16(0x20));
    low = select(opaque, opaqueLow, clearLow);
    high = select(opaque, opaqueHigh, clearHigh);
}

// Byte order, Halves and One are template arguments, so they are fixed at compile time and the
// loop tests nothing per value. One must give the same result as Halves, or the last values of a
// row would differ in colour from the rest.
template <bool BigEndian, void (*Halves)(__m128i, __m128i&, __m128i&), std::uint32_t (*One)(std::uint16_t)>
void expandSse2(const std::uint8_t* src, std::uint32_t* dst, std::size_t n) {
    std::size_t i = 0;
    // Runs only while eight whole values remain, so nothing past 2 * n source bytes is read. With
    // n = 19, two steps cover values 0-15 and the scalar loop does 16-18.
    for (; i + 8 <= n; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        if constexpr (BigEndian) v = swapBytes16(v);
        __m128i low, high;
        Halves(v, low, high);
        store8(dst + i, low, high);
    }
    for (; i < n; ++i) dst[i] = One(load16(src + 2 * i, BigEndian));
}

// A plain function of exactly the type that the One template argument takes.
std::uint32_t one565(std::uint16_t v) { return expand565(v); }
std::uint32_t one55X5(std::uint16_t v) { return expand55X5(v); }

// Turns the run-time byte order into a template argument, once per call.
void expand565Sse2(const std::uint8_t* src, std::uint32_t* dst, std::size_t n, bool bigEndian) {
    if (bigEndian)
        expandSse2<true, halves565, one565>(src, dst, n);
    else
        expandSse2<false, halves565, one565>(src, dst, n);
}

void expand55X5Sse2(const std::uint8_t* src, std::uint32_t* dst, std::size_t n, bool bigEndian) {
    if (bigEndian)
        expandSse2<true, halves55X5, one55X5>(src, dst, n);
    else
        expandSse2<false, halves55X5, one55X5>(src, dst, n);
}

// The first stored byte ends up on top: 12 34 56 78 gives 0x12345678. Widening before the shift
// keeps a first byte of 0x80 or more out of the sign bit of an int.
inline std::uint32_t swapOne(const std::uint8_t* s) {
    return (std::uint32_t{s[0]} << 24) | (std::uint32_t{s[1]} << 16) | (std::uint32_t{s[2]} << 8) | s[3];
}

void swapArgbSse2(const std::uint8_t* src, std::uint32_t* dst, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);  // the 16-bit halves change places
        // Swapping the bytes inside each half completes the reversal: A R G B became G B A R above
        // and is now B G R A, which a little-endian load reads as alpha on top.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), swapBytes16(v));
    }
    for (; i < n; ++i) dst[i] = swapOne(src + 4 * i);
}

// ---- AVX2, sixteen values a step ----

#define ZARP_AVX2 __attribute__((target("avx2")))

// The target attribute allows AVX2 instructions in the marked functions alone, while the rest
// keeps to the baseline. Every helper using these intrinsics needs it, and none may run before
// avx2RowKernels has found the CPU able.
ZARP_AVX2 inline __m256i swapBytes16Avx2(__m256i v) {
    return _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8));
}
// The widening formulas are those of the SSE2 helpers and must stay in step with them, so that
// both kernels give the same colours.
ZARP_AVX2 inline __m256i widen5Avx2(__m256i x) { return _mm256_or_si256(_mm256_slli_epi16(x, 3), _mm256_srli_epi16(x, 2)); }
ZARP_AVX2 inline __m256i widen6Avx2(__m256i x) { return _mm256_or_si256(_mm256_slli_epi16(x, 2), _mm256_srli_epi16(x, 4)); }
ZARP_AVX2 inline __m256i widen4Avx2(__m256i x) { return _mm256_or_si256(_mm256_slli_epi16(x, 4), x); }

// Interleaving works within 128-bit lanes; the lane swap puts the values back in order.
ZARP_AVX2 inline void store16Avx2(std::uint32_t* dst, __m256i low, __m256i high) {
    const __m256i first = _mm256_unpacklo_epi16(low, high);   // values 0-3 and 8-11
    const __m256i second = _mm256_unpackhi_epi16(low, high);  // values 4-7 and 12-15
    // 0x20 joins the lower lanes of both inputs (values 0-3, then 4-7); 0x31 below joins the upper
    // lanes (8-11, then 12-15).
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 8), _mm256_permute2x128_si256(first, second, 0x31));
}

ZARP_AVX2 inline void halves565Avx2(__m256i v, __m256i& low, __m256i& high) {
    const __m256i r = widen5Avx2(_mm256_srli_epi16(v, 11));
    const __m256i g = widen6Avx2(_mm256_and_si256(_mm256_srli_epi16(v, 5), _mm256_set1_epi16(0x3F)));
    const __m256i b = widen5Avx2(_mm256_and_si256(v, _mm256_set1_epi16(0x1F)));
    low = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
    high = _mm256_or_si256(r, _mm256_set1_epi16(static_cast<short>(0xFF00)));
}

// Same bit layout and steps as halves55X5, on sixteen lanes.
ZARP_AVX2 inline void halves55X5Avx2(__m256i v, __m256i& low, __m256i& high) {
    const __m256i five = _mm256_set1_epi16(0x1F), four = _mm256_set1_epi16(0x0F);
    const __m256i opaqueLow = _mm256_or_si256(
        widen5Avx2(_mm256_and_si256(v, five)), _mm256_slli_epi16(widen5Avx2(_mm256_and_si256(_mm256_srli_epi16(v, 6), five)), 8));
    const __m256i opaqueHigh =
        _mm256_or_si256(widen5Avx2(_mm256_srli_epi16(v, 11)), _mm256_set1_epi16(static_cast<short>(0xFF00)));
    const __m256i level = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v, 5), _mm256_set1_epi16(6)),
                                          _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi16(1)));
    const __m256i alpha = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(level, 5), _mm256_slli_epi16(level, 2)),
                                          _mm256_srli_epi16(level, 1));
    const __m256i clearLow = _mm256_or_si256(
        widen4Avx2(_mm256_and_si256(v, four)), _mm256_slli_epi16(widen4Avx2(_mm256_and_si256(_mm256_srli_epi16(v, 8), four)), 8));
    const __m256i clearHigh = _mm256_or_si256(widen4Avx2(_mm256_srli_epi16(v, 12)), _mm256_slli_epi16(alpha, 8));
    const __m256i opaque = _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(0x20)), _mm256_set1_epi16(0x20));
    // The blend takes the mask last and the value for a clear mask first, the reverse of select.
    // It decides per byte, but the compare fills whole lanes, so both bytes of a lane go the same
    // way.
    low = _mm256_blendv_epi8(clearLow, opaqueLow, opaque);
    high = _mm256_blendv_epi8(clearHigh, opaqueHigh, opaque);
}

template <bool BigEndian, void (*Halves)(__m256i, __m256i&, __m256i&), std::uint32_t (*One)(std::uint16_t)>
ZARP_AVX2 void expandAvx2(const std::uint8_t* src, std::uint32_t* dst, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
        if constexpr (BigEndian) v = swapBytes16Avx2(v);
        __m256i low, high;
        Halves(v, low, high);
        store16Avx2(dst + i, low, high);
    }
    // Up to fifteen values are left for the scalar loop, which uses the same One functions as the
    // SSE2 kernel.
    for (; i < n; ++i) dst[i] = One(load16(src + 2 * i, BigEndian));
}

ZARP_AVX2 void expand565Avx2(const std::uint8_t* src, std::uint32_t* dst, std::size_t n, bool bigEndian) {
    if (bigEndian)
        expandAvx2<true, halves565Avx2, one565>(src, dst, n);
    else
        expandAvx2<false, halves565Avx2, one565>(src, dst, n);
}

ZARP_AVX2 void expand55X5Avx2(const std::uint8_t* src, std::uint32_t* dst, std::size_t n, bool bigEndian) {
    if (bigEndian)
        expandAvx2<true, halves55X5Avx2, one55X5>(src, dst, n);
    else
        expandAvx2<false, halves55X5Avx2, one55X5>(src, dst, n);
}

ZARP_AVX2 void swapArgbAvx2(const std::uint8_t* src, std::uint32_t* dst, std::size_t n) {
    // The byte shuffle cannot cross 128-bit lanes, so its indices count from 0 again in the second
    // half. Each group such as 3, 2, 1, 0 reverses one four-byte value.
    const __m256i reverse = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                             3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_shuffle_epi8(v, reverse));
    }
    for (; i < n; ++i) dst[i] = swapOne(src + 4 * i);
}

#undef ZARP_AVX2

}  // namespace

// The table is static, so the pointer stays valid for the whole run and nobody frees it. Its
// entries are positional: the 565, 55X5 and ARGB functions must keep this order.
const RowKernels* sse2RowKernels() {
    static constexpr RowKernels kernels{"sse2", expand565Sse2, expand55X5Sse2, swapArgbSse2};
    return &kernels;
}

const RowKernels* avx2RowKernels() {
    static constexpr RowKernels kernels{"avx2", expand565Avx2, expand55X5Avx2, swapArgbAvx2};
    // This test is what keeps the AVX2 functions from running on a CPU without them; callers must
    // expect null.
    return __builtin_cpu_supports("avx2") ? &kernels : nullptr;
}

#else

// On other processors both queries give null, so a caller needs a fallback of its own.
const RowKernels* sse2RowKernels() { return nullptr; }
const RowKernels* avx2RowKernels() { return nullptr; }

#endif

}  // namespace zarp
