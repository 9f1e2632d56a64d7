// Pieces shared by the rasteriser's files; not part of the player's interface.
#pragma once

#include "player/raster/raster.h"

#include <cstdint>
#include <span>
#include <vector>

namespace player::raster::detail {

// Coordinates are clamped to this magnitude (NaN becomes 0) before any arithmetic, so nothing
// downstream sees a value that can overflow an int or lose all precision in a float.
inline constexpr float kCoordLimit = 4194304.0f;
// Upper bounds that keep one path's work and memory finite whatever the input.
inline constexpr int kMaxQuadSteps = 256;
inline constexpr std::size_t kMaxLines = std::size_t{1} << 17;
inline constexpr std::int64_t kMaxEdgeSteps = std::int64_t{1} << 25;  // edge x sub-scanline steps per path
// Curves are flattened to within this distance of the true curve, in device pixels.
// One fiftieth of a pixel keeps the coverage error at the outline below two levels of 255.
inline constexpr float kFlattenTolerance = 0.02f;

// Sub-scanlines per pixel row (eight, like Java2D's own anti-aliasing); horizontal coverage is exact
// to 1/256 of a pixel.
inline constexpr int kSubShift = 3;
inline constexpr int kSub = 1 << kSubShift;

struct Line {
    float x0, y0, x1, y1;
};

Point sanitize(Point p);

// Appends the path's edges as lines: quads flattened, Close joins back to the sub-path's start,
// nothing else closed implicitly. Stops adding at maxLines in total.
void flattenEdges(const Path& path, std::vector<Line>& out, std::size_t maxLines);

// One stroked sub-path: points [begin, end) of the point list, consecutive duplicates removed.
struct Polyline {
    std::size_t begin;
    std::size_t end;
    bool closed;
};
void flattenPolylines(const Path& path, std::vector<Point>& points, std::vector<Polyline>& polylines);

// Appends the stroke's outline as closed polygons of one orientation, so their non-zero union is
// the stroked area.
void strokeOutline(std::span<const Point> points, std::span<const Polyline> polylines, const Stroke& stroke,
                   std::vector<Line>& out, std::vector<Point>& polygonScratch, std::size_t maxLines);

// Receives a row of coverage: cov[i] in 0..256 for pixel x0 + i, i < x1 - x0. The sink may modify
// cov in place.
struct RowSink {
    virtual void row(int y, int x0, int x1, std::uint16_t* cov) = 0;

protected:
    ~RowSink() = default;
};

struct ActiveEdge {
    double x;
    double dxdy;  // per sub-scanline
    int sStart;
    int sEnd;
    int dir;
    std::int32_t fx;  // crossing of the current sub-scanline in 1/256 pixel, clamped to the surface
};

struct CoverageScratch {
    std::vector<ActiveEdge> edges;
    std::vector<ActiveEdge> spare;  // the edges' sorted copy before it takes their place
    std::vector<std::uint32_t> counts;
    std::vector<ActiveEdge> active;
    std::vector<std::int32_t> acc;
    std::vector<std::uint16_t> cov;
};

// Scan-converts the lines over a width x height surface and hands every row that has coverage
// to the sink, top to bottom.
void rasterize(std::span<const Line> lines, FillRule rule, int width, int height, CoverageScratch& scratch,
               RowSink& sink);

// A paint reduced to premultiplied ARGB spans.
class PaintSource {
public:
    // False when the paint draws nothing (transparent, missing bitmap, no stops).
    bool prepare(const Paint& paint);
    bool isSolid() const { return kind_ == Kind::Solid; }
    std::uint32_t solid() const { return solid_; }  // premultiplied
    // Premultiplied colours of pixels x .. x + n - 1 of row y.
    void shade(int x, int y, int n, std::uint32_t* out) const;

private:
    enum class Kind { Solid, Linear, Radial, Focal, Bitmap } kind_ = Kind::Solid;
    std::uint32_t solid_ = 0;
    std::uint32_t lut_[256] = {};
    Spread spread_ = Spread::Pad;
    float focal_ = 0;
    Matrix inverse_;  // device -> gradient square (scaled to -1..1) or bitmap pixels
    BitmapView bitmap_;
    bool repeat_ = true;
    bool smooth_ = true;
    ColorTransform bitmapTransform_;
    bool bitmapTransformed_ = false;
    std::vector<GradientStop> stops_;

    bool prepareGradient(const Gradient& g, const ColorTransform& ct);
    bool prepareBitmap(const BitmapFill& f, const ColorTransform& ct);
    void shadeGradient(int x, int y, int n, std::uint32_t* out) const;
    void shadeBitmap(int x, int y, int n, std::uint32_t* out) const;
};

struct Scratch {
    std::vector<Line> lines;
    std::vector<Point> points;
    std::vector<Point> polygon;
    std::vector<Polyline> polylines;
    CoverageScratch coverage;
    std::vector<std::uint32_t> span;
    std::vector<std::uint32_t> clipRow;  // one row of the surface, painted whole under clip rectangles
    PaintSource source;
};

}  // namespace player::raster::detail
