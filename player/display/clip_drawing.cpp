/*
 * Builds a shape from pen commands and charges each piece to the memory budget before storing it.
 * lineTo and curveTo share addEdge, which moves the pen, pays for the edge and appends it to the
 * current fill and line. Both are remembered as a layer index and an entry index, made when the
 * first edge needs them. Closing edges of a fill are set aside by closeFillSubpath and stroked by
 * endFill. Every edit takes a new revision number through touch().
 */
#include "player/display/clip_drawing.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace player {
namespace {

using raster::Path;
using raster::Point;

// Estimates of what each piece costs in the shape's vectors (growth slack included), so the
// budget sees roughly what the drawing holds.
constexpr std::size_t LINE_EDGE_BYTES = 2 * sizeof(Point) + 2;
constexpr std::size_t CURVE_EDGE_BYTES = 4 * sizeof(Point) + 2;
constexpr std::size_t SUBPATH_BYTES = 2 * sizeof(Point) + 4 + 2 * sizeof(Point) * 2;  // move, close, pending close
constexpr std::size_t CHUNK_BYTES = 4096;

std::size_t entryBytes(const FillStyle& style) {
    return sizeof(ShapeLayer) + sizeof(ShapeLayer::Fill) + style.gradient.stops.size() * sizeof(raster::GradientStop);
}

std::size_t entryBytes(const LineStyle& style) {
    return sizeof(ShapeLayer) + sizeof(ShapeLayer::Line) +
           style.fill.gradient.stops.size() * sizeof(raster::GradientStop);
}

// Exact comparison is enough, as the points compared are stored copies of the pen's positions, not
// recomputed values.
bool samePoint(Point a, Point b) { return a.x == b.x && a.y == b.y; }

class BoundsBuilder {
public:
    void add(double x, double y, double grow) {
        box_.xMin = std::min(box_.xMin, x - grow);
        box_.xMax = std::max(box_.xMax, x + grow);
        box_.yMin = std::min(box_.yMin, y - grow);
        box_.yMax = std::max(box_.yMax, y + grow);
        any_ = true;
    }

    // Every point a path passes through; a quadratic adds its extreme points on each axis, which
    // lie between its ends (the control point itself lies outside the curve).
    void add(const Path& path, double grow) {
        Point pen;
        std::size_t next = 0;
        for (Path::Verb verb : path.verbs) {
            switch (verb) {
            case Path::Verb::Move:
            case Path::Verb::Line:
                // Points are consumed in step with the verbs: one for a move or line, two for a
                // quadratic, none for a close.
                pen = path.points[next++];
                add(pen.x, pen.y, grow);
                break;
            case Path::Verb::Quad: {
                const Point c = path.points[next];
                const Point to = path.points[next + 1];
                next += 2;
                addQuadExtreme(pen, c, to, grow);
                pen = to;
                add(pen.x, pen.y, grow);
                break;
            }
            case Path::Verb::Close:
                break;
            }
        }
    }

    std::optional<DrawingBounds> result() const {
        if (!any_) return std::nullopt;
        return box_;
    }

private:
    // The curve turns on an axis where its derivative is zero, at t = (a - b) / (a - 2b + d). For
    // 0, 10, 0 that is -10 / -20 = 0.5, where the curve reaches 5, not the control point's 10. A
    // zero denominator gives -1, which the range test drops.
    void addQuadExtreme(Point p0, Point c, Point p1, double grow) {
        const auto extremeT = [](double a, double b, double d) {
            const double denom = a - 2 * b + d;
            return denom != 0 ? (a - b) / denom : -1.0;
        };
        const double tx = extremeT(p0.x, c.x, p1.x);
        const double ty = extremeT(p0.y, c.y, p1.y);
        for (double t : {tx, ty}) {
            // Written as a negation so that a NaN is skipped too.
            if (!(t > 0 && t < 1)) continue;
            const double u = 1 - t;
            add(u * u * p0.x + 2 * u * t * c.x + t * t * p1.x, u * u * p0.y + 2 * u * t * c.y + t * t * p1.y, grow);
        }
    }

