// The filters of placed objects on premultiplied layers: box blurs of fractional width, shadows and
// glows made from the blurred alpha, bevels from two opposite shifted copies of it, and the colour
// matrix and convolution on unpremultiplied channels.
#include "player/raster/effects.h"

#include <algorithm>
#include <cmath>

#include "player/raster/pixel_ops.h"

namespace player::raster {
namespace {

// NaN fails v == v and becomes lo, so the lower bound a caller passes is also its value for NaN.
// Infinities clamp to the nearer bound.
float sane(float v, float lo, float hi) { return v == v ? std::clamp(v, lo, hi) : lo; }

// Zero is a valid result and means no blur at all. The ceiling bounds the time one filter can
// take.
int passesOf(int passes) { return std::clamp(passes, 0, MAX_FILTER_PASSES); }

// Device width of a blur: the stage size times the stage scale, NaN and absurd values tamed.
float blurWidth(float blur, float scale) { return sane(blur, 0, MAX_FILTER_BLUR) * sane(scale, 0, 64); }

// Pixels one pass of width w reaches beyond the picture on each side.
int blurReach(float w) { return w <= 1 ? 0 : int(std::ceil((w - 1) / 2)); }

// A shift in device pixels with its fraction kept; positive y points down the screen, as the rows
// run top-down.
struct Offset {
    float x = 0, y = 0;
};

// The axes are scaled separately after the direction is taken, so an uneven stage scale also
// changes the angle seen on the device. Angle 0 and distance 4 with sx 2 give (8, 0).
Offset offsetOf(float angle, float distance, float sx, float sy) {
    const float a = std::isfinite(angle) ? angle : 0;
    // A negative distance is allowed and shifts against the angle.
    const float d = sane(distance, -MAX_FILTER_DISTANCE, MAX_FILTER_DISTANCE);
    return {std::cos(a) * d * sane(sx, 0, 64), std::sin(a) * d * sane(sy, 0, 64)};
}

// The small subtraction absorbs rounding noise from the sine and cosine: a shift of 4.00001 needs
// 4 pixels, not 5, and one of 0.0000002 needs none.
int ceilAbs(float v) { return int(std::ceil(std::fabs(v) - 1e-4f)); }

// One box pass over n values spaced `step` apart, in place; values beyond the ends are 0.
void boxPass(float* values, std::size_t step, int n, float w, std::vector<double>& prefix) {
    // A width of 1 or less has no reach, and the pass leaves the values as they are.
    const int r = blurReach(w);
    if (r == 0 || n <= 0) return;
    // The window is 2r - 1 full pixels plus two edge pixels, together exactly w. For w = 4, r is 2
    // and edge 0.5, giving 3 + 2 * 0.5 = 4; for w = 5, r is 2 and edge 1, giving five full pixels.
    const double edge = (double(w) + 1) / 2 - r;  // weight of the two outermost pixels, in (0, 1]
    const double inv = 1.0 / double(w);
    prefix.resize(std::size_t(n) + 1);
    prefix[0] = 0;
    // Running sums make the cost per pixel independent of w. They are doubles so that differences
    // of large sums on long lines stay accurate, and they must be complete before the loop below
    // starts to overwrite values.
    for (int i = 0; i < n; ++i) prefix[std::size_t(i) + 1] = prefix[std::size_t(i)] + values[std::size_t(i) * step];
    // Recovers an original sample from the sums. Reading values directly would be wrong for i - r,
    // which the loop has already replaced by its blurred result.
    auto at = [&](int i) { return i >= 0 && i < n ? double(prefix[std::size_t(i) + 1] - prefix[std::size_t(i)]) : 0.0; };
    for (int i = 0; i < n; ++i) {
        // The half-open range [lo, hi) holds the full-weight pixels i - r + 1 to i + r - 1. At i =
        // 0 with r = 2 it shrinks to pixels 0 and 1, while the divisor stays w, so the picture
        // fades towards its borders as if zeros lay beyond.
        const int lo = std::clamp(i - r + 1, 0, n), hi = std::clamp(i + r, 0, n);
        const double inner = prefix[std::size_t(hi)] - prefix[std::size_t(lo)];
        values[std::size_t(i) * step] = float((inner + edge * (at(i - r) + at(i + r))) * inv);
    }
}

// dst(p) = src(p - d), bilinear, 0 outside.
void shiftPlane(const float* src, float* dst, int w, int h, Offset d) {
    // Flooring, unlike truncation, keeps the fraction in [0, 1) for negative shifts too: -1.25
    // splits into -2 and 0.75, which weighs src(x + 1) by 0.75 and src(x + 2) by 0.25.
    const float fdx = std::floor(d.x), fdy = std::floor(d.y);
    const float fx = d.x - fdx, fy = d.y - fdy;
    // Whole-pixel parts beyond the plane leave nothing.
    if (std::fabs(fdx) > float(w) + 1 || std::fabs(fdy) > float(h) + 1) {
        // The destination is a reused scratch plane that may hold values of an earlier call, so it
        // has to be cleared and not just left alone.
        std::fill(dst, dst + std::size_t(w) * std::size_t(h), 0.0f);
        return;
    }
    const int ix = int(fdx), iy = int(fdy);
    auto at = [&](int x, int y) {
        return x >= 0 && x < w && y >= 0 && y < h ? src[std::size_t(y) * std::size_t(w) + std::size_t(x)] : 0.0f;
    };
    // The four weights sum to 1. The fraction goes to the left and upper neighbours because a
    // positive shift moves the picture right and down.
    const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
    for (int y = 0; y < h; ++y) {
        const int sy = y - iy;
        for (int x = 0; x < w; ++x) {
            const int sx = x - ix;
            dst[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                w00 * at(sx, sy) + w10 * at(sx - 1, sy) + w01 * at(sx, sy - 1) + w11 * at(sx - 1, sy - 1);
        }
    }
}

// Null or empty layers count as 0 pixels, which also guards the multiplication against negative
// sizes turning into huge unsigned ones.
std::size_t pixelCount(const LayerView& layer) {
    if (!layer.pixels || layer.width <= 0 || layer.height <= 0) return 0;
    return std::size_t(layer.width) * std::size_t(layer.height);
}

// Alpha on a 0..1 scale; the plane is resized to exactly one value per pixel, row by row.
void alphaPlane(const LayerView& layer, std::vector<float>& plane) {
    const std::size_t n = pixelCount(layer);
    plane.resize(n);
    for (std::size_t i = 0; i < n; ++i) plane[i] = float(layer.pixels[i] >> 24) / 255.0f;
}

// The colours must already be multiplied by a. Each channel is rounded to nearest and then capped
// at the quantised alpha, so the result keeps the premultiplied rule that no colour exceeds its
// alpha.
std::uint32_t pack(float a, float r, float g, float b) {
    auto q = [](float v) { return std::uint32_t(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); };
    const std::uint32_t qa = q(a);
    return qa << 24 | std::min(q(r), qa) << 16 | std::min(q(g), qa) << 8 | std::min(q(b), qa);
}

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0..1
};

// Only rescales the bytes; the colours stay multiplied by alpha.
Rgba unpack(std::uint32_t p) {
    return {float((p >> 16) & 0xFF) / 255.0f, float((p >> 8) & 0xFF) / 255.0f, float(p & 0xFF) / 255.0f,
            float(p >> 24) / 255.0f};
}

// All four channels shrink together, so the colour stays premultiplied: this is a change of
// opacity, not of hue.
Rgba scaled(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }
// x over y for premultiplied colours.
Rgba over(Rgba x, Rgba y) {
    const float k = 1 - x.a;
    return {x.r + y.r * k, x.g + y.g * k, x.b + y.b * k, x.a + y.a * k};
}
// x atop y: x where y is, y's alpha kept.
Rgba atop(Rgba x, Rgba y) {
    const float k = 1 - x.a;
    return {x.r * y.a + y.r * k, x.g * y.a + y.g * k, x.b * y.a + y.b * k, y.a};
}

std::uint32_t packRgba(Rgba c) { return pack(c.a, c.r, c.g, c.b); }

// 256 premultiplied entries from gradient stops, the ends padded, interpolated in sRGB.
std::array<std::uint32_t, 256> gradientTable(std::span<const GradientStop> unsorted) {
    std::vector<GradientStop> stops(unsorted.begin(), unsorted.end());
    // The segment walk below needs ascending ratios. The stable sort keeps stops of equal ratio in
    // their given order, which decides the colours on the two sides of a hard edge.
    std::stable_sort(stops.begin(), stops.end(), [](const GradientStop& a, const GradientStop& b) { return a.ratio < b.ratio; });
    std::array<std::uint32_t, 256> table{};
    if (stops.empty()) return table;
    // Index of the last stop at or before i. It only moves forward, since i only grows, and it
    // steps past duplicates, so the next ratio is greater than i whenever the interpolating branch
    // runs.
    std::size_t k = 0;
    for (int i = 0; i < 256; ++i) {
        while (k + 1 < stops.size() && stops[k + 1].ratio <= i) ++k;
        std::uint32_t c;
        if (i <= stops.front().ratio) {
            c = stops.front().argb;
        } else if (k + 1 >= stops.size()) {
            c = stops.back().argb;
        } else {
            // The divisor cannot be 0, because stops[k].ratio <= i < stops[k + 1].ratio here.
            // Between ratios 64 and 128, i = 96 gives t = 32 / 64 = 0.5.
            const float t = float(i - stops[k].ratio) / float(stops[k + 1].ratio - stops[k].ratio);
            c = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Alpha and colours are interpolated while still non-premultiplied; from 0 to 255
                // at t = 0.5 a channel becomes 128.
                const float a = float((stops[k].argb >> shift) & 0xFF), b = float((stops[k + 1].argb >> shift) & 0xFF);
                c |= std::uint32_t(std::clamp(a + (b - a) * t + 0.5f, 0.0f, 255.0f)) << shift;
            }
        }
        // Premultiplied only after interpolation, as the filters feed the entries to unpack and
        // blend them directly.
        table[std::size_t(i)] = detail::premultiply(c);
    }
    return table;
}

Rgba colourOf(std::uint32_t argb) { return unpack(detail::premultiply(argb)); }

void blurFilter(const BlurFilter& f, LayerView layer, float sx, float sy, FilterScratch& s) {
    const int passes = passesOf(f.passes);
    const float wx = blurWidth(f.blurX, sx), wy = blurWidth(f.blurY, sy);
    // Returning here leaves the layer bit for bit as it was; one axis wider than 1 is enough to go
    // on.
    if (passes == 0 || (wx <= 1 && wy <= 1)) return;
    const std::size_t n = pixelCount(layer);
    s.planeA.resize(n);
    s.pixels.assign(n, 0);  // the blurred channels gather here while the picture is still read
    for (int shift = 0; shift < 32; shift += 8) {
        for (std::size_t i = 0; i < n; ++i) s.planeA[i] = float((layer.pixels[i] >> shift) & 0xFF);
        // planeA is blurred while s is also passed as scratch. That works because boxBlurPlane
        // uses only the line and column buffers of it.
        boxBlurPlane(s.planeA, layer.width, layer.height, wx, wy, passes, s);
        // The OR relies on the pixels having been zeroed above and on each channel staying within
        // its own byte.
        for (std::size_t i = 0; i < n; ++i) s.pixels[i] |= std::uint32_t(std::clamp(s.planeA[i] + 0.5f, 0.0f, 255.0f)) << shift;
    }
    // Blurring the channels apart can leave a colour a hair above its alpha.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = s.pixels[i], a = p >> 24;
        layer.pixels[i] = a << 24 | std::min((p >> 16) & 0xFF, a) << 16 | std::min((p >> 8) & 0xFF, a) << 8 |
                          std::min(p & 0xFF, a);
    }
}

