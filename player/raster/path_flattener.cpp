// Paths to lines: quadratic curves flattened adaptively, hostile coordinates tamed first.
#include "player/raster/raster_internal.h"

#include <algorithm>
#include <cmath>

namespace player::raster::detail {

// Turns paths into straight pieces for the rasterizer and the stroker. walkPath reads the verbs,
// tames their points and drives a collector, and walkQuad splits curves into chords. EdgeCollector
// yields loose edges for filling, PolylineCollector connected runs for stroking. Both keep a pen
// position that the next verb starts from.
Point sanitize(Point p) {
    auto tame = [](float v) { return v == v ? std::clamp(v, -kCoordLimit, kCoordLimit) : 0.0f; };
    return {tame(p.x), tame(p.y)};
}

namespace {

// Segments for a quad so the chords stay within the tolerance: the deviation of n equal
// parameter steps is |p0 - 2 p1 + p2| / (4 n^2).
int quadSteps(Point p0, Point p1, Point p2) {
    const float ddx = p0.x - 2 * p1.x + p2.x;
    const float ddy = p0.y - 2 * p1.y + p2.y;
    const float dd = std::sqrt(ddx * ddx + ddy * ddy);
    const float n = std::ceil(std::sqrt(dd / (4 * kFlattenTolerance)));
    // Catches a curve with no bend, where n is 0, as well as NaN.
    if (!(n >= 1)) return 1;
    // Compared as float, so a huge n is capped before the conversion to int.
    return n >= float(kMaxQuadSteps) ? kMaxQuadSteps : int(n);
}

template <class Emit>
void walkQuad(Point p0, Point p1, Point p2, Emit&& emit) {
    const int n = quadSteps(p0, p1, p2);
    // Emits only the inner points; the caller's pen already stands on p0.
    for (int i = 1; i < n; ++i) {
        const float t = float(i) / float(n);
        const float u = 1 - t;
        emit(Point{u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    // The end point is passed on exactly, without rounding, so the next segment joins up.
    emit(p2);
}

// Walks the path's verbs with sanitised points: move(p), line(p), quad(c, p), close().
template <class Visitor>
void walkPath(const Path& path, Visitor& v) {
    std::size_t pi = 0;
    const std::size_t np = path.points.size();
    for (Path::Verb verb : path.verbs) {
        switch (verb) {
            case Path::Verb::Move:
                // A verb whose points are missing ends the walk; what was collected before it
                // stays.
                if (pi + 1 > np) return;
                v.move(sanitize(path.points[pi]));
                pi += 1;
                break;
            case Path::Verb::Line:
                if (pi + 1 > np) return;
                v.line(sanitize(path.points[pi]));
                pi += 1;
                break;
            case Path::Verb::Quad:
                if (pi + 2 > np) return;
                v.quad(sanitize(path.points[pi]), sanitize(path.points[pi + 1]));
                pi += 2;
                break;
            case Path::Verb::Close:
                v.close();
                break;
        }
        if (v.full()) return;
    }
}

struct EdgeCollector {
    std::vector<Line>& out;
    std::size_t maxLines;
    Point start{};
    Point pen{};

    bool full() const { return out.size() >= maxLines; }
    void to(Point p) {
        // Horizontal edges are dropped because they cross no scanline, yet the pen still moves.
        // The size test is repeated here since one curve can emit many lines between two full()
        // checks.
        if (out.size() < maxLines && p.y != pen.y) out.push_back({pen.x, pen.y, p.x, p.y});
        pen = p;
    }
    void move(Point p) { start = pen = p; }
    void line(Point p) { to(p); }
    // walkQuad takes the pen by value, so to() may move it while the curve is being walked.
    void quad(Point c, Point p) { walkQuad(pen, c, p, [this](Point q) { to(q); }); }
    void close() { to(start); }
};

struct PolylineCollector {
    std::vector<Point>& points;
    std::vector<Polyline>& polylines;
    bool open = false;
    bool drawn = false;  // a lone moveTo strokes nothing; a zero-length segment draws a dot
    Point pen{};

    bool full() const { return points.size() >= kMaxLines; }
    void finish(bool closed) {
        if (!open) return;
        open = false;
        Polyline& pl = polylines.back();
        if (!drawn) {
            // Takes back the point begin() stored, so a move without drawing leaves no trace in
            // either list.
            points.resize(pl.begin);
            polylines.pop_back();
            return;
        }
        pl.end = points.size();
        // A closed ring need not repeat its first point.
        if (closed && pl.end - pl.begin > 1 && points[pl.end - 1].x == points[pl.begin].x &&
            points[pl.end - 1].y == points[pl.begin].y) {
            points.pop_back();
            --pl.end;
        }
        pl.closed = closed;
    }
    void begin(Point p) {
        // Polylines refer to points by index, which stays valid when the vector reallocates. The
        // end is provisional until finish sets it.
        polylines.push_back({points.size(), points.size(), false});
        points.push_back(p);
        open = true;
        drawn = false;
    }
    void add(Point p) {
        // After a close no polyline is open, so drawing on starts a new one at the pen.
        if (!open) begin(pen);
        // Set even when the point repeats the last one and is not stored, so the run survives as a
        // dot.
        drawn = true;
        const Point last = points.back();
        if (last.x != p.x || last.y != p.y) points.push_back(p);
        pen = p;
    }
    void move(Point p) {
        finish(false);
        pen = p;
        begin(p);
    }
    void line(Point p) { add(p); }
    void quad(Point c, Point p) { walkQuad(pen, c, p, [this](Point q) { add(q); }); }
    void close() {
        if (!open) return;
        // Copied before finish, which may remove the polyline it is looked up through.
        const Point start = points[polylines.back().begin];
        finish(true);
        pen = start;
    }
};

}  // namespace

void flattenEdges(const Path& path, std::vector<Line>& out, std::size_t maxLines) {
    EdgeCollector c{out, maxLines};
    walkPath(path, c);
}

void flattenPolylines(const Path& path, std::vector<Point>& points, std::vector<Polyline>& polylines) {
    points.clear();
    polylines.clear();
    PolylineCollector c{points, polylines};
    walkPath(path, c);
    // Without a final move or close the last run is still open and its end not yet set.
    c.finish(false);
}

}  // namespace player::raster::detail
