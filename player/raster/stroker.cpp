// Stroke outlines: each sub-path becomes a ring running out along one offset and back along the
// other (two rings when closed), with joins on the outer side of each turn and caps at the ends.
// Filled with the non-zero rule, overlaps of the ribbon with itself add up instead of cancelling.
#include "player/raster/raster_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace player::raster::detail {

namespace {

struct Vec {
    double x, y;
};

class OutlineWriter {
public:
    OutlineWriter(std::vector<Line>& out, std::vector<Point>& poly, std::size_t maxLines, double halfWidth)
        : out_(out), poly_(poly), maxLines_(maxLines), hw_(halfWidth) {
        // Arc step so a chord strays at most the tolerance from the round edge.
        const double tol = kFlattenTolerance;
        arcStep_ = hw_ > tol ? 2 * std::acos(1 - tol / hw_) : std::numbers::pi / 2;
        arcStep_ = std::max(arcStep_, std::numbers::pi / 64);
        cosArcStep_ = std::cos(arcStep_);
    }

    double halfWidth() const { return hw_; }
    // Turns flatter than one arc step need no points between their ends.
    double cosArcStep() const { return cosArcStep_; }
    bool full() const { return out_.size() >= maxLines_; }

    void begin() { poly_.clear(); }
    void add(Vec p) {
        if (poly_.size() + out_.size() < maxLines_) poly_.push_back(sanitize({float(p.x), float(p.y)}));
    }
    // Points around the circle of radius hw about c from angle a0 through a sweep (radians), ends
    // on the circle. The inner vertices sit slightly outside it so the chords cut the circle
    // rather than lie inside it, which keeps the area right.
    void arc(Vec c, double a0, double sweep) {
        const int steps = std::clamp(int(std::ceil(std::fabs(sweep) / arcStep_)), 1, 128);
        const double half = sweep / steps / 2;
        const double r = hw_ * (1 + (1 - std::cos(half)) / 2);
        add({c.x + hw_ * std::cos(a0), c.y + hw_ * std::sin(a0)});
        for (int i = 1; i < steps; ++i) {
            const double a = a0 + sweep * i / steps;
            add({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
        const double a1 = a0 + sweep;
        add({c.x + hw_ * std::cos(a1), c.y + hw_ * std::sin(a1)});
    }
    // Closes the polygon. oriented: turn it to positive area first (for shapes that are unions
    // of pieces); otherwise the winding as built is kept.
    void end(bool oriented = true) {
        const std::size_t n = poly_.size();
        if (n < 3) return;
        double area = 1;
        if (oriented) {
            area = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const Point& a = poly_[i];
                const Point& b = poly_[(i + 1) % n];
                area += double(a.x) * b.y - double(b.x) * a.y;
            }
            if (area == 0) return;
        }
        for (std::size_t i = 0; i < n && out_.size() < maxLines_; ++i) {
            const Point& a = poly_[i];
            const Point& b = poly_[(i + 1) % n];
            if (area > 0)
                out_.push_back({a.x, a.y, b.x, b.y});
            else
                out_.push_back({b.x, b.y, a.x, a.y});
        }
    }

private:
    std::vector<Line>& out_;
    std::vector<Point>& poly_;
    std::size_t maxLines_;
    double hw_;
    double arcStep_;
    double cosArcStep_;
};

Vec unit(Point a, Point b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    return len > 0 ? Vec{dx / len, dy / len} : Vec{1, 0};
}

Vec at(Point p) { return {p.x, p.y}; }

double distance(Point a, Point b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); }

// Points of the left-hand offset at vertex p, coming in along d0 and leaving along d1. The outer
// side gets the join; the inner side pivots through the vertex, which the non-zero rule fills.
// len0 and len1: lengths of the segments before and after the vertex.
void sideJoin(OutlineWriter& w, Point p, Vec d0, Vec d1, double len0, double len1, const Stroke& s) {
    const double h = w.halfWidth();
    const Vec c = at(p);
    const Vec n0{-d0.y, d0.x}, n1{-d1.y, d1.x};
    const double cross = d0.x * d1.y - d0.y * d1.x;
    const double dot = d0.x * d1.x + d0.y * d1.y;
    if (std::fabs(cross) < 1e-9 && dot > 0) {  // straight on
        w.add({c.x + n0.x * h, c.y + n0.y * h});
        return;
    }
    if (dot >= w.cosArcStep()) {
        // A gentle turn, as along a flattened curve: the two offset lines meet at one point,
        // within the tolerance of any join shape on the outside. Inside, that point is exact
        // when it lies within both segments.
        const double bx = n0.x + n1.x, by = n0.y + n1.y;
        const double cosHalf = std::sqrt(bx * bx + by * by) / 2;
        const double tanHalf = std::sqrt(std::max(0.0, 1 - cosHalf * cosHalf)) / cosHalf;
        if (cross < 0 || h * tanHalf <= std::min(len0, len1)) {
            const double k = h / (2 * cosHalf * cosHalf);
            w.add({c.x + bx * k, c.y + by * k});
            return;
        }
    }
    w.add({c.x + n0.x * h, c.y + n0.y * h});
    if (cross > 0) {  // turning towards this side: inner
        w.add(c);
    } else if (s.join == Join::Round && dot < w.cosArcStep()) {
        // Round the outside of the turn: from n0 towards d0 (a negative quarter turn from n0), so
        // a full reversal goes round the front, not back through the line.
        const double a0 = std::atan2(n0.y, n0.x);
        double sweep = std::atan2(n1.y, n1.x) - a0;
        while (sweep > 0) sweep -= 2 * std::numbers::pi;
        while (sweep <= -2 * std::numbers::pi) sweep += 2 * std::numbers::pi;
        w.arc(c, a0, sweep);
    } else if (s.join == Join::Miter) {
        const double bx = n0.x + n1.x, by = n0.y + n1.y;
        const double blen = std::sqrt(bx * bx + by * by);
        // cos of half the angle between the normals; the tip lies h / cosHalf from the vertex.
        const double cosHalf = blen / 2;
        const double limit = s.miterLimit == s.miterLimit ? std::max(double(s.miterLimit), 1.0) : 1.0;
        if (blen > 0 && cosHalf * limit >= 1) {
            const double k = h / cosHalf / blen;
            w.add({c.x + bx * k, c.y + by * k});
        }
    }
    w.add({c.x + n1.x * h, c.y + n1.y * h});
}

// Points of the cap at the line's end p, d pointing out of the line: from the left-hand offset
// round to the right-hand one.
void capPoints(OutlineWriter& w, Point p, Vec d, Cap kind) {
    const double h = w.halfWidth();
    const Vec c = at(p);
    const Vec n{-d.y * h, d.x * h};
    if (kind == Cap::Square) {
        w.add({c.x + n.x + d.x * h, c.y + n.y + d.y * h});
        w.add({c.x - n.x + d.x * h, c.y - n.y + d.y * h});
    } else if (kind == Cap::Round) {
        w.arc(c, std::atan2(n.y, n.x), -std::numbers::pi);  // n turned back by a quarter is d
    }
}

// A sub-path of one point: a dot shaped like its cap, or nothing for butt caps.
void dot(OutlineWriter& w, Point p, Cap kind) {
    const Vec c = at(p);
    const double h = w.halfWidth();
    if (kind == Cap::None) return;
    w.begin();
    if (kind == Cap::Square) {
        w.add({c.x - h, c.y - h});
        w.add({c.x + h, c.y - h});
        w.add({c.x + h, c.y + h});
        w.add({c.x - h, c.y + h});
    } else {
        w.arc(c, 0, 2 * std::numbers::pi);
    }
    w.end();
}

}  // namespace

void strokeOutline(std::span<const Point> points, std::span<const Polyline> polylines, const Stroke& stroke,
                   std::vector<Line>& out, std::vector<Point>& polygon, std::size_t maxLines) {
    double width = stroke.width;
    if (!(width > 0)) width = 1;  // hairline (also NaN)
    width = std::min(width, double(kCoordLimit));
    OutlineWriter w(out, polygon, maxLines, width / 2);
    for (const Polyline& pl : polylines) {
        std::span<const Point> pts = points.subspan(pl.begin, pl.end - pl.begin);
        bool closed = pl.closed;
        if (!closed && stroke.joinMeetingEnds && pts.size() > 3 && pts.front().x == pts.back().x &&
            pts.front().y == pts.back().y) {
            pts = pts.first(pts.size() - 1);
            closed = true;
        }
        const std::size_t n = pts.size();
        if (n == 0) continue;
        if (n == 1) {
            dot(w, pts[0], stroke.startCap);
            continue;
        }
        // Point k of the walk along the polyline (forward) or back along it.
        auto walk = [&](bool back, std::size_t k) { return back ? pts[n - 1 - k] : pts[k]; };
        if (closed && n > 2) {
            // Two rings, the left offset forward and the right one backward: opposite windings,
            // so the inside of the inner ring stays empty.
            for (bool back : {false, true}) {
                w.begin();
                for (std::size_t i = 0; i < n; ++i) {
                    const Point prev = walk(back, (i + n - 1) % n), cur = walk(back, i), nxt = walk(back, (i + 1) % n);
                    sideJoin(w, cur, unit(prev, cur), unit(cur, nxt), distance(prev, cur), distance(cur, nxt), stroke);
                }
                w.end(false);
            }
        } else {
            // One ring: out along the left offset, round the end cap, back along the other side,
            // round the start cap.
            w.begin();
            for (bool back : {false, true}) {
                const Point first = walk(back, 0), second = walk(back, 1);
                const Vec d0 = unit(first, second);
                w.add({first.x - d0.y * w.halfWidth(), first.y + d0.x * w.halfWidth()});
                for (std::size_t i = 1; i + 1 < n; ++i) {
                    const Point prev = walk(back, i - 1), cur = walk(back, i), nxt = walk(back, i + 1);
                    sideJoin(w, cur, unit(prev, cur), unit(cur, nxt), distance(prev, cur), distance(cur, nxt), stroke);
                }
                const Point last = walk(back, n - 1), before = walk(back, n - 2);
                const Vec d1 = unit(before, last);
                w.add({last.x - d1.y * w.halfWidth(), last.y + d1.x * w.halfWidth()});
                capPoints(w, last, d1, back ? stroke.startCap : stroke.endCap);
            }
            w.end(false);
        }
        if (w.full()) break;
    }
}

}  // namespace player::raster::detail
