// Paint sources: a solid colour, gradients through a 256-entry table, bitmaps sampled through the
// inverse of their matrix. Every source yields premultiplied ARGB.
#include "player/raster/pixel_ops.h"
#include "player/raster/raster_internal.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace player::raster::detail {

namespace {

// Turns a paint into rows of device-pixel colours in two phases. prepare checks the paint, applies
// its colour transform or stores it for later, and reduces the paint to a solid colour, a table or
// a bitmap view, the last two with a device-to-source matrix. Once prepare has returned true,
// shade maps pixel centres back through that matrix and writes one colour per pixel. shade only
// reads the prepared members, so one prepare serves many rows. Bitmap pixels are referenced, not
// copied, and must stay alive until shading ends.
constexpr float kGradientHalf = 16384.0f;

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float linearToSrgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }

// Interpolates straight, not premultiplied, channels. Alpha (shift 24) is blended as it is even in
// linear mode, because only colour carries the sRGB curve. Halfway from 0 to 255 a colour channel
// becomes 128 in sRGB but 188 with linearRgb.
std::uint32_t lerpColor(std::uint32_t c0, std::uint32_t c1, float t, bool linearRgb) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float a = float((c0 >> shift) & 0xFF) / 255.0f;
        float b = float((c1 >> shift) & 0xFF) / 255.0f;
        const bool colour = shift != 24;
        if (linearRgb && colour) {
            a = srgbToLinear(a);
            b = srgbToLinear(b);
        }
        float v = a + (b - a) * t;
        if (linearRgb && colour) v = linearToSrgb(v);
        // Adding 0.5 rounds to nearest; clamping first keeps the conversion in range, as 255.5
        // would otherwise rely on truncation and negatives would be undefined.
        out |= std::uint32_t(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)) << shift;
    }
    return out;
}

// Table index for a gradient position t (0 at ratio 0, 1 at ratio 255) under the spread mode.
inline int spreadIndex(float t, Spread spread) {
    if (!(t == t)) t = 0;
    switch (spread) {
        case Spread::Pad:
            break;
        case Spread::Repeat:
            // floor rather than truncation, so negative positions continue the pattern: -0.25
            // becomes 0.75. A position of exactly 1 wraps to 0.
            t -= std::floor(t);
            break;
        case Spread::Reflect:
            t = std::fabs(t);
            // The mirrored pattern has period 2: 3.25 is reduced to 1.25, then folded to 0.75,
            // which gives index 191.
            t -= 2 * std::floor(t * 0.5f);
            if (t > 1) t = 2 - t;
            break;
    }
    // Written so NaN (from infinite positions) lands on 0, as in spreadIndex4.
    t = t > 0 ? t : 0.0f;
    t = t < 1 ? t : 1.0f;
    return int(t * 255.0f + 0.5f);
}

// floor for four floats; from 2^23 on a float is a whole number already.
inline __m128 floor4(__m128 t) {
    // Truncation rounds towards zero, so negative fractions come out one too high: -1.5 truncates
    // to -1, compares greater than t and is lowered to -2.
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(t));
    const __m128 floored = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, t), _mm_set1_ps(1.0f)));
    // Lanes too large for the int conversion hold a meaningless truncated value. The magnitude
    // test picks the original t for them, and for NaN, since the comparison is then false.
    const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), t), _mm_set1_ps(8388608.0f));
    return _mm_or_ps(_mm_and_ps(small, floored), _mm_andnot_ps(small, t));
}

