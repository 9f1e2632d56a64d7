// Row sinks: blend a paint into the frame buffer, or add coverage into a mask, at the coverage
// the scan converter produced, scaled by an optional clip mask.
#include "player/raster/span_blender.h"

#include "player/raster/pixel_ops.h"

#include <algorithm>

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
    auto over = [](std::uint32_t d, std::uint32_t s) {
        return Premultiplied ? blendOverPremultiplied(d, s) : blendOver(d, s);
    };
    if (source_.isSolid()) {
        const std::uint32_t src = source_.solid();
        if ((src >> 24) == 255) {
            // Interiors are runs of full coverage: plain stores.
            int i = 0;
            while (i < n) {
                if (cov[i] == 256) {
                    int j = i + 1;
                    while (j < n && cov[j] == 256) ++j;
                    std::fill(dst + i, dst + j, src);
                    i = j;
                    continue;
                }
                if (cov[i] != 0) dst[i] = over(dst[i], scale256(src, cov[i]));
                ++i;
            }
        } else {
            for (int i = 0; i < n; ++i) {
                if (const std::uint32_t c = cov[i]) dst[i] = over(dst[i], scale256(src, c));
            }
        }
        return;
    }
    const std::uint32_t* src = span_.data();
    for (int i = 0; i < n; ++i) {
        const std::uint32_t c = cov[i];
        const std::uint32_t s = src[i];
        if (c == 256 && (s >> 24) == 255)
            dst[i] = s;
        else if (c != 0)
            dst[i] = over(dst[i], scale256(s, c));
    }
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
