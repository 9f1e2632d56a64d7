// Scan conversion: kSub sub-scanlines per pixel row, each walked for its winding intervals whose
// horizontal extent is accumulated exactly (to 1/256 pixel) in integer cells, so the result does
// not depend on edge order and both fill rules see true crossings of overlapping outlines.
#include "player/raster/raster_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <emmintrin.h>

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

// Running sums of the cells, averaged over the sub-scanlines, into coverage 0..256; the cells are
// cleared on the way so they are ready for the next row.
void resolveCoverage(std::int32_t* acc, std::uint16_t* cov, int n) {
    int x = 0;
    __m128i run = _mm_setzero_si128();  // the running sum in every lane
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(kSub / 2);
    const __m128i full = _mm_set1_epi16(256);
    auto prefix = [&](std::int32_t* p) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), zero);
        v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi32(v, run);
        run = _mm_shuffle_epi32(v, 0xFF);
        return _mm_srai_epi32(_mm_add_epi32(v, half), kSubShift);
    };
    __m128i level = zero;  // the coverage where the running sum stays as it is
    for (; x + 8 <= n; x += 8) {
        // Inside and between shapes whole blocks of cells are empty: the coverage holds.
        const __m128i cells = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + x)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + x + 4)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(cells, zero)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cov + x), level);
            continue;
        }
        const __m128i lo = prefix(acc + x);
        const __m128i hi = prefix(acc + x + 4);
        const __m128i c = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(lo, hi), zero), full);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cov + x), c);
        level = _mm_set1_epi16(std::int16_t(_mm_extract_epi16(c, 7)));
    }
    std::int32_t total = _mm_cvtsi128_si32(run);
    for (; x < n; ++x) {
        total += acc[x];
        acc[x] = 0;
        cov[x] = std::uint16_t(std::clamp((total + kSub / 2) >> kSubShift, 0, 256));
    }
}

// Orders the edges by their first sub-scanline. A path usually spans few sub-scanlines for its
// number of edges, so counting them out is cheaper than comparing; a sparse spread is compared.
void sortByStart(std::vector<ActiveEdge>& edges, std::vector<ActiveEdge>& spare, std::vector<std::uint32_t>& counts) {
    int lo = INT_MAX, hi = INT_MIN;
    for (const ActiveEdge& e : edges) {
        lo = std::min(lo, e.sStart);
        hi = std::max(hi, e.sStart);
    }
    const std::size_t range = std::size_t(hi - lo) + 1;
    if (range > 4 * edges.size() + 256) {
        std::sort(edges.begin(), edges.end(),
                  [](const ActiveEdge& a, const ActiveEdge& b) { return a.sStart < b.sStart; });
        return;
    }
    counts.assign(range + 1, 0);
    for (const ActiveEdge& e : edges) ++counts[std::size_t(e.sStart - lo) + 1];
    for (std::size_t i = 1; i <= range; ++i) counts[i] += counts[i - 1];
    spare.resize(edges.size());
    for (const ActiveEdge& e : edges) spare[counts[std::size_t(e.sStart - lo)]++] = e;
    edges.swap(spare);
}

// Runs of sub-scanlines crossed by the same few edges (no edge starts or ends within them) are
// done in one go: each edge's crossings of all of them, then one check that on every
// sub-scanline they are sorted and, for non-zero, alternate in direction, so the inside
// intervals are the consecutive pairs. An edge whose crossings all fall in one pixel then adds
// them with two cell updates instead of a pair per sub-scanline.
inline constexpr std::size_t kRunEdges = 16;