// spreadIndex for four positions, the same operations in the same order.
inline __m128i spreadIndex4(__m128 t, Spread spread) {
    // A NaN lane is unequal to itself, so its mask is zero and the lane becomes 0.
    t = _mm_and_ps(t, _mm_cmpeq_ps(t, t));
    switch (spread) {
        case Spread::Pad:
            break;
        case Spread::Repeat:
            t = _mm_sub_ps(t, floor4(t));
            break;
        case Spread::Reflect: {
            t = _mm_andnot_ps(_mm_set1_ps(-0.0f), t);
            t = _mm_sub_ps(t, _mm_mul_ps(_mm_set1_ps(2.0f), floor4(_mm_mul_ps(t, _mm_set1_ps(0.5f)))));
            const __m128 over = _mm_cmpgt_ps(t, _mm_set1_ps(1.0f));
            t = _mm_or_ps(_mm_and_ps(over, _mm_sub_ps(_mm_set1_ps(2.0f), t)), _mm_andnot_ps(over, t));
            break;
        }
    }
    // max and min return their second operand for NaN, so NaN ends as 0.
    t = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

// Does no range check: the indices must already be in 0..255, which the final clamp in
// spreadIndex4 ensures.
inline void lookup4(const std::uint32_t* lut, __m128i index, std::uint32_t* out) {
    alignas(16) std::int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
    out[0] = lut[i[0]];
    out[1] = lut[i[1]];
    out[2] = lut[i[2]];
    out[3] = lut[i[3]];
}

// Limits each colour channel to alpha: 0x80FF4020 becomes 0x80804020. The blenders add whole
// packed words, and a channel above its alpha could carry into its neighbour.
inline std::uint32_t clampPremultiplied(std::uint32_t p) {
    const std::uint32_t a = p >> 24;
    const std::uint32_t r = std::min((p >> 16) & 0xFF, a), g = std::min((p >> 8) & 0xFF, a), b = std::min(p & 0xFF, a);
    return a << 24 | r << 16 | g << 8 | b;
}

// Bilinear blend of two premultiplied colours, f in 0..256 towards q.
inline std::uint32_t lerp256(std::uint32_t p, std::uint32_t q, std::uint32_t f) {
    // Two channels share a word in 16-bit lanes. The weights sum to 256, so a lane reaches at most
    // 255 * 256 + 128 = 65408 and cannot spill into the next. f = 0 returns p and f = 256 returns
    // q exactly.
    const std::uint32_t g = 256 - f;
    const std::uint32_t rb = ((p & 0x00FF00FFu) * g + (q & 0x00FF00FFu) * f + 0x00800080u) >> 8 & 0x00FF00FFu;
    const std::uint32_t ag = (((p >> 8) & 0x00FF00FFu) * g + ((q >> 8) & 0x00FF00FFu) * f + 0x00800080u) & 0xFF00FF00u;
    return ag | rb;
}

// The % operator keeps the sign of i, so negatives need one more n: wrap(-1, 5) is 4. n must be
// positive.
inline int wrap(int i, int n) {
    const int m = i % n;
    return m < 0 ? m + n : m;
}

}  // namespace

// After false, members may still describe an earlier paint, so shade must not be called.
bool PaintSource::prepare(const Paint& paint) {
    if (const auto* colour = std::get_if<std::uint32_t>(&paint.source)) {
        kind_ = Kind::Solid;
        // The transform works on straight colour and therefore comes before premultiplying.
        // Visibility is tested afterwards, because the transform can change alpha.
        solid_ = premultiply(paint.colorTransform.apply(*colour));
        return (solid_ >> 24) != 0;
    }
    if (const auto* g = std::get_if<Gradient>(&paint.source)) return prepareGradient(*g, paint.colorTransform);
    if (const auto* b = std::get_if<BitmapFill>(&paint.source)) return prepareBitmap(*b, paint.colorTransform);
    return false;
}

