// Row sinks: blend a paint into the frame buffer, or add coverage into a mask, at the coverage
// the scan converter produced, scaled by an optional clip mask.
#include "player/raster/span_blender.h"

#include "player/raster/pixel_ops.h"

#include <algorithm>

#include <emmintrin.h>

namespace player::raster::detail {

namespace {

// Clip the coverage row by the mask; pixels outside the mask's extent are not covered.
void applyClip(const Mask& clip, int y, int x0, int x1, std::uint16_t* cov) {
    if (y >= clip.height()) {
        std::fill(cov, cov + (x1 - x0), 0);
        return;
    }
    const std::uint8_t* m = clip.coverage().data() + std::size_t(y) * std::size_t(clip.width());
    const int inside = std::clamp(clip.width(), x0, x1);
    for (int x = x0; x < inside; ++x) {
        const std::uint32_t k = m[x] + (m[x] >> 7);
        cov[x - x0] = std::uint16_t((cov[x - x0] * k) >> 8);
    }
    std::fill(cov + (inside - x0), cov + (x1 - x0), 0);
}

// Pixels as 16-bit channels, two to a register: (255 - alpha) scaled to 0..256 in every channel.
inline __m128i inverseAlpha16(__m128i s16) {
    const __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF));
    return _mm_add_epi16(ia, _mm_srli_epi16(ia, 7));
}

// s + d * k / 256 per channel, rounded as scale256 rounds: a source over a destination.
inline __m128i over16(__m128i d16, __m128i s16, __m128i k16) {
    return _mm_add_epi16(s16, _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, k16), _mm_set1_epi16(128)), 8));
}

// Four premultiplied source pixels scaled by their coverage (0..256, in the low four 16-bit
// lanes of c) and put over four premultiplied destination pixels: s * c / 256 + d * (1 - s.a),
// each channel rounded exactly as scale256 and blendOverPremultiplied round it.
inline __m128i coverOver4(__m128i d, __m128i s, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i pairs = _mm_unpacklo_epi16(c, c);
    auto half = [](__m128i d16, __m128i s16, __m128i c16) {
        s16 = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, c16), _mm_set1_epi16(128)), 8);
        return over16(d16, s16, inverseAlpha16(s16));
    };
    const __m128i lo = half(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi32(pairs, pairs));
    const __m128i hi = half(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi32(pairs, pairs));
    return _mm_packus_epi16(lo, hi);
}

}  // namespace

void PaintBlender::row(int y, int x0, int x1, std::uint16_t* cov) {
    if (clip_) applyClip(*clip_, y, x0, x1, cov);
    // Trim uncovered ends so shading work follows the shape.
    while (x0 < x1 && cov[0] == 0) {
        ++cov;
        ++x0;
    }
    while (x1 > x0 && cov[x1 - x0 - 1] == 0) --x1;
    if (x0 >= x1) return;
    std::uint32_t* dst = reinterpret_cast<std::uint32_t*>(base_ + std::size_t(y) * stride_) + x0;
    if (!source_.isSolid()) {
        if (span_.size() < std::size_t(x1 - x0)) span_.resize(std::size_t(x1 - x0));
        source_.shade(x0, y, x1 - x0, span_.data());
    }
    if (premultiplied_) {
        blendRow<true>(dst, x1 - x0, cov);
    } else {
        blendRow<false>(dst, x1 - x0, cov);
    }
}

template <bool Premultiplied>
void PaintBlender::blendRow(std::uint32_t* dst, int n, const std::uint16_t* cov) {
    const bool solid = source_.isSolid();
    const std::uint32_t* src = span_.data();
    const std::uint32_t colour = source_.solid();
    // Pixel by pixel, for the tail and for straight destinations that are not opaque.
    auto blendOne = [&](int i) {
        const std::uint32_t c = cov[i];
        if (c == 0) return;
        const std::uint32_t s = scale256(solid ? colour : src[i], c);
        dst[i] = Premultiplied ? blendOverPremultiplied(dst[i], s) : blendOver(dst[i], s);
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const __m128i colour4 = _mm_set1_epi32(std::int32_t(colour));
    const __m128i alpha = _mm_set1_epi32(std::int32_t(0xFF000000u));
    const bool opaqueColour = solid && (colour >> 24) == 255;
    // The colour at full coverage, as the interiors of shapes take it.
    const __m128i colour16 = _mm_unpacklo_epi8(colour4, zero);
    const __m128i colourK = inverseAlpha16(colour16);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cov + i));
        const bool covered = (_mm_movemask_epi8(_mm_cmpeq_epi16(c, full)) & 0xFF) == 0xFF;
        // Interiors are runs of full coverage: an opaque colour is stored as it is.
        if (opaqueColour && covered) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), colour4);
            continue;
        }
        if ((_mm_movemask_epi8(_mm_cmpeq_epi16(c, zero)) & 0xFF) == 0xFF) continue;
        const __m128i s = solid ? colour4 : _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Opaque shaded pixels at full coverage are stored as they are too.
        if (!solid && covered && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alpha), alpha)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // A straight destination is blended here only where it is opaque, where it reads the same
        // as premultiplied.
        if (!Premultiplied &&
            _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, alpha), alpha)) != 0xFFFF) {
            for (int k = i; k < i + 4; ++k) blendOne(k);
            continue;
        }
        __m128i out;
        if (solid && covered) {
            out = _mm_packus_epi16(over16(_mm_unpacklo_epi8(d, zero), colour16, colourK),
                                   over16(_mm_unpackhi_epi8(d, zero), colour16, colourK));
        } else {
            out = coverOver4(d, s, c);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    for (; i < n; ++i) blendOne(i);
}

void MaskWriter::row(int y, int x0, int x1, std::uint16_t* cov) {
    if (clip_) applyClip(*clip_, y, x0, x1, cov);
    if (y >= into_.height()) return;
    x1 = std::min(x1, into_.width());
    std::uint8_t* m = into_.coverage().data() + std::size_t(y) * std::size_t(into_.width());
    for (int x = x0; x < x1; ++x) {
        const std::uint32_t c = cov[x - x0] - (cov[x - x0] >> 8);  // 0..255
        const std::uint32_t old = m[x];
        m[x] = std::uint8_t(old + mulDiv255(c, 255 - old));
    }
}

}  // namespace player::raster::detail
