/*
 * Finds which pixels of the frame must be painted again. A RedrawPlan is cleared, then filled in
 * drawing order with items and layers, keyed by the path they were drawn under; changedSince
 * compares it with the previous frame's plan and hands the differing boxes to mergeRects. The item
 * boxes can come from the second half: a ShapeExtent gathers a shape's box, line widths and edge
 * counts once, and deviceBounds maps them to pixels for a given matrix. That box errs on the large
 * side, since one too small would leave old pixels standing.
 */
#include "player/display/redraw_plan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "player/raster/raster_internal.h"

namespace player {
namespace {

using raster::PixelRect;

// The comparisons include equality, so rectangles that only share an edge or a corner touch as
// well: x 0 to 10 and x 10 to 20 do.
bool touches(const PixelRect& a, const PixelRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// An empty rectangle would still pull the box toward its coordinates, so callers drop or skip
// empty ones first.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The sides are multiplied as doubles, so a large box can't overflow an int.
double area(const PixelRect& r) { return r.empty() ? 0.0 : double(r.x1 - r.x0) * double(r.y1 - r.y0); }

// A Changing state equals nothing, not even itself, so its item is always repainted. filterBegin
// is left out because it is an offset into one plan's own list; sameItem compares the filters
// themselves.
bool sameState(const DrawnState& a, const DrawnState& b) {
    return a.kind != DrawnState::Kind::Changing && a.kind == b.kind && a.source == b.source && a.version == b.version &&
           a.matrix == b.matrix && a.color == b.color && a.blend == b.blend && a.filterCount == b.filterCount &&
           a.children == b.children;
}

}  // namespace

void RedrawPlan::clear() {
    path_.clear();
    keys_.clear();
    items_.clear();
    filters_.clear();
    openLayers_.clear();
    // SIZE_MAX means that no top-level item has been added yet, so the first one has nothing to be
    // in order with.
    lastTopLevel_ = SIZE_MAX;
    untracked_ = false;
}

// The key is a copy of path_ as it stands now, held as an offset because keys_ moves when it
// grows.
void RedrawPlan::add(const PixelRect& bounds, const DrawnState& state) {
    DrawnItem item;
    item.keyBegin = std::uint32_t(keys_.size());
    item.keyLength = std::uint32_t(path_.size());
    item.bounds = bounds;
    item.state = state;
    keys_.insert(keys_.end(), path_.begin(), path_.end());
    items_.push_back(item);
    // Items inside a layer are compared by position within it, so only top-level ones need rising
    // keys. The order is strict: after {1,2} both {1,3} and {1,2,0} are fine, while a second {1,2}
    // makes the plan give up.
    if (!openLayers_.empty()) return;
    // Items are matched by place, which works only while places come in order.
    if (lastTopLevel_ != SIZE_MAX) {
        const auto before = keyOf(items_[lastTopLevel_]), now = keyOf(items_.back());
        if (!std::lexicographical_compare(before.begin(), before.end(), now.begin(), now.end())) giveUp();
    }
    lastTopLevel_ = items_.size() - 1;
}

void RedrawPlan::openLayer(const PixelRect& bounds, DrawnState state, std::span<const raster::Filter> filters) {
    state.kind = DrawnState::Kind::Layer;
    state.filterBegin = std::uint32_t(filters_.size());
    state.filterCount = std::uint32_t(filters.size());
    filters_.insert(filters_.end(), filters.begin(), filters.end());
    // Added before it goes on openLayers_, so an outermost layer is itself checked as a top-level
    // item. Its content then follows directly behind it in items_.
    add(bounds, state);
    openLayers_.push_back(items_.size() - 1);
}

void RedrawPlan::closeLayer() {
    if (openLayers_.empty()) return;
    DrawnItem& layer = items_[openLayers_.back()];
    // Nested layers and their content count too: a layer at index 4 closed when there are 10 items
    // gets 10 - 4 - 1 = 5. That lets changedSince step over the whole run at once.
    layer.state.children = std::uint32_t(items_.size() - openLayers_.back() - 1);
    openLayers_.pop_back();
}

// The span points into keys_ and is good only until the next add.
std::span<const std::int64_t> RedrawPlan::keyOf(const DrawnItem& item) const {
    return std::span<const std::int64_t>(keys_).subspan(item.keyBegin, item.keyLength);
}

bool RedrawPlan::sameItem(const DrawnItem& item, const RedrawPlan& other, const DrawnItem& theirs) const {
    if (!(item.bounds == theirs.bounds) || !sameState(item.state, theirs.state)) return false;
    const auto mine = keyOf(item), their = other.keyOf(theirs);
    if (!std::equal(mine.begin(), mine.end(), their.begin(), their.end())) return false;
    // The two lists may hold the same filters at different offsets, so each side is cut out by its
    // own item and compared by value.
    const auto myFilters = std::span(filters_).subspan(item.state.filterBegin, item.state.filterCount);
    const auto theirFilters = std::span(other.filters_).subspan(theirs.state.filterBegin, theirs.state.filterCount);
    return std::equal(myFilters.begin(), myFilters.end(), theirFilters.begin(), theirFilters.end());
}

// The item at `mine` and, for a layer, everything it holds, against the same in `other`.
bool RedrawPlan::sameRun(std::size_t mine, const RedrawPlan& other, std::size_t theirs) const {
    const std::size_t count = std::size_t(items_[mine].state.children) + 1;
    // Equal counts come first: they keep the index into the other plan within the run that starts
    // at theirs.
    if (count != std::size_t(other.items_[theirs].state.children) + 1) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!sameItem(items_[mine + i], other, other.items_[theirs + i])) return false;
    }
    return true;
}