    // An inside-out box, so the first point added sets all four sides; any_ tells an empty drawing
    // from a real box.
    DrawingBounds box_{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    bool any_ = false;
};

// Shared by all drawings, so no two of them carry the same revision, a clone and its source
// included. Relaxed order suffices because only the number has to be unique.
std::atomic<std::uint64_t> lastRevision{0};

}  // namespace

ClipDrawing::ClipDrawing(MemoryBudget& budget) : budget_(budget), used_(sizeof(ClipDrawing)) { touch(); }

void ClipDrawing::touch() { revision_ = lastRevision.fetch_add(1, std::memory_order_relaxed) + 1; }

ClipDrawing::~ClipDrawing() { budget_.release(reserved_); }

// Draws on what is already reserved and asks the budget for at least CHUNK_BYTES more when that
// runs out. With 4000 bytes used of 4096 reserved, 200 more fall short by 104, so another 4096 are
// reserved. A refusal changes nothing.
bool ClipDrawing::charge(std::size_t bytes) {
    if (used_ + bytes <= reserved_) {
        used_ += bytes;
        return true;
    }
    const std::size_t wanted = std::max(CHUNK_BYTES, used_ + bytes - reserved_);
    if (!budget_.reserve(wanted)) return false;
    reserved_ += wanted;
    used_ += bytes;
    return true;
}

void ClipDrawing::clear() {
    touch();
    shape_.layers.clear();
    shape_.layers.shrink_to_fit();
    pen_ = {};
    fill_.reset();
    fillHasEntry_ = false;
    subpathOpen_ = false;
    pendingCloses_.clear();
    pendingCloses_.shrink_to_fit();
    line_.reset();
    lineHasEntry_ = false;
    budget_.release(reserved_);
    // Must go to zero with the release, or the destructor would give the same bytes back twice.
    reserved_ = 0;
    used_ = sizeof(ClipDrawing);
}

void ClipDrawing::setLine(std::optional<LineStyle> style) {
    touch();
    line_ = std::move(style);
    // The next edge starts an entry in the new style; edges already drawn keep theirs.
    lineHasEntry_ = false;
}

void ClipDrawing::beginFill(std::optional<FillStyle> style) {
    // An open fill ends here even when no new style is given.
    endFill();
    if (!style) return;
    fill_ = std::move(style);
    // A fill begun without a moveTo starts its first subpath where the pen stands.
    subpathStart_ = pen_;
}

void ClipDrawing::endFill() {
    touch();
    if (!fill_) return;
    if (subpathOpen_) closeFillSubpath();
    fill_.reset();
    fillHasEntry_ = false;
    subpathOpen_ = false;
    // Taken out before stroking, so the closes are gone from the drawing even when there is no
    // line or the budget refuses them.
    const std::vector<PendingClose> closes = std::move(pendingCloses_);
    pendingCloses_.clear();
    if (!line_) return;
    for (const PendingClose& close : closes) {
        if (charge(LINE_EDGE_BYTES + sizeof(Point) + 1 + (lineHasEntry_ ? 0 : entryBytes(*line_)))) {
            // These edges get the line style in force when the fill ends, not the one in force
            // when the subpath closed.
            strokeEdge(close.from, close.to, close.to, false);
        }
    }
}

void ClipDrawing::closeFillSubpath() {
    // The subpath's cost, close included, was charged when it was opened.
    shape_.layers[fillLayer_].fills[fillEntry_].path.close();
    // After (0,0), (10,0), (10,10) the fill closes itself, but the line still lacks the edge from
    // (10,10) to (0,0).
    if (!samePoint(pen_, subpathStart_)) pendingCloses_.push_back({pen_, subpathStart_});
    subpathOpen_ = false;
}

void ClipDrawing::moveTo(Point to) {
    touch();
    // Must come before the pen moves, as the closing edge starts at the old position.
    if (fill_ && subpathOpen_) closeFillSubpath();
    pen_ = to;
    subpathStart_ = to;
}

void ClipDrawing::lineTo(Point to) { addEdge(to, to, false); }

void ClipDrawing::curveTo(Point control, Point anchor) { addEdge(control, anchor, true); }

ShapeLayer& ClipDrawing::layerForFill() {
    // The last layer is reused only while it is empty, so a fill never joins a layer that already
    // has fills or lines.
    if (shape_.layers.empty() || !shape_.layers.back().fills.empty() || !shape_.layers.back().lines.empty()) {
        shape_.layers.emplace_back();
        // Lines drawn from now on lie over this fill, so they need an entry in its layer.
        lineHasEntry_ = false;
    }
    return shape_.layers.back();
}

void ClipDrawing::addEdge(Point control, Point to, bool curve) {
    touch();
    const Point from = pen_;
    // The pen moves even if the edge is then refused. The line resumes later with a move of its
    // own, while an open fill runs straight from its last stored point to the next one.
    pen_ = to;
    if (!fill_ && !line_) return;
    const std::size_t edge = curve ? CURVE_EDGE_BYTES : LINE_EDGE_BYTES;
    std::size_t cost = 0;
    if (fill_) cost += edge + (subpathOpen_ ? 0 : SUBPATH_BYTES) + (fillHasEntry_ ? 0 : entryBytes(*fill_));
    // A fill's first edge opens a layer, where the line needs a new entry too.
    const bool newLineEntry = !lineHasEntry_ || (fill_ && !fillHasEntry_);
    if (line_) cost += edge + sizeof(Point) + 1 + (newLineEntry ? entryBytes(*line_) : 0);
    // Fill and line are paid for together before either changes, so an edge goes into both or
    // neither.
    if (!charge(cost)) return;

    if (fill_) {
        if (!fillHasEntry_) {
            ShapeLayer& layer = layerForFill();
            layer.fills.push_back({*fill_, Path{}});
            // Kept as indexes, because a growing vector would leave pointers to its elements
            // dangling.
            fillLayer_ = shape_.layers.size() - 1;
            fillEntry_ = layer.fills.size() - 1;
            fillHasEntry_ = true;
        }
        Path& path = shape_.layers[fillLayer_].fills[fillEntry_].path;
        // Opened only with the first edge, so repeated moves leave no empty subpaths.
        if (!subpathOpen_) {
            path.moveTo(subpathStart_);
            subpathOpen_ = true;
        }
        if (curve) {
            path.quadTo(control, to);
        } else {
            path.lineTo(to);
        }
    }
    strokeEdge(from, control, to, curve);
}

void ClipDrawing::strokeEdge(Point from, Point control, Point to, bool curve) {
    if (!line_) return;
    // A line entry is continued only in the last layer; once a fill has opened a newer one, the
    // stroke needs an entry there.
    if (!lineHasEntry_ || lineLayer_ + 1 != shape_.layers.size()) {
        if (shape_.layers.empty()) shape_.layers.emplace_back();
        ShapeLayer& layer = shape_.layers.back();
        layer.lines.push_back({*line_, Path{}});
        lineLayer_ = shape_.layers.size() - 1;
        lineEntry_ = layer.lines.size() - 1;
        lineHasEntry_ = true;
        layer.lines.back().path.moveTo(from);
    } else if (!samePoint(lineEnd_, from)) {
        // The last stroked edge ended elsewhere, after a moveTo or a refused edge, so the path
        // jumps instead of joining the two.
        shape_.layers[lineLayer_].lines[lineEntry_].path.moveTo(from);
    }
    Path& path = shape_.layers[lineLayer_].lines[lineEntry_].path;
    if (curve) {
        path.quadTo(control, to);
    } else {
        path.lineTo(to);
    }
    lineEnd_ = to;
}

std::optional<DrawingBounds> ClipDrawing::bounds(bool withStrokes) const {
    BoundsBuilder box;
    for (const ShapeLayer& layer : shape_.layers) {
        for (const auto& fill : layer.fills) box.add(fill.path, 0);
        // Half the width lies on each side of the path: a width of 20 grows the box by 10.
        for (const auto& line : layer.lines) box.add(line.path, withStrokes ? line.style.width / 2.0 : 0.0);
    }
    return box.result();
}

// Copies the finished shape only, not the pen, the line style or an open fill. The copy's
// constructor already counts its own size, so just the rest is charged, and a refusal gives null
// before anything is copied.
std::unique_ptr<ClipDrawing> ClipDrawing::clone() const {
    auto copy = std::make_unique<ClipDrawing>(budget_);
    if (!copy->charge(used_ - sizeof(ClipDrawing))) return nullptr;
    copy->shape_ = shape_;
    return copy;
}

}  // namespace player
