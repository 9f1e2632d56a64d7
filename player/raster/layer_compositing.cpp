// A finished layer composited onto its backdrop with a blend mode. The separable modes follow
// result alpha = a + b(1 - a) and premultiplied colour = (1 - b) Sp + (1 - a) Bp + a b f(S, B), with
// a, Sp the layer's alpha and premultiplied colour and b, Bp the backdrop's.
#include "player/raster/effects.h"

#include <algorithm>
#include <cmath>

#include "player/raster/pixel_ops.h"

namespace player::raster {
namespace {

struct Px {
    float r, g, b, a;  // premultiplied, 0..1
};

Px load(std::uint32_t p) {
    constexpr float k = 1.0f / 255.0f;
    return {float((p >> 16) & 0xFF) * k, float((p >> 8) & 0xFF) * k, float(p & 0xFF) * k, float(p >> 24) * k};
}

// Rounds to nearest and caps the colours at the rounded alpha, so float error cannot leave a pixel
// that breaks the premultiplied rule.
std::uint32_t store(Px c) {
    auto q = [](float v) { return std::uint32_t(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); };
    const std::uint32_t a = q(c.a);
    return a << 24 | std::min(q(c.r), a) << 16 | std::min(q(c.g), a) << 8 | std::min(q(c.b), a);
}

// f receives non-premultiplied colours in 0..1 and matters only where both pictures have coverage.
// With a = 0.5, S = 0.5, b = 1 and B = 0.4, multiply gives 0 + 0.5 * 0.4 + 0.5 * 0.2 = 0.3,
// halfway between 0.4 and 0.2.
template <typename F>
Px separable(Px s, Px d, F f) {
    const float a = s.a, b = d.a;
    auto channel = [&](float sp, float bp) {
        // With zero alpha the colour is undefined; 0 avoids the division, and the a * b factor
        // cancels whatever f returns.
        const float S = a > 0 ? sp / a : 0, B = b > 0 ? bp / b : 0;
        return (1 - b) * sp + (1 - a) * bp + a * b * f(S, B);
    };
    return {channel(s.r, d.r), channel(s.g, d.g), channel(s.b, d.b), a + b * (1 - a)};
}

// The second argument chooses between multiply and screen, and the branches meet at 0.5. With s =
// 0.5 the result is b itself: 0.25 stays 0.25 and 0.75 stays 0.75.
float overlayOf(float s, float b) { return b <= 0.5f ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b); }

// The layer pixel s (already scaled by the clip coverage) over the backdrop pixel d.
Px blend(BlendMode mode, Px s, Px d) {
    switch (mode) {
    case BlendMode::Multiply: return separable(s, d, [](float S, float B) { return S * B; });
    case BlendMode::Screen: return separable(s, d, [](float S, float B) { return S + B - S * B; });
    case BlendMode::Lighten: return separable(s, d, [](float S, float B) { return std::max(S, B); });
    case BlendMode::Darken: return separable(s, d, [](float S, float B) { return std::min(S, B); });
    case BlendMode::Difference: return separable(s, d, [](float S, float B) { return std::fabs(S - B); });
    case BlendMode::Add: return separable(s, d, [](float S, float B) { return std::min(1.0f, S + B); });
    case BlendMode::Subtract: return separable(s, d, [](float S, float B) { return std::max(0.0f, B - S); });
    // The layer's colour plays no part; its alpha alone sets how strongly the backdrop is
    // inverted.
    case BlendMode::Invert: return separable(s, d, [](float, float B) { return 1 - B; });
    case BlendMode::Overlay: return separable(s, d, [](float S, float B) { return overlayOf(S, B); });
    // Hard light is overlay with the arguments swapped, so here the layer's colour chooses the
    // branch.
    case BlendMode::HardLight: return separable(s, d, [](float S, float B) { return overlayOf(B, S); });
    // Only the layer's alpha counts: the backdrop loses that share of all four channels and stays
    // premultiplied.
    case BlendMode::Erase: {
        const float k = 1 - s.a;
        return {d.r * k, d.g * k, d.b * k, d.a * k};
    }
    // Plain source-over, for the normal and layer modes. Alpha mode is handled by compositeAlpha
    // and does not come through here.
    default: {
        const float k = 1 - s.a;
        return {s.r + d.r * k, s.g + d.g * k, s.b + d.b * k, s.a + d.a * k};
    }
    }
}

std::uint32_t scaleByCoverage(std::uint32_t p, std::uint32_t coverage) {
    if (coverage >= 255) return p;
    // Stretches the 0..255 coverage towards a 0..256 factor by adding 1 from 128 upwards: 127
    // stays 127 and 128 becomes 129. Full coverage has returned already.
    return detail::scale256(p, coverage + (coverage >> 7));
}

// The mode is a template parameter, so the tests on it inside the pixel loop are settled at
// compile time. The rectangle is half-open in device pixels and must lie within both pictures.
template <BlendMode Mode>
void compositeRows(const LayerView& layer, const Backdrop& backdrop, const Mask* clip, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
        // Row pointers at x0, so every index below lies inside both pictures.
        const std::uint32_t* src =
            layer.pixels + std::size_t(y - layer.y) * std::size_t(layer.width) + std::size_t(x0 - layer.x);
        std::uint32_t* dst =
            backdrop.pixels + std::size_t(y - backdrop.y) * std::size_t(backdrop.stride) + std::size_t(x0 - backdrop.x);
        // The clip shares the backdrop's origin, not the layer's, but has its own row length.
        const std::uint8_t* cov = clip ? clip->coverage().data() + std::size_t(y - backdrop.y) * std::size_t(clip->width()) +
                                             std::size_t(x0 - backdrop.x)
                                       : nullptr;
        for (int x = 0; x < x1 - x0; ++x) {
            std::uint32_t s = src[x];
            if (cov) s = scaleByCoverage(s, cov[x]);
            if (Mode == BlendMode::Normal || Mode == BlendMode::Layer) {
                if ((s >> 24) == 0) continue;
                if (!backdrop.premultiplied) {
                    // A straight backdrop takes this shorter route for normal mode, without being
                    // premultiplied and converted back.
                    dst[x] = detail::blendOver(dst[x], s);
                    continue;
                }
                // An opaque layer pixel replaces the backdrop outright, which is what source-over
                // would give.
                if ((s >> 24) == 255) {
                    dst[x] = s;
                    continue;
                }
            } else if ((s >> 24) == 0) {
                continue;
            }
            // The blend formulas need both pixels premultiplied; a straight backdrop is converted
            // here and back again when stored.
            const std::uint32_t d = backdrop.premultiplied ? dst[x] : detail::premultiply(dst[x]);
            const std::uint32_t out = store(blend(Mode, load(s), load(d)));
            dst[x] = backdrop.premultiplied ? out : detail::unpremultiply(out);
        }
    }
}