// Relies on the top-level keys of both plans rising strictly and on their layers being closed. An
// item that changed in place gives its old box as well as its new one, because what it used to
// cover must be painted over.
void RedrawPlan::changedSince(const RedrawPlan& previous, std::vector<PixelRect>& out) const {
    out.clear();
    std::size_t i = 0, j = 0;
    // Both lists are in place order at the top level: walk them side by side.
    while (i < items_.size() || j < previous.items_.size()) {
        const DrawnItem* mine = i < items_.size() ? &items_[i] : nullptr;
        const DrawnItem* theirs = j < previous.items_.size() ? &previous.items_[j] : nullptr;
        int order = 0;  // < 0: mine comes first (new), > 0: theirs (gone), 0: same place
        if (!mine) {
            order = 1;
        } else if (!theirs) {
            order = -1;
        } else {
            const auto a = keyOf(*mine), b = previous.keyOf(*theirs);
            order = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end())   ? -1
                    : std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end()) ? 1
                                                                                           : 0;
        }
        // sameRun is reached only when both items exist and share a key. A differing layer is
        // reported by its own bounds alone, so these have to cover what it holds.
        if (order != 0 || !sameRun(i, previous, j)) {
            if (order <= 0) out.push_back(mine->bounds);
            if (order >= 0) out.push_back(theirs->bounds);
        }
        // Steps over the layer's content as well. At the same place both sides advance, each by
        // its own count, which may differ.
        if (order <= 0) i += std::size_t(mine->state.children) + 1;
        if (order >= 0) j += std::size_t(theirs->state.children) + 1;
    }
    // Merging takes time with the square of the count: many changes become the box around them all.
    if (out.size() > MAX_CHANGED_RECTS) {
        PixelRect all = out.front();
        // Empty boxes are passed over so that they don't stretch the result; if all are empty,
        // mergeRects drops the one that is left.
        for (const PixelRect& r : out) all = r.empty() ? all : all.empty() ? r : unite(all, r);
        out.assign(1, all);
    }
    mergeRects(out, MAX_DIRTY_RECTS);
}