bool PaintSource::prepareGradient(const Gradient& g, const ColorTransform& ct) {
    if (g.stops.empty()) return false;
    stops_.assign(g.stops.begin(), g.stops.end());
    // Stable sorting keeps stops of equal ratio in their given order, so such a pair forms a hard
    // edge from the earlier colour to the later one.
    std::stable_sort(stops_.begin(), stops_.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.ratio < b.ratio; });
    for (GradientStop& s : stops_) s.argb = ct.apply(s.argb);

    // k marks the last stop at or before i. Both only move forward, so one pass over the stops
    // fills the whole table.
    std::size_t k = 0;
    bool visible = false;
    for (int i = 0; i < 256; ++i) {
        while (k + 1 < stops_.size() && stops_[k + 1].ratio <= i) ++k;
        std::uint32_t c;
        // Entries up to and including the first ratio take the first colour, even when the second
        // stop has the same ratio; that stop takes over from the next entry.
        if (i <= stops_.front().ratio) {
            c = stops_.front().argb;
        } else if (k + 1 >= stops_.size()) {
            c = stops_.back().argb;
        } else {
            // The divisor cannot be zero: the advance of k has passed every stop at or below i, so
            // the next ratio is above i. Stops at 100 and 200 give t = 0.5 for i = 150.
            const float t = float(i - stops_[k].ratio) / float(stops_[k + 1].ratio - stops_[k].ratio);
            c = lerpColor(stops_[k].argb, stops_[k + 1].argb, t, g.linearRgb);
        }
        lut_[i] = premultiply(c);
        visible |= (c >> 24) != 0;
    }
    if (!visible) return false;

    Matrix inv;
    if (!invert(g.toDevice, inv)) {
        // Collapsed to a line or a point: what remains visible is the far end of the gradient.
        kind_ = Kind::Solid;
        // The last entry may be transparent although others are visible, so alpha is tested again.
        solid_ = lut_[255];
        return (solid_ >> 24) != 0;
    }
    const float k16 = 1.0f / kGradientHalf;
    // Scaling all six terms, translation included, scales the mapped point itself: 8192 in the
    // gradient square becomes 0.5. The shading code can then treat the gradient circle as a unit
    // circle.
    inverse_ = {inv.a * k16, inv.b * k16, inv.c * k16, inv.d * k16, inv.tx * k16, inv.ty * k16};
    spread_ = g.spread;
    switch (g.kind) {
        case Gradient::Kind::Linear:
            kind_ = Kind::Linear;
            break;
        case Gradient::Kind::Radial:
            kind_ = Kind::Radial;
            break;
        case Gradient::Kind::Focal:
            kind_ = Kind::Focal;
            // A focus on the circle itself leaves half the plane undefined; keep it just inside.
            focal_ = g.focal == g.focal ? std::clamp(g.focal, -0.98f, 0.98f) : 0.0f;
            break;
    }
    return true;
}

bool PaintSource::prepareBitmap(const BitmapFill& f, const ColorTransform& ct) {
    const BitmapView& b = f.bitmap;
    // A stride below the width would make rows overlap, and the sampling code relies on both sizes
    // being at least 1.
    if (!b.pixels || b.width <= 0 || b.height <= 0 || b.stride < b.width) return false;
    Matrix inv;
    if (!invert(f.toDevice, inv)) return false;
    kind_ = Kind::Bitmap;
    bitmap_ = b;
    inverse_ = inv;
    repeat_ = f.repeat;
    smooth_ = f.smooth;
    bitmapTransform_ = ct;
    bitmapTransformed_ = !ct.isIdentity();
    return true;
}

void PaintSource::shade(int x, int y, int n, std::uint32_t* out) const {
    switch (kind_) {
        case Kind::Solid:
            std::fill(out, out + n, solid_);
            break;
        case Kind::Linear:
        case Kind::Radial:
        case Kind::Focal:
            shadeGradient(x, y, n, out);
            break;
        case Kind::Bitmap:
            shadeBitmap(x, y, n, out);
            break;
    }
}