// The run of m sub-scanlines (2..kSub) from the current one; false, with nothing changed, when
// it needs the general walk.
bool crossRun(ActiveEdge* a, std::size_t count, int m, bool nonZero, double w, std::int32_t* acc, int& rowMin,
              int& rowMax) {
    if (count % 2 != 0 || count > kRunEdges) return false;
    if (nonZero) {
        for (std::size_t i = 1; i < count; ++i) {
            if (a[i].dir == a[i - 1].dir) return false;
        }
    }
    // Crossings of two edges at a time; lanes past the run repeat its last crossing, which
    // changes neither the order nor the pixels crossed.
    alignas(16) std::int32_t fx[kRunEdges][kSub];
    alignas(16) double next[kRunEdges];
    const __m128d zero = _mm_setzero_pd(), right = _mm_set1_pd(w), scale = _mm_set1_pd(256), half = _mm_set1_pd(0.5);
    for (std::size_t i = 0; i < count; i += 2) {
        __m128d x = _mm_set_pd(a[i + 1].x, a[i].x);
        const __m128d d = _mm_set_pd(a[i + 1].dxdy, a[i].dxdy);
        __m128i v = _mm_setzero_si128();
        for (int k = 0; k < m; ++k) {
            // max keeps its second operand for NaN, so NaN lands on 0.
            const __m128d c = _mm_min_pd(_mm_max_pd(x, zero), right);
            v = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(c, scale), half));
            fx[i][k] = _mm_cvtsi128_si32(v);
            fx[i + 1][k] = _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 1));
            x = _mm_add_pd(x, d);
        }
        for (int k = m; k < kSub; ++k) {
            fx[i][k] = fx[i][m - 1];
            fx[i + 1][k] = fx[i + 1][m - 1];
        }
        _mm_store_pd(next + i, x);
    }
    auto lanes = [&](std::size_t i, int q) { return _mm_load_si128(reinterpret_cast<const __m128i*>(fx[i] + 4 * q)); };
    __m128i unordered = _mm_setzero_si128();
    for (std::size_t i = 1; i < count; ++i) {
        unordered = _mm_or_si128(unordered, _mm_cmplt_epi32(lanes(i, 0), lanes(i - 1, 0)));
        unordered = _mm_or_si128(unordered, _mm_cmplt_epi32(lanes(i, 1), lanes(i - 1, 1)));
    }
    if (_mm_movemask_epi8(unordered) != 0) return false;
    const __m128i fraction = _mm_set1_epi32(255);
    for (std::size_t i = 0; i < count; ++i) {
        a[i].x = next[i];
        const std::int32_t sign = i % 2 == 0 ? 1 : -1;
        const std::int32_t* f = fx[i];
        const __m128i lo4 = lanes(i, 0), hi4 = lanes(i, 1);
        const std::int32_t cell = f[0] >> 8;
        const __m128i cells = _mm_set1_epi32(cell);
        const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(_mm_srai_epi32(lo4, 8), cells),
                                           _mm_cmpeq_epi32(_mm_srai_epi32(hi4, 8), cells));
        const bool onePixel = _mm_movemask_epi8(same) == 0xFFFF;
        if (onePixel) {
            __m128i sum = _mm_add_epi32(_mm_and_si128(lo4, fraction), _mm_and_si128(hi4, fraction));
            sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
            sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
            const std::int32_t r = _mm_cvtsi128_si32(sum) - (kSub - m) * (f[m - 1] & 255);
            acc[cell] += sign * (m * 256 - r);
            acc[cell + 1] += sign * r;
            rowMin = std::min(rowMin, cell);
            rowMax = std::max(rowMax, cell + 1);
        } else {
            std::int32_t lo = f[0], hi = f[0];
            for (int k = 0; k < m; ++k) {
                addStep(acc, f[k], sign);
                lo = std::min(lo, f[k]);
                hi = std::max(hi, f[k]);
            }
            rowMin = std::min(rowMin, lo >> 8);
            rowMax = std::max(rowMax, (hi >> 8) + 1);
        }
    }
    return true;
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
        edges.push_back({x0 + (ys - y0) * dxdy, dxdy / kSub, int(s0), int(s1), dir, 0});
    }
    if (edges.empty()) return;
    sortByStart(edges, s.spare, s.counts);

    // Rows are cleared as they are flushed, so the cells are all zero between paths.
    if (s.acc.size() != std::size_t(width) + 2) s.acc.assign(std::size_t(width) + 2, 0);
    s.cov.resize(std::size_t(width) + 2);
    std::int32_t* acc = s.acc.data();
    // Room for every edge at once, so adding one is a plain store.
    if (s.active.size() < edges.size()) s.active.resize(edges.size());
    ActiveEdge* a = s.active.data();
    std::size_t count = 0;
    const std::int32_t fxMax = width * 256;
    const bool nonZero = rule == FillRule::NonZero;

    const std::size_t edgeCount = edges.size();
    std::size_t next = 0;
    int nextStart = edges[0].sStart;
    int nextEnd = INT_MAX;  // first sub-scanline at which an active edge has ended
    // Drops the edges that end before sub-scanline `at`.
    auto removeEnded = [&](int at) {
        std::size_t kept = 0;
        nextEnd = INT_MAX;
        for (std::size_t i = 0; i < count; ++i) {
            if (a[i].sEnd > at) {
                nextEnd = std::min(nextEnd, a[i].sEnd);
                a[kept++] = a[i];
            }
        }
        count = kept;
    };
    int sub = 0;
    while (true) {
        if (count == 0) {
            if (next == edgeCount) break;
            sub = std::max(sub, nextStart);
        }
        const int y = sub >> kSubShift;
        const int rowEnd = (y + 1) << kSubShift;
        int rowMin = INT_MAX;
        int rowMax = -1;
        bool tryRuns = true;  // until a run in this row fails its check
        for (; sub < rowEnd; ++sub) {
            while (nextStart <= sub) {
                // In place among the others, all at this sub-scanline, so the order usually
                // holds; a long way to go (many edges) is left to the sort.
                const ActiveEdge& e = edges[next++];
                nextEnd = std::min(nextEnd, e.sEnd);
                std::size_t j = count++;
                const std::size_t stop = j > kRunEdges ? j - kRunEdges : 0;
                for (; j > stop && e.x < a[j - 1].x; --j) a[j] = a[j - 1];
                a[j] = e;
                nextStart = next < edgeCount ? edges[next].sStart : INT_MAX;
            }
            if (count == 0) {
                if (nextStart >= rowEnd) break;
                continue;
            }
            if (tryRuns) {
                const int stop = std::min({nextStart, nextEnd, rowEnd});
                if (stop - sub >= 2) {
                    if (crossRun(a, count, stop - sub, nonZero, w, acc, rowMin, rowMax)) {
                        sub = stop - 1;
                        if (stop == nextEnd) removeEnded(stop);
                        continue;
                    }
                    tryRuns = false;
                }
            }
            // Crossings of this sub-scanline, and each edge stepped on to the next one. Only the
            // order of the rounded crossings matters (equal ones commute), so they are what is
            // sorted; the edges stay in that order, which changes little from one sub-scanline to
            // the next.
            bool ordered = true;
            std::int32_t previous = 0;
            for (std::size_t i = 0; i < count; ++i) {
                const double x = a[i].x;
                // The comparison also sends NaN to 0.
                const std::int32_t fx = std::int32_t(std::min(x > 0 ? x : 0.0, w) * 256 + 0.5);
                a[i].fx = fx;
                ordered &= fx >= previous;
                previous = fx;
                a[i].x = x + a[i].dxdy;
            }
            if (!ordered) {
                // Insertion sort is linear for the usual few swaps; when it has to move too much
                // (dense or hostile input) a full sort finishes the job.
                std::size_t moves = 0;
                const std::size_t moveLimit = 4 * count + 16;
                for (std::size_t i = 1; i < count; ++i) {
                    if (a[i].fx < a[i - 1].fx) {
                        const ActiveEdge e = a[i];
                        std::size_t j = i;
                        do {
                            a[j] = a[j - 1];
                            --j;
                        } while (j > 0 && e.fx < a[j - 1].fx);
                        a[j] = e;
                        moves += i - j;
                        if (moves > moveLimit) {
                            std::sort(a, a + count,
                                      [](const ActiveEdge& l, const ActiveEdge& r) { return l.fx < r.fx; });
                            break;
                        }
                    }
                }
            }
            // Each crossing where the inside begins or ends adds a step up or down. Crossings
            // that change nothing add a zero step, and an empty interval's two steps cancel, so
            // the walk needs no branches.
            std::int32_t lo = a[0].fx, hi = a[count - 1].fx;
            int winding = 0;
            if (nonZero) {
                for (std::size_t i = 0; i < count; ++i) {
                    const int was = winding != 0;
                    winding += a[i].dir;
                    addStep(acc, a[i].fx, (winding != 0) - was);
                }
            } else {
                for (std::size_t i = 0; i < count; ++i) {
                    addStep(acc, a[i].fx, 1 - 2 * int(i & 1));
                }
                winding = int(count & 1);
            }
            if (winding != 0) {  // outline left open: covered to the surface's edge
                addStep(acc, fxMax, -1);
                hi = fxMax;
            }
            if (hi > lo) {
                rowMin = std::min(rowMin, lo >> 8);
                rowMax = std::max(rowMax, (hi >> 8) + 1);
            }
            if (sub + 1 >= nextEnd) removeEnded(sub + 1);
        }
        if (rowMax >= rowMin) {
            const int x1 = std::min(rowMax, width);
            std::uint16_t* cov = s.cov.data();
            resolveCoverage(acc + rowMin, cov, x1 - rowMin);
            for (int x = x1; x <= rowMax; ++x) acc[x] = 0;  // at most the two cells past the edge
            if (x1 > rowMin) sink.row(y, rowMin, x1, cov);
        }
        sub = rowEnd;
        if (sub >= sLimit) break;
    }
}

}  // namespace player::raster::detail