// Alpha mode multiplies the whole backdrop by the layer's alpha (0 beyond the layer); a clip keeps
// the backdrop as it was where it does not cover.
void compositeAlpha(const LayerView& layer, const Backdrop& backdrop, const Mask* clip) {
    // Walks the whole backdrop and not just the overlap, because pixels outside the layer are
    // affected too. Only the limit narrows it.
    for (int y = 0; y < backdrop.height; ++y) {
        std::uint32_t* dst = backdrop.pixels + std::size_t(y) * std::size_t(backdrop.stride);
        const int dy = backdrop.y + y;
        const bool rowInLayer = dy >= layer.y && dy < layer.y + layer.height;
        if (backdrop.limit && (dy < backdrop.limit->y0 || dy >= backdrop.limit->y1)) continue;
        for (int x = 0; x < backdrop.width; ++x) {
            const int dx = backdrop.x + x;
            if (backdrop.limit && (dx < backdrop.limit->x0 || dx >= backdrop.limit->x1)) continue;
            std::uint32_t a = 0;
            if (rowInLayer && dx >= layer.x && dx < layer.x + layer.width) {
                a = layer.pixels[std::size_t(dy - layer.y) * std::size_t(layer.width) + std::size_t(dx - layer.x)] >> 24;
            }
            // Indexed by the backdrop's own x and y, since the clip starts at its first pixel.
            const std::uint32_t k = clip ? clip->coverage()[std::size_t(y) * std::size_t(clip->width()) + std::size_t(x)] : 255;
            // keep = 1 - k (1 - a), in 0..255
            const std::uint32_t keep = 255 - detail::mulDiv255(k, 255 - a);
            if (keep == 255) continue;
            // Scaling the whole pixel by one factor is valid only for premultiplied data, which
            // compositeLayer checks before calling.
            dst[x] = detail::scale256(dst[x], keep + (keep >> 7));
        }
    }
}

}  // namespace