// Leaves at most limit rectangles, none empty and no two touching, in no particular order.
void mergeRects(std::vector<PixelRect>& rects, std::size_t limit) {
    std::erase_if(rects, [](const PixelRect& r) { return r.empty(); });
    // A limit of 0 would send a single rectangle into the pair search below, which needs two.
    limit = std::max<std::size_t>(limit, 1);
    for (;;) {
        // Touching rectangles become one, until none touch: every pixel is then painted once.
        for (bool merged = true; merged;) {
            merged = false;
            for (std::size_t a = 0; a < rects.size(); ++a) {
                for (std::size_t b = a + 1; b < rects.size();) {
                    if (!touches(rects[a], rects[b])) {
                        ++b;
                        continue;
                    }
                    // The last rectangle takes the freed slot, so b stays where it is to test that
                    // one next. The grown rectangle may now reach some that were already passed,
                    // hence another full pass after any merge.
                    rects[a] = unite(rects[a], rects[b]);
                    rects[b] = rects.back();
                    rects.pop_back();
                    merged = true;
                }
            }
        }
        if (rects.size() <= limit) return;
        std::size_t bestA = 0, bestB = 1;
        double bestGrowth = INFINITY;
        for (std::size_t a = 0; a < rects.size(); ++a) {
            for (std::size_t b = a + 1; b < rects.size(); ++b) {
                // The extra pixels this pair would cost: two 10 by 10 squares at x 0 and x 20
                // unite to 30 by 10, so 300 - 100 - 100 = 100. The cheapest pair is joined, and
                // the outer loop runs again because the new box may touch others.
                const double growth = area(unite(rects[a], rects[b])) - area(rects[a]) - area(rects[b]);
                if (growth < bestGrowth) {
                    bestGrowth = growth;
                    bestA = a;
                    bestB = b;
                }
            }
        }
        rects[bestA] = unite(rects[bestA], rects[bestB]);
        rects[bestB] = rects.back();
        rects.pop_back();
    }
}

// Control points are taken as if they were on the curve: a quadratic stays within the triangle of
// its points, so the box can be too large but never too small.
void ShapeExtent::includePoints(const raster::Path& path, const raster::Matrix& place) {
    for (raster::Point p : path.points) {
        p = place.apply(p);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            // One such point makes deviceBounds answer with the whole frame.
            finite = false;
            continue;
        }
        if (!any) {
            xMin = xMax = p.x;
            yMin = yMax = p.y;
            any = true;
            continue;
        }
        xMin = std::min(xMin, double(p.x));
        xMax = std::max(xMax, double(p.x));
        yMin = std::min(yMin, double(p.y));
        yMax = std::max(yMax, double(p.y));
    }
}

namespace {

struct PathCounts {
    std::size_t lines = 0, curves = 0, parts = 0;
    bool closes = true;  // every end meets a start (the edges bound an area)
};

// Points compare exactly: the same point maps to the same device point, whatever the matrix.
PathCounts countPath(const raster::Path& path) {
    using Verb = raster::Path::Verb;
    PathCounts counts;
    // The endpoints of sub-paths that don't return to their own start. Pieces may still close
    // together: A to B and B to A give starts {A, B} and ends {B, A}, which are equal once sorted.
    std::vector<std::pair<float, float>> starts, ends;
    raster::Point start, pen;
    bool drawn = false;  // the current sub-path has edges
    std::size_t next = 0;
    auto finish = [&] {
        if (drawn && !(pen.x == start.x && pen.y == start.y)) {
            starts.emplace_back(start.x, start.y);
            ends.emplace_back(pen.x, pen.y);
        }
        drawn = false;
    };
    for (const Verb verb : path.verbs) {
        switch (verb) {
        case Verb::Move:
            finish();
            ++counts.parts;
            // If the verbs ask for more points than there are, the pen stays where it was and
            // nothing is read past the end.
            if (next < path.points.size()) start = pen = path.points[next];
            next += 1;
            break;
        case Verb::Line:
            ++counts.lines;
            if (next < path.points.size()) pen = path.points[next];
            next += 1;
            drawn = true;
            break;
        case Verb::Quad:
            ++counts.curves;
            if (next + 1 < path.points.size()) pen = path.points[next + 1];
            next += 2;
            drawn = true;
            break;
        case Verb::Close:
            // The closing edge counts as a line. The pen is back at the start, so there is nothing
            // for finish to record, and edges that follow without a Move go on from there.
            ++counts.lines;
            pen = start;
            drawn = false;
            break;
        }
    }
    finish();
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    counts.closes = starts == ends;
    return counts;
}

}  // namespace