void PaintSource::shadeGradient(int x, int y, int n, std::uint32_t* out) const {
    const Matrix& m = inverse_;
    // Colours are taken at pixel centres, hence the added half.
    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
    const float gx0 = m.a * px + m.c * py + m.tx;
    const float gy0 = m.b * px + m.d * py + m.ty;
    const Spread spread = spread_;
    // _mm_set_ps takes the highest lane first, so lanes 0 to 3 hold offsets 0 to 3 in output
    // order.
    const __m128 step = _mm_set_ps(3, 2, 1, 0);
    if (kind_ == Kind::Linear) {
        // Position 0..1 runs over gx = -1..1.
        const float t0 = (gx0 + 1) * 0.5f, dt = m.a * 0.5f;
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            // Positions are computed from i instead of accumulated, so rounding errors do not
            // build up along the span.
            const __m128 k = _mm_add_ps(_mm_set1_ps(float(i)), step);
            lookup4(lut_, spreadIndex4(_mm_add_ps(_mm_set1_ps(t0), _mm_mul_ps(_mm_set1_ps(dt), k)), spread), out + i);
        }
        for (; i < n; ++i) out[i] = lut_[spreadIndex(t0 + dt * float(i), spread)];
    } else if (kind_ == Kind::Radial) {
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128 k = _mm_add_ps(_mm_set1_ps(float(i)), step);
            const __m128 gx = _mm_add_ps(_mm_set1_ps(gx0), _mm_mul_ps(_mm_set1_ps(m.a), k));
            const __m128 gy = _mm_add_ps(_mm_set1_ps(gy0), _mm_mul_ps(_mm_set1_ps(m.b), k));
            const __m128 t = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gy, gy)));
            lookup4(lut_, spreadIndex4(t, spread), out + i);
        }
        for (; i < n; ++i) {
            const float gx = gx0 + m.a * float(i), gy = gy0 + m.b * float(i);
            out[i] = lut_[spreadIndex(std::sqrt(gx * gx + gy * gy), spread)];
        }
    } else {
        // t = |P - F| / |Q - F| with Q where the ray from the focus F through P meets the unit
        // circle: solving |F + s (P - F)| = 1 for s gives t = 1 / s.
        const float fx = focal_;
        const float c = 1 - fx * fx;
        for (int i = 0; i < n; ++i) {
            const float dx = gx0 + m.a * float(i) - fx, dy = gy0 + m.b * float(i);
            const float dd = dx * dx + dy * dy;
            const float fd = fx * dx;
            const float root = std::sqrt(fd * fd + dd * c);
            // From the quadratic, 1 / s = dd / (root - fd). With the focus at 0.5 and P at (1, 0),
            // dd = 0.25, fd = 0.25 and root = 0.5, so t = 1 on the circle. At the focus itself den
            // is 0 and t is set to 0.
            const float den = root - fd;
            const float t = den > 0 ? dd / den : 0.0f;
            out[i] = lut_[spreadIndex(t, spread)];
        }
    }
}