BlendMode blendModeOf(std::uint8_t code) {
    // The enumerators from 2 to 14 have no gaps, so each code in this range casts to a named mode.
    if (code >= 2 && code <= 14) return static_cast<BlendMode>(code);
    return BlendMode::Normal;
}

void compositeLayer(const LayerView& layer, const Backdrop& backdrop, BlendMode mode, const Mask* clip) {
    if (!layer.pixels || !backdrop.pixels || layer.width <= 0 || layer.height <= 0 || backdrop.width <= 0 ||
        backdrop.height <= 0 || backdrop.stride < backdrop.width) {
        return;
    }
    // The clip is indexed over the backdrop's full size, so a smaller one would be read past its
    // end. It is dropped, and the layer is then drawn unclipped.
    if (clip && (clip->width() < backdrop.width || clip->height() < backdrop.height)) clip = nullptr;
    // Must come before the overlap is computed: a layer that misses the backdrop altogether still
    // clears it in this mode.
    if (mode == BlendMode::Alpha) {
        // A straight backdrop is the frame buffer, which has no layer to cut: nothing to do.
        if (backdrop.premultiplied) compositeAlpha(layer, backdrop, clip);
        return;
    }
    // Erase likewise acts only on another layer and leaves a straight backdrop alone.
    if (mode == BlendMode::Erase && !backdrop.premultiplied) return;
    // The overlap in device pixels, with x1 and y1 exclusive. A layer at x = -5 of width 20 over a
    // backdrop at 0 of width 10 gives 0 to 10.
    int x0 = std::max(layer.x, backdrop.x), y0 = std::max(layer.y, backdrop.y);
    int x1 = std::min(layer.x + layer.width, backdrop.x + backdrop.width);
    int y1 = std::min(layer.y + layer.height, backdrop.y + backdrop.height);
    if (const PixelRect* limit = backdrop.limit) {
        x0 = std::max(x0, limit->x0);
        y0 = std::max(y0, limit->y0);
        x1 = std::min(x1, limit->x1);
        y1 = std::min(y1, limit->y1);
    }
    // compositeRows casts its offsets to unsigned, so an empty or inverted rectangle has to stop
    // here.
    if (x0 >= x1 || y0 >= y1) return;
    // Turns the run-time mode into a template argument once per layer instead of once per pixel. A
    // new separable mode needs a case both here and in blend, or it is drawn as normal.
    switch (mode) {
    case BlendMode::Multiply: compositeRows<BlendMode::Multiply>(layer, backdrop, clip, x0, y0, x1, y1); break;
    case BlendMode::Screen: compositeRows<BlendMode::Screen>(layer, backdrop, clip, x0, y0, x1, y1); break;
    case BlendMode::Lighten: compositeRows<BlendMode::Lighten>(layer, backdrop, clip, x0, y0, x1, y1); break;
    case BlendMode::Darken: compositeRows<BlendMode::Darken>(layer, backdrop, clip, x0, y0, x1, y1); break;
    case BlendMode::Difference: compositeRows<BlendMode::Difference>(layer, backdrop, clip, x0, y0, x1, y1); break;
    case BlendMode::Add: compositeRows<BlendMode::Add>(layer, backdrop, clip, x0, y0, x1, y1); break;
    case BlendMode::Subtract: compositeRows<BlendMode::Subtract>(layer, backdrop, clip, x0, y0, x1, y1); break;
    case BlendMode::Invert: compositeRows<BlendMode::Invert>(layer, backdrop, clip, x0, y0, x1, y1); break;
    case BlendMode::Erase: compositeRows<BlendMode::Erase>(layer, backdrop, clip, x0, y0, x1, y1); break;
    case BlendMode::Overlay: compositeRows<BlendMode::Overlay>(layer, backdrop, clip, x0, y0, x1, y1); break;
    case BlendMode::HardLight: compositeRows<BlendMode::HardLight>(layer, backdrop, clip, x0, y0, x1, y1); break;
    default: compositeRows<BlendMode::Normal>(layer, backdrop, clip, x0, y0, x1, y1); break;
    }
}

}  // namespace player::raster