// The counts are maxima, not sums, because the limits in deviceBounds are held against the largest
// single path. One open fill is enough to mark the whole extent.
void ShapeExtent::includeFill(const raster::Path& path, const raster::Matrix& place) {
    includePoints(path, place);
    const PathCounts counts = countPath(path);
    open = open || !counts.closes;
    fillLines = std::max(fillLines, counts.lines);
    fillCurves = std::max(fillCurves, counts.curves);
}

// Leaves open alone, since a stroke may end anywhere. The parts are counted because the two ends
// of a sub-path add to its outline.
void ShapeExtent::includeLine(const raster::Path& path) {
    includePoints(path, {});
    const PathCounts counts = countPath(path);
    strokeLines = std::max(strokeLines, counts.lines);
    strokeCurves = std::max(strokeCurves, counts.curves);
    strokeParts = std::max(strokeParts, counts.parts);
}

void ShapeExtents::nextFrame() {
    // Every so many frames, what went unasked for as long is dropped.
    constexpr std::uint64_t KEEP_FRAMES = 64;
    // Runs at frames 64, 128 and so on. At 128 an entry last used at 63 is 65 frames old and goes,
    // while one used at 64 stays until 192.
    if (++frame_ % KEEP_FRAMES != 0) return;
    std::erase_if(known_, [this](const auto& entry) { return frame_ - entry.second.used > KEEP_FRAMES; });
}

ShapeExtent shapeExtent(const Shape& shape) {
    ShapeExtent extent;
    for (const ShapeLayer& layer : shape.layers) {
        for (const auto& fill : layer.fills) extent.includeFill(fill.path);
        for (const auto& line : layer.lines) {
            extent.includeLine(line.path);
            // A width that is not finite counts as huge, so that the box errs on the large side; a
            // negative one counts as 0, which still draws a line.
            const float width = std::isfinite(line.style.width) ? std::max(line.style.width, 0.0f) : 1e9f;
            // A line that keeps its width in only one direction is still counted among the scaled
            // ones.
            float& widest = line.style.noHScale && line.style.noVScale ? extent.unscaledLine : extent.scaledLine;
            widest = std::max(widest, width);
            if (line.style.join == raster::Join::Miter && std::isfinite(line.style.miterLimit)) {
                extent.miter = std::max(extent.miter, line.style.miterLimit);
            }
        }
    }
    return extent;
}