// Makes a mask from the layer's alpha, shifts it, blurs it, and then colours and composites it
// pixel by pixel. The mask is finished before the first pixel is written, so the layer can be
// overwritten in place.
void shadowFilter(const ShadowFilter& f, LayerView layer, float sx, float sy, FilterScratch& s) {
    const std::size_t n = pixelCount(layer);
    alphaPlane(layer, s.planeB);
    s.planeA.resize(n);
    // Source and destination have to be different planes, since each output pixel reads up to four
    // source pixels.
    shiftPlane(s.planeB.data(), s.planeA.data(), layer.width, layer.height, offsetOf(f.angle, f.distance, sx, sy));
    boxBlurPlane(s.planeA, layer.width, layer.height, blurWidth(f.blurX, sx), blurWidth(f.blurY, sy),
                 passesOf(f.passes), s);
    // Strength multiplies the blurred mask before it is clamped, so high values turn a soft edge
    // into a nearly hard one.
    const float strength = sane(f.strength, 0, 255);
    const bool gradient = !f.gradient.empty();
    const std::array<std::uint32_t, 256> table = gradient ? gradientTable(f.gradient) : std::array<std::uint32_t, 256>{};
    const Rgba colour = colourOf(f.color);
    for (std::size_t i = 0; i < n; ++i) {
        // The inner mask is the blur of the outside, 1 beyond the picture: 1 minus the blur of the alpha.
        const float blurred = f.inner ? 1 - s.planeA[i] : s.planeA[i];
        // A blurred value of 0.25 at strength 2 gives m = 0.5, and with a gradient that selects
        // entry 128.
        const float m = std::clamp(blurred * strength, 0.0f, 1.0f);
        // With a gradient the mask selects both colour and opacity from the table, so the entry is
        // not scaled by m again.
        const Rgba shadow = gradient ? unpack(table[std::size_t(m * 255 + 0.5f)]) : scaled(colour, m);
        const Rgba src = unpack(layer.pixels[i]);
        Rgba out;
        if (!f.inner) {
            if (f.knockout) {
                // Knockout keeps the shadow only where the object is not: under a source alpha of
                // 0.25, three quarters of the shadow remain.
                out = scaled(shadow, 1 - src.a);
            } else if (!f.compositeSource) {
                // The object is dropped but not cut out, so the shadow also shows where the object
                // stood.
                out = shadow;
            } else {
                out = over(src, shadow);
            }
        } else {
            // An inner shadow stays within the object's shape. Knockout or a missing source leaves
            // the shadow alone, cut to the source alpha; otherwise it is painted onto the object,
            // whose alpha is unchanged.
            out = f.knockout || !f.compositeSource ? scaled(shadow, src.a) : atop(shadow, src);
        }
        layer.pixels[i] = packRgba(out);
    }
}