void PaintSource::shadeBitmap(int x, int y, int n, std::uint32_t* out) const {
    const Matrix& m = inverse_;
    const BitmapView& b = bitmap_;
    const double px = double(x) + 0.5, py = double(y) + 0.5;
    // Bilinear sampling centres its 2 x 2 footprint on the point, hence the half pixel.
    const double shift = smooth_ ? 0.5 : 0.0;
    // With smoothing, a point at the centre of pixel 2 (2.5) becomes 2.0: index 2 with weight 0,
    // so an unscaled, pixel-aligned bitmap is reproduced without blur.
    double su = double(m.a) * px + double(m.c) * py + m.tx - shift;
    double sv = double(m.b) * px + double(m.d) * py + m.ty - shift;
    const double du = m.a, dv = m.b;
    const int w = b.width, h = b.height;
    // Does no bounds check; callers wrap or clamp both indices first.
    auto at = [&](int i, int j) { return b.pixels[std::size_t(j) * std::size_t(b.stride) + std::size_t(i)]; };

    // Fixed-point stepping (16.16) whenever the positions stay in range: repeating fills are
    // wrapped into the bitmap first and stepped less than a tile at a time.
    bool fast = std::isfinite(su) && std::isfinite(sv) && w <= 16383 && h <= 16383;
    if (fast && repeat_) {
        fast = std::fabs(du) < w && std::fabs(dv) < h;
        su -= std::floor(su / w) * w;
        sv -= std::floor(sv / h) * h;
    } else if (fast) {
        const double lim = 16000;
        const double ue = su + du * n, ve = sv + dv * n;
        // Positions move linearly, so checking both ends covers everything between. The end lies
        // one step past the last pixel because the loop steps once more after it. NaN fails the
        // comparisons and takes the slow path.
        fast = std::fabs(su) < lim && std::fabs(sv) < lim && std::fabs(ue) < lim && std::fabs(ve) < lim;
    }
    if (fast) {
        const std::int32_t W16 = w << 16, H16 = h << 16;
        std::int32_t U = std::int32_t(std::lround(su * 65536)), V = std::int32_t(std::lround(sv * 65536));
        const std::int32_t DU = std::int32_t(std::lround(du * 65536)), DV = std::int32_t(std::lround(dv * 65536));
        const bool rep = repeat_;
        // Corrects by a single tile, which is enough because each step is at most one tile long.
        auto wrapStep = [](std::int32_t& c, std::int32_t size) {
            if (c >= size)
                c -= size;
            else if (c < 0)
                c += size;
        };
        if (rep) {
            // Rounding to 16.16 can lift a position just below the width to exactly the width,
            // which would index one pixel too far.
            wrapStep(U, W16);
            wrapStep(V, H16);
        }
        for (int k = 0; k < n; ++k) {
            // The shift rounds down for negatives too: -0.25 is -16384 and gives -1, leaving a
            // fraction of 0.75.
            const int iu = U >> 16, iv = V >> 16;
            if (!smooth_) {
                out[k] = rep ? at(iu, iv) : at(std::clamp(iu, 0, w - 1), std::clamp(iv, 0, h - 1));
            } else {
                int c0, c1, r0, r1;
                if (rep) {
                    c0 = iu;
                    c1 = iu + 1 == w ? 0 : iu + 1;
                    r0 = iv;
                    r1 = iv + 1 == h ? 0 : iv + 1;
                } else {
                    c0 = std::clamp(iu, 0, w - 1);
                    // Both neighbours are clamped separately, so beyond an edge they are the same
                    // pixel and the blend returns its colour unchanged.
                    c1 = std::clamp(iu + 1, 0, w - 1);
                    r0 = std::clamp(iv, 0, h - 1);
                    r1 = std::clamp(iv + 1, 0, h - 1);
                }
                // Takes the top eight fraction bits as the weight: 2.75 is stored as 180224 and
                // yields 192, three quarters of 256.
                const std::uint32_t wu = std::uint32_t(U >> 8) & 255, wv = std::uint32_t(V >> 8) & 255;
                const std::uint32_t top = lerp256(at(c0, r0), at(c1, r0), wu);
                const std::uint32_t bottom = lerp256(at(c0, r1), at(c1, r1), wu);
                out[k] = lerp256(top, bottom, wv);
            }
            U += DU;
            V += DV;
            if (rep) {
                wrapStep(U, W16);
                wrapStep(V, H16);
            }
        }
    } else {
        // Far out or huge: per pixel in floating point, positions clamped to int range.
        const float lim = 1e8f;
        // The limit leaves room for the later iu + 1 and iv + 1 without integer overflow.
        auto index = [&](double f) { return int(std::floor(std::clamp(f == f ? f : 0.0, double(-lim), double(lim)))); };
        auto col = [&](int i) { return repeat_ ? wrap(i, w) : std::clamp(i, 0, w - 1); };
        auto row = [&](int j) { return repeat_ ? wrap(j, h) : std::clamp(j, 0, h - 1); };
        for (int k = 0; k < n; ++k) {
            const double u = su + du * k, v = sv + dv * k;
            const int iu = index(u), iv = index(v);
            if (!smooth_) {
                out[k] = at(col(iu), row(iv));
                continue;
            }
            const double fu = std::clamp(u - iu, 0.0, 1.0), fv = std::clamp(v - iv, 0.0, 1.0);
            const int c0 = col(iu), c1 = col(iu + 1), r0 = row(iv), r1 = row(iv + 1);
            // Rounding can give a full 256 here, as for a fraction of 0.999, and lerp256 accepts
            // that.
            const std::uint32_t wu = std::uint32_t(fu * 256 + 0.5), wv = std::uint32_t(fv * 256 + 0.5);
            const std::uint32_t top = lerp256(at(c0, r0), at(c1, r0), wu);
            const std::uint32_t bottom = lerp256(at(c0, r1), at(c1, r1), wu);
            out[k] = lerp256(top, bottom, wv);
        }
    }
    for (int k = 0; k < n; ++k) out[k] = clampPremultiplied(out[k]);
    if (bitmapTransformed_) {
        // The transform expects straight colour, so each sampled pixel is unpremultiplied and
        // premultiplied again around it. Pixels with zero alpha enter the transform as 0, without
        // any colour.
        for (int k = 0; k < n; ++k) out[k] = premultiply(bitmapTransform_.apply(unpremultiply(out[k])));
    }
}

}  // namespace player::raster::detail
