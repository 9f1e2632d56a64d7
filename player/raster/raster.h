// Anti-aliased drawing of filled and stroked paths into a 32-bit ARGB frame buffer: the one drawing
// surface of the player. Shapes, glyph outlines and bitmaps all reach the screen through it.
//
// Coordinates are device pixels as floats, y down; pixel (x, y) covers [x, x+1) x [y, y+1).
// Colours are non-premultiplied ARGB words (alpha in bits 24-31, the frame buffer's layout); bitmap
// pixels are premultiplied ARGB. Nothing here trusts coordinates: NaN, infinite or huge values are
// clipped or dropped, never drawn outside the surface. A Canvas is used by one thread at a time;
// separate canvases are independent.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace player::raster {

namespace detail {
struct Scratch;
}

struct Point {
    float x = 0;
    float y = 0;
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty (a = scale x, b = rotate/skew 0, c = rotate/skew 1,
// d = scale y, as the movie's MATRIX record).
struct Matrix {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    bool operator==(const Matrix&) const = default;
};
Matrix operator*(const Matrix& outer, const Matrix& inner);  // inner first, then outer
bool invert(const Matrix& m, Matrix& inverse);              // false when singular

// Per channel: clamp(c * mult / 256 + add) to 0..255 (mult 256 and add 0 leave it unchanged).
struct ColorTransform {
    std::int16_t multR = 256, multG = 256, multB = 256, multA = 256;
    std::int16_t addR = 0, addG = 0, addB = 0, addA = 0;
    std::uint32_t apply(std::uint32_t argb) const;
    bool isIdentity() const;
    bool operator==(const ColorTransform&) const = default;
};
ColorTransform operator*(const ColorTransform& outer, const ColorTransform& inner);  // inner first

// Sub-paths of straight and quadratic segments. For filling, a path is a set of edges: sub-paths
// need not be closed and may come in any order, as long as all the edges together bound the area
// (edges of a shape's fill style collected in any order). For stroking, each sub-path is a
// connected polyline or curve; close() joins its end back to its start.
class Path {
public:
    void moveTo(Point p);
    void lineTo(Point p);
    void quadTo(Point control, Point to);
    void close();
    bool empty() const;
    void clear();
    // The same path mapped through m.
    Path transformed(const Matrix& m) const;

    enum class Verb : std::uint8_t { Move, Line, Quad, Close };
    std::vector<Verb> verbs;
    std::vector<Point> points;  // Move and Line: 1 point, Quad: 2 (control, end), Close: 0
};

enum class FillRule { EvenOdd, NonZero };

enum class Spread { Pad, Reflect, Repeat };

struct GradientStop {
    std::uint8_t ratio = 0;   // 0..255 along the gradient
    std::uint32_t argb = 0;   // non-premultiplied
    bool operator==(const GradientStop&) const = default;
};

// The gradient square runs from -16384 to 16384 in both axes; toDevice maps it onto the surface.
// Linear: ratio 0 at x = -16384, 255 at x = 16384. Radial: ratio 0 at the centre, 255 at radius
// 16384. Focal: radial with its focal point at (focal * 16384, 0), focal in -1..1.
struct Gradient {
    enum class Kind { Linear, Radial, Focal } kind = Kind::Linear;
    std::vector<GradientStop> stops;  // ratios in order; 1 to 15 stops
    Spread spread = Spread::Pad;
    bool linearRgb = false;           // interpolate in linear RGB instead of sRGB
    float focal = 0;
    Matrix toDevice;
};

struct BitmapView {
    const std::uint32_t* pixels = nullptr;  // premultiplied ARGB, rows top-down
    int width = 0;
    int height = 0;
    int stride = 0;  // in pixels
};

// toDevice maps bitmap pixel coordinates onto the surface. Outside the bitmap: repeat tiles it,
// otherwise the edge pixels extend. smooth: bilinear sampling, else nearest pixel.
struct BitmapFill {
    BitmapView bitmap;
    Matrix toDevice;
    bool repeat = true;
    bool smooth = true;
};

// What a path is painted with; the colour transform applies to the paint's colours (solid colour,
// gradient stops, bitmap pixels) before blending.
struct Paint {
    std::variant<std::uint32_t, Gradient, BitmapFill> source = std::uint32_t{0xFF000000u};
    ColorTransform colorTransform;
};

enum class Cap { Round, None, Square };
enum class Join { Round, Bevel, Miter };

struct Stroke {
    float width = 1;  // device pixels; 0 or less draws a one-pixel hairline
    Cap startCap = Cap::Round;
    Cap endCap = Cap::Round;
    Join join = Join::Round;
    float miterLimit = 3;  // in multiples of half the width
    // A sub-path that ends exactly where it started is joined there, as if closed, instead of
    // getting two caps.
    bool joinMeetingEnds = false;
};

// Coverage 0..255 per pixel of the surface, used to confine drawing to a mask shape.
class Mask {
public:
    Mask(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    std::span<std::uint8_t> coverage() { return coverage_; }
    std::span<const std::uint8_t> coverage() const { return coverage_; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> coverage_;
};

// How a surface stores colour: the frame buffer holds straight ARGB, offscreen layers hold
// premultiplied ARGB.
enum class PixelLayout { Straight, Premultiplied };

// Pixels [x0, x1) x [y0, y1) of a surface.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const PixelRect&) const = default;
};

class Canvas {
public:
    // pixels: width x height words, rowStride bytes between rows (a multiple of 4, >= width * 4).
    // A surface that breaks these rules, has no pixels or a side above 4194304 is treated as empty:
    // every call on it does nothing.
    Canvas(std::uint32_t* pixels, int width, int height, int rowStride,
           PixelLayout layout = PixelLayout::Straight);
    ~Canvas();
    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;
    Canvas(const Canvas& other);  // same surface, its own scratch buffers
    Canvas& operator=(const Canvas& other);

    void clear(std::uint32_t argb);
    // Blends the paint source-over wherever the path covers a pixel, coverage anti-aliased by
    // exact area or at least 4x4 samples per pixel; clip, when given, scales the coverage.
    void fillPath(const Path& path, FillRule rule, const Paint& paint, const Mask* clip = nullptr);
    // Strokes every sub-path with the given width, caps and joins, then fills the outline.
    void strokePath(const Path& path, const Stroke& stroke, const Paint& paint, const Mask* clip = nullptr);
    // Adds the path's coverage to a mask of this canvas's size (union), clipped by `clip` if given.
    void fillMask(const Path& path, FillRule rule, Mask& into, const Mask* clip = nullptr);

    // Confines clear, fillPath and strokePath to the union of the rectangles, until unclip. Pixels
    // inside come out exactly as without it; masks (fillMask) are not confined.
    void clipTo(std::span<const PixelRect> rects);
    void unclip();
    bool clipped() const { return clipped_; }

    int width() const { return width_; }
    int height() const { return height_; }
    PixelLayout layout() const { return layout_; }
    // The surface itself, for compositing layers onto it (null for an empty canvas).
    std::uint32_t* pixels() const { return width_ > 0 ? pixels_ : nullptr; }
    int rowStride() const { return rowStride_; }

private:
    // Scan-converts the scratch lines and blends the prepared paint, within the clip rectangles.
    void blendLines(FillRule rule, const Mask* clip);

    std::uint32_t* pixels_;
    int width_;
    int height_;
    int rowStride_;
    PixelLayout layout_;
    std::vector<PixelRect> clipRects_;  // within the surface
    bool clipped_ = false;
    std::unique_ptr<detail::Scratch> scratch_;  // reused per path; no allocation once grown
};

}  // namespace player::raster