// Takes the difference of two blurred copies of the alpha, shifted in opposite directions: its
// sign chooses shadow or highlight and its size the opacity. planeC keeps the unshifted alpha that
// both copies are made from.
void bevelFilter(const BevelFilter& f, LayerView layer, float sx, float sy, FilterScratch& s) {
    const std::size_t n = pixelCount(layer);
    const Offset d = offsetOf(f.angle, f.distance, sx, sy);
    const float wx = blurWidth(f.blurX, sx), wy = blurWidth(f.blurY, sy);
    const int passes = passesOf(f.passes);
    alphaPlane(layer, s.planeC);
    s.planeA.resize(n);
    s.planeB.resize(n);
    // Each copy moves the whole distance, in opposite directions: the lit and the shaded band are
    // each as wide as the distance.
    shiftPlane(s.planeC.data(), s.planeA.data(), layer.width, layer.height, {-d.x, -d.y});
    shiftPlane(s.planeC.data(), s.planeB.data(), layer.width, layer.height, {d.x, d.y});
    boxBlurPlane(s.planeA, layer.width, layer.height, wx, wy, passes, s);
    // Both copies need the same blur, or they would no longer cancel in the flat parts of the
    // shape.
    boxBlurPlane(s.planeB, layer.width, layer.height, wx, wy, passes, s);
    const float strength = sane(f.strength, 0, 255);
    const bool gradient = !f.gradient.empty();
    const std::array<std::uint32_t, 256> table = gradient ? gradientTable(f.gradient) : std::array<std::uint32_t, 256>{};
    const Rgba shadowColour = colourOf(f.shadow), highlightColour = colourOf(f.highlight);
    for (std::size_t i = 0; i < n; ++i) {
        // For a shape over pixels 10..19, angle 0 and a shift of 2 without blur, pixel 18 gets 1 -
        // 0 = 1 (shadow), pixel 11 gets 0 - 1 = -1 (highlight), and the middle gets 1 - 1 = 0.
        const float diff = s.planeB[i] - s.planeA[i];  // > 0 on the shadow side
        Rgba v;
        if (gradient) {
            const float t = std::clamp(strength * diff, -1.0f, 1.0f);
            // Maps -1, 0 and 1 to entries 0, 128 and 255. Places where the copies agree take entry
            // 128, so the middle of the gradient shows there.
            v = unpack(table[std::size_t(std::clamp(127.5f * (1 + t) + 0.5f, 0.0f, 255.0f))]);
        } else {
            // At most one of shade and light is above 0, so the sum below is one tinted band and
            // never a mix of both colours.
            const float shade = std::min(1.0f, strength * std::max(0.0f, diff));
            const float light = std::min(1.0f, strength * std::max(0.0f, -diff));
            const Rgba a = scaled(shadowColour, shade), b = scaled(highlightColour, light);
            v = {a.r + b.r, a.g + b.g, a.b + b.b, std::min(1.0f, a.a + b.a)};
        }
        const Rgba src = unpack(layer.pixels[i]);
        Rgba out;
        // onTop is tested first and therefore overrides inner: the band is drawn both inside and
        // outside the shape.
        if (f.onTop) {
            out = f.knockout ? v : over(v, src);
        } else if (f.inner) {
            // Limited to the shape: atop keeps the source alpha, and knockout leaves just the part
            // of the band that the source covers.
            out = f.knockout ? scaled(v, src.a) : atop(v, src);
        } else {
            // The band is cut by the source before compositing, so it does not show through the
            // translucent parts of the object.
            const Rgba outside = scaled(v, 1 - src.a);
            out = f.knockout ? outside : over(src, outside);
        }
        layer.pixels[i] = packRgba(out);
    }
}