PixelRect deviceBounds(const ShapeExtent& extent, const raster::Matrix& m, float lineScale, float stageScale, int width,
                       int height) {
    if (!extent.finite) return {0, 0, width, height};
    if (!extent.any) return {};
    // All four corners are mapped, because under rotation or skew any of them can end up
    // outermost.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& [x, y] : {std::pair{extent.xMin, extent.yMin}, std::pair{extent.xMax, extent.yMin},
                               std::pair{extent.xMin, extent.yMax}, std::pair{extent.xMax, extent.yMax}}) {
        const double dx = double(m.a) * x + double(m.c) * y + double(m.tx);
        const double dy = double(m.b) * x + double(m.d) * y + double(m.ty);
        x0 = std::min(x0, dx);
        x1 = std::max(x1, dx);
        y0 = std::min(y0, dy);
        y1 = std::max(y1, dy);
    }
    // A line is at least a pixel wide; a mitre reaches out to its limit in half widths.
    double line = 0;
    // A negative width means that the shape has no such line, while 0 is a real one and gets the
    // one pixel minimum.
    if (extent.scaledLine >= 0) line = std::max(line, std::max(double(extent.scaledLine) * lineScale, 1.0));
    if (extent.unscaledLine >= 0) line = std::max(line, std::max(double(extent.unscaledLine) * stageScale, 1.0));
    // A 10 px line with a miter limit of 3 reaches 5 * 3 + 2 = 17 px. Without lines the margin is
    // still 2 px.
    const double reach = line / 2 * std::max(double(extent.miter), 1.5) + 2;
    // Beyond the rasteriser's coordinate limit points are clamped, and where a term of the mapping
    // overflows a float they may become 0: they could land anywhere, so all of the frame is assumed.
    const double mostX = std::max(std::fabs(extent.xMin), std::fabs(extent.xMax));
    const double mostY = std::max(std::fabs(extent.yMin), std::fabs(extent.yMax));
    const double spanX = std::fabs(double(m.a)) * mostX + std::fabs(double(m.c)) * mostY + std::fabs(double(m.tx));
    const double spanY = std::fabs(double(m.b)) * mostX + std::fabs(double(m.d)) * mostY + std::fabs(double(m.ty));
    // Written as a negated less-than so that a NaN also ends in the whole frame.
    if (!(std::max(spanX, spanY) + reach < double(raster::detail::kCoordLimit))) return {0, 0, width, height};
    // Upper bounds on the lines the rasteriser makes of the largest path: a curve's chords are at
    // most sqrt(its size / twice the tolerance), a stroke's outline is a few lines per chord plus
    // an arc of up to half a circle at each turn, and every line spans at most the rows of the box.
    const double tolerance = raster::detail::kFlattenTolerance;
    const double size = std::max(1.0, std::hypot(x1 - x0, y1 - y0));
    // For a size of 200 tolerances this is sqrt(100) + 1 = 11 chords.
    const double chords = std::min(double(raster::detail::kMaxQuadSteps), std::ceil(std::sqrt(size / (2 * tolerance))) + 1);
    const double halfWidth = std::max(line / 2, 0.5);
    // The turn at which a chord strays from a circle of radius halfWidth by just the tolerance. If
    // the radius is no larger than the tolerance, the formula is skipped for a quarter turn.
    const double arcStep = std::max(halfWidth > tolerance ? 2 * std::acos(1 - tolerance / halfWidth) : std::numbers::pi / 2,
                                    std::numbers::pi / 64);
    // 3.15 is just over half a circle: quarter-turn steps give ceil(2.005) + 2 = 5 lines.
    const double arc = std::min(128.0, std::ceil(3.15 / arcStep) + 2);
    const double fillLines = double(extent.fillLines) + double(extent.fillCurves) * chords;
    const double strokeSegments = double(extent.strokeLines) + double(extent.strokeCurves) * chords;
    // One straight line in one part, with 5 lines per arc, gives 2 * (3 * 1 + (1 + 2 * 1) * 5) =
    // 36.
    const double strokeLines =
        2 * (3 * strokeSegments + (double(extent.strokeLines + extent.strokeCurves) + 2 * double(extent.strokeParts)) * arc);
    const double rows = raster::detail::kSub * (std::min(y1 - y0, double(height)) + 2 * reach + 2);
    constexpr double MAX_LINES = double(raster::detail::kMaxLines), MAX_EDGE_STEPS = double(raster::detail::kMaxEdgeSteps);
    // In these cases paint may run on to the right of the edges, so the box goes to the frame's
    // right side; its other three sides stay as they are.
    const bool spills = extent.open || fillLines >= MAX_LINES || strokeLines >= MAX_LINES ||
                        std::max(fillLines, strokeLines) * rows >= MAX_EDGE_STEPS;
    auto clampTo = [](double v, int limit) { return int(std::clamp(v, 0.0, double(limit))); };
    // Rounded outward, then clamped before the cast so that the int can hold it: a left edge at
    // 12.3 with a reach of 2 gives 10, a right edge at 20.3 gives 23.
    PixelRect r{clampTo(std::floor(x0 - reach), width), clampTo(std::floor(y0 - reach), height),
                spills ? width : clampTo(std::ceil(x1 + reach), width), clampTo(std::ceil(y1 + reach), height)};
    // A shape wholly off the frame is clamped to a box without area; returning the plain empty one
    // makes all such results equal.
    if (r.empty()) return {};
    return r;
}

}  // namespace player
