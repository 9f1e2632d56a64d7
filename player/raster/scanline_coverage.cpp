// Scan conversion: kSub sub-scanlines per pixel row, each walked for its winding intervals whose
// horizontal extent is accumulated exactly (to 1/256 pixel) in integer cells, so the result does
// not depend on edge order and both fill rules see true crossings of overlapping outlines.
#include "player/raster/raster_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace player::raster::detail {

namespace {

// Adds "covered from fx rightwards" with the given sign: cell i holds the change of the running
// coverage at pixel i.
inline void addStep(std::int32_t* acc, std::int32_t fx, std::int32_t sign) {
    const std::int32_t i = fx >> 8;
    const std::int32_t f = fx & 255;
    acc[i] += sign * (256 - f);
    acc[i + 1] += sign * f;
}

}  // namespace

void rasterize(std::span<const Line> lines, FillRule rule, int width, int height, CoverageScratch& s,
               RowSink& sink) {
    if (width <= 0 || height <= 0 || lines.empty()) return;
    const int sLimit = height * kSub;
    const double w = width;

    auto& edges = s.edges;
    edges.clear();
    // Work is the sum of the edges' heights in sub-scanlines; past this budget (only hostile
    // input gets there) further edges are dropped so one path cannot stall the frame.
    std::int64_t budget = kMaxEdgeSteps;
    for (const Line& l : lines) {
        double x0 = l.x0, y0 = l.y0, x1 = l.x1, y1 = l.y1;
        if (y0 == y1) continue;
        int dir = 1;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            dir = -1;
        }
        // Right of the surface an edge only changes winding for what lies further right.
        if (std::min(x0, x1) >= w) continue;
        // Sample rows are at (s + 0.5) / kSub; an edge owns samples with y0 <= y < y1.
        const double s0 = std::clamp(std::ceil(y0 * kSub - 0.5), 0.0, double(sLimit));
        const double s1 = std::clamp(std::ceil(y1 * kSub - 0.5), 0.0, double(sLimit));
        if (s0 >= s1) continue;
        budget -= std::int64_t(s1 - s0);
        if (budget < 0) break;
        const double dxdy = (x1 - x0) / (y1 - y0);
        const double ys = (s0 + 0.5) / kSub;
        edges.push_back({x0 + (ys - y0) * dxdy, dxdy / kSub, int(s0), int(s1), dir});
    }
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(), [](const ActiveEdge& a, const ActiveEdge& b) { return a.sStart < b.sStart; });

    // Rows are cleared as they are flushed, so the cells are all zero between paths.
    if (s.acc.size() != std::size_t(width) + 2) s.acc.assign(std::size_t(width) + 2, 0);
    s.cov.resize(std::size_t(width) + 2);
    std::int32_t* acc = s.acc.data();
    auto& active = s.active;
    active.clear();
    const std::int32_t fxMax = width * 256;
    const bool nonZero = rule == FillRule::NonZero;

    std::size_t next = 0;
    int sub = 0;
    while (true) {
        if (active.empty()) {
            if (next == edges.size()) break;
            sub = std::max(sub, edges[next].sStart);
        }
        const int y = sub >> kSubShift;
        const int rowEnd = (y + 1) << kSubShift;
        int rowMin = INT_MAX;
        int rowMax = -1;
        for (; sub < rowEnd; ++sub) {
            while (next < edges.size() && edges[next].sStart <= sub) active.push_back(edges[next++]);
            if (active.empty()) {
                if (next == edges.size() || edges[next].sStart >= rowEnd) break;
                continue;
            }
            // Crossings stay nearly sorted from one sub-scanline to the next, so insertion sort is
            // usually linear; when it has to move too much (dense or hostile input) a full sort
            // finishes the job.
            {
                ActiveEdge* a = active.data();
                const std::size_t count = active.size();
                std::size_t moves = 0;
                const std::size_t moveLimit = 4 * count + 16;
                for (std::size_t i = 1; i < count; ++i) {
                    if (a[i].x < a[i - 1].x) {
                        const ActiveEdge e = a[i];
                        std::size_t j = i;
                        do {
                            a[j] = a[j - 1];
                            --j;
                        } while (j > 0 && e.x < a[j - 1].x);
                        a[j] = e;
                        moves += i - j;
                        if (moves > moveLimit) {
                            std::sort(a, a + count, [](const ActiveEdge& l, const ActiveEdge& r) { return l.x < r.x; });
                            break;
                        }
                    }
                }
            }
            int winding = 0;
            bool inside = false;
            std::int32_t start = 0;
            for (const ActiveEdge& e : active) {
                // !(x > 0) also catches NaN.
                const std::int32_t fx = !(e.x > 0) ? 0 : e.x >= w ? fxMax : std::int32_t(e.x * 256 + 0.5);
                winding += e.dir;
                const bool now = nonZero ? winding != 0 : (winding & 1) != 0;
                if (now == inside) continue;
                inside = now;
                if (now) {
                    start = fx;
                } else if (fx > start) {
                    addStep(acc, start, 1);
                    addStep(acc, fx, -1);
                    rowMin = std::min(rowMin, start >> 8);
                    rowMax = std::max(rowMax, (fx >> 8) + 1);
                }
            }
            if (inside && fxMax > start) {  // outline left open: covered to the surface's edge
                addStep(acc, start, 1);
                addStep(acc, fxMax, -1);
                rowMin = std::min(rowMin, start >> 8);
                rowMax = std::max(rowMax, width + 1);
            }
            // Step on in place; copying an edge only when one before it has ended.
            std::size_t kept = 0;
            const std::size_t count = active.size();
            ActiveEdge* a = active.data();
            for (std::size_t i = 0; i < count; ++i) {
                if (a[i].sEnd > sub + 1) {
                    if (kept != i) a[kept] = a[i];
                    a[kept].x += a[kept].dxdy;
                    ++kept;
                }
            }
            active.resize(kept);
        }
        if (rowMax >= rowMin) {
            const int x1 = std::min(rowMax, width);
            std::uint16_t* cov = s.cov.data();
            std::int32_t run = 0;
            for (int x = rowMin; x < x1; ++x) {
                run += acc[x];
                acc[x] = 0;
                const std::int32_t c = (run + kSub / 2) >> kSubShift;
                cov[x - rowMin] = std::uint16_t(std::clamp(c, 0, 256));
            }
            std::fill(acc + x1, acc + rowMax + 1, 0);
            if (x1 > rowMin) sink.row(y, rowMin, x1, cov);
        }
        sub = rowEnd;
        if (sub >= sLimit) break;
    }
}

}  // namespace player::raster::detail