void colorMatrixFilter(const ColorMatrixFilter& f, LayerView layer) {
    const std::size_t n = pixelCount(layer);
    std::array<float, 20> m{};
    // The bounds keep the sums below finite, so the clamp there never meets a NaN.
    for (std::size_t i = 0; i < 20; ++i) m[i] = sane(f.m[i], -1e6f, 1e6f);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = detail::unpremultiply(layer.pixels[i]);
        // The order red, green, blue, alpha matches the matrix columns and differs from the byte
        // order of the pixel.
        const float c[4] = {float((p >> 16) & 0xFF), float((p >> 8) & 0xFF), float(p & 0xFF), float(p >> 24)};
        float out[4];
        for (int row = 0; row < 4; ++row) {
            const float* r = &m[std::size_t(row) * 5];
            // The fifth entry is an offset in 0..255 units: a red row of 1.5, 0, 0, 0, 20 turns
            // 100 into 170.
            out[row] = std::clamp(r[0] * c[0] + r[1] * c[1] + r[2] * c[2] + r[3] * c[3] + r[4], 0.0f, 255.0f) / 255.0f;
        }
        // The colours are multiplied by the new alpha, not the one the pixel came with, to be
        // validly premultiplied again.
        layer.pixels[i] = pack(out[3], out[0] * out[3], out[1] * out[3], out[2] * out[3]);
    }
}

void convolutionFilter(const ConvolutionFilter& f, LayerView layer, FilterScratch& s) {
    const int mx = f.matrixX, my = f.matrixY;
    // A matrix with an empty or oversized side, or with fewer weights than its sides call for,
    // leaves the layer unchanged. Extra weights are ignored.
    if (mx <= 0 || my <= 0 || mx > MAX_CONVOLUTION_SIDE || my > MAX_CONVOLUTION_SIDE ||
        f.matrix.size() < std::size_t(mx) * std::size_t(my)) {
        return;
    }
    const std::size_t n = pixelCount(layer);
    const int w = layer.width, h = layer.height;
    s.pixels.resize(n);
    // The sums read from this copy because every output pixel needs its neighbours' original
    // values, some of which the loop has already overwritten in the layer.
    for (std::size_t i = 0; i < n; ++i) s.pixels[i] = detail::unpremultiply(layer.pixels[i]);
    // A divisor of 0 or NaN counts as 1, which leaves the sums undivided.
    const float divisor = f.divisor == 0 || f.divisor != f.divisor ? 1.0f : f.divisor;
    const float bias = sane(f.bias, -1e6f, 1e6f);
    // For an even side the centre lies right of and below the middle: a side of 4 covers two
    // pixels before the current one and one after it.
    const int cx = mx / 2, cy = my / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < my; ++j) {
                for (int i = 0; i < mx; ++i) {
                    // The matrix is applied without mirroring, so its first weight belongs to the
                    // upper left neighbour.
                    int px = x + i - cx, py = y + j - cy;
                    std::uint32_t p;
                    if (px >= 0 && px < w && py >= 0 && py < h) {
                        p = s.pixels[std::size_t(py) * std::size_t(w) + std::size_t(px)];
                    } else if (f.clamp) {
                        // Repeats the nearest border pixel; each axis is clamped on its own, so
                        // positions past a corner take the corner pixel.
                        px = std::clamp(px, 0, w - 1);
                        py = std::clamp(py, 0, h - 1);
                        p = s.pixels[std::size_t(py) * std::size_t(w) + std::size_t(px)];
                    } else {
                        // Can be summed as it is, since the copied pixels are non-premultiplied
                        // too.
                        p = f.defaultColor;
                    }
                    const float k = f.matrix[std::size_t(j) * std::size_t(mx) + std::size_t(i)];
                    sum[0] += k * float((p >> 16) & 0xFF);
                    sum[1] += k * float((p >> 8) & 0xFF);
                    sum[2] += k * float(p & 0xFF);
                    sum[3] += k * float(p >> 24);
                }
            }
            float out[4];
            for (int c = 0; c < 4; ++c) {
                // Bias is added after the division, in 0..255 units. Nine weights of 1 over pixels
                // of 200 with divisor 9 give 1800 / 9 = 200. The weights are not bounded, so v may
                // be NaN, which the next step turns into 0.
                const float v = sum[c] / divisor + bias;
                out[c] = (v == v ? std::clamp(v, 0.0f, 255.0f) : 0.0f) / 255.0f;
            }
            const std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
            // Has to come before packing, because the colours are multiplied by whichever alpha
            // ends up here.
            if (f.preserveAlpha) out[3] = float(s.pixels[at] >> 24) / 255.0f;
            layer.pixels[at] = pack(out[3], out[0] * out[3], out[1] * out[3], out[2] * out[3]);
        }
    }
}

}  // namespace

// The plane may be one of the scratch planes but not scratch.column, which the vertical pass
// overwrites. A plane shorter than width * height is left untouched.
void boxBlurPlane(std::span<float> plane, int width, int height, float wx, float wy, int passes,
                  FilterScratch& scratch) {
    if (width <= 0 || height <= 0 || plane.size() < std::size_t(width) * std::size_t(height)) return;
    // Clamped here as well, because this function is public and may get a raw count.
    passes = passesOf(passes);
    const bool alongX = wx > 1, alongY = wy > 1;
    for (int pass = 0; pass < passes; ++pass) {
        if (alongX) {
            for (int y = 0; y < height; ++y) boxPass(plane.data() + std::size_t(y) * std::size_t(width), 1, width, wx, scratch.line);
        }
        if (alongY) {
            // Columns are gathered into a contiguous scratch line so the pass reads memory in order.
            scratch.column.resize(std::size_t(height));
            for (int x = 0; x < width; ++x) {
                for (int y = 0; y < height; ++y) scratch.column[std::size_t(y)] = plane[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                boxPass(scratch.column.data(), 1, height, wy, scratch.line);
                // The column is written back before the next one is gathered, so a single column
                // buffer serves the whole plane.
                for (int y = 0; y < height; ++y) plane[std::size_t(y) * std::size_t(width) + std::size_t(x)] = scratch.column[std::size_t(y)];
            }
        }
    }
}

// Uses the same width and offset helpers as the filters themselves, so the margin follows what
// they draw. A change to how a filter spreads has to be made here too.
FilterMargin filterMargin(const Filter& filter, float sx, float sy) {
    auto blurMargin = [&](float bx, float by, int passes) {
        // Every pass spreads the picture by its reach again. A blur of 4 at scale 2 is 8 pixels
        // wide and reaches 4, so three passes need 12 on each side.
        const int p = passesOf(passes);
        return FilterMargin{p * blurReach(blurWidth(bx, sx)), p * blurReach(blurWidth(by, sy))};
    };
    if (const auto* f = std::get_if<BlurFilter>(&filter)) return blurMargin(f->blurX, f->blurY, f->passes);
    if (const auto* f = std::get_if<ShadowFilter>(&filter)) {
        // An inner shadow never leaves the shape, so it needs no room around it.
        if (f->inner) return {};
        FilterMargin m = blurMargin(f->blurX, f->blurY, f->passes);
        const Offset d = offsetOf(f->angle, f->distance, sx, sy);
        // The shift is added on both sides although the shadow moves only one way; a shift of 2.5
        // takes 3 pixels.
        return {m.x + ceilAbs(d.x), m.y + ceilAbs(d.y)};
    }
    if (const auto* f = std::get_if<BevelFilter>(&filter)) {
        FilterMargin m = blurMargin(f->blurX, f->blurY, f->passes);
        const Offset d = offsetOf(f->angle, f->distance, sx, sy);
        // Here both sides really are used, as the two copies move in opposite directions.
        return {m.x + ceilAbs(d.x), m.y + ceilAbs(d.y)};
    }
    // Colour matrix and convolution add no room, so what a convolution spreads past the layer's
    // edge is lost.
    return {};
}

std::size_t filterScratchBytes(const Filter& filter, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    // Covers the prefix sums, which need one entry more than the longer side, and the column
    // buffer, taking the longer side for both as an upper bound.
    const std::size_t line = (std::size_t(std::max(width, height)) + 1) * (sizeof(double) + sizeof(float));
    // These sums mirror the buffers each filter resizes: one plane and the pixels for a blur, two
    // planes for a shadow, three for a bevel. They must change together.
    if (std::holds_alternative<BlurFilter>(filter)) return n * (sizeof(float) + sizeof(std::uint32_t)) + line;
    if (std::holds_alternative<ShadowFilter>(filter)) return 2 * n * sizeof(float) + line;
    if (std::holds_alternative<BevelFilter>(filter)) return 3 * n * sizeof(float) + line;
    if (std::holds_alternative<ConvolutionFilter>(filter)) return n * sizeof(std::uint32_t);
    return 0;
}

void applyFilter(const Filter& filter, LayerView layer, float sx, float sy, FilterScratch& scratch) {
    // Returning early for null or empty layers spares the filters that case; the convolution's
    // border clamping, for one, needs sides of at least 1.
    if (pixelCount(layer) == 0) return;
    if (const auto* f = std::get_if<BlurFilter>(&filter)) {
        blurFilter(*f, layer, sx, sy, scratch);
    } else if (const auto* f = std::get_if<ShadowFilter>(&filter)) {
        shadowFilter(*f, layer, sx, sy, scratch);
    } else if (const auto* f = std::get_if<BevelFilter>(&filter)) {
        bevelFilter(*f, layer, sx, sy, scratch);
    } else if (const auto* f = std::get_if<ColorMatrixFilter>(&filter)) {
        colorMatrixFilter(*f, layer);
    } else if (const auto* f = std::get_if<ConvolutionFilter>(&filter)) {
        convolutionFilter(*f, layer, scratch);
    }
}

void applyColorTransform(LayerView layer, const ColorTransform& transform) {
    // Besides saving time, this avoids the rounding of an unpremultiply and premultiply round
    // trip, which can change translucent pixels.
    if (transform.isIdentity()) return;
    const std::size_t n = pixelCount(layer);
    for (std::size_t i = 0; i < n; ++i) {
        layer.pixels[i] = detail::premultiply(transform.apply(detail::unpremultiply(layer.pixels[i])));
    }
}

}  // namespace player::raster
