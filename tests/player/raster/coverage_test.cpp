// Anti-aliased coverage: exact area at edges, fill rules, independence from edge order.
#include "surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace player::raster::testing {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

TEST(Coverage, RectangleOnHalfPixelsCoversEdgesByArea) {
    Surface s(16, 16);
    s.canvas().fillPath(rect(2.5f, 3.5f, 7.5f, 6.5f), FillRule::NonZero, solid(kWhite));
    struct Case {
        int x, y, expected;
    };
    const Case cases[] = {
        {2, 3, 64},   // corner: a quarter
        {4, 3, 128},  // top edge: half
        {2, 5, 128},  // left edge
        {7, 4, 128},  // right edge
        {5, 6, 128},  // bottom edge
        {7, 6, 64},   // opposite corner
        {4, 4, 255},  // inside
        {1, 4, 0},    // outside on each side
        {8, 4, 0},
        {4, 2, 0},
        {4, 7, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(s.red(c.x, c.y), c.expected, 1) << c.x << "," << c.y;
    // 16 edge pixels, each within half a level of 8-bit rounding.
    EXPECT_NEAR(s.redArea(), 5.0 * 3.0, 16 * 0.5 / 255 + 1e-9);
}

TEST(Coverage, TotalCoverageEqualsArea) {
    struct Case {
        const char* name;
        Path path;
        double area;
        double tolerance;
    };
    const double pi = std::numbers::pi;
    // A 256-gon's exact area, then the same circle from quadratic arcs (within flattening error).
    const double r = 20;
    const double ngon = 0.5 * 256 * r * r * std::sin(2 * pi / 256);
    const Case cases[] = {
        {"triangle", polygon({{0.3f, 0.7f}, {37.9f, 3.2f}, {5.5f, 44.1f}}),
         0.5 * std::fabs((37.9 - 0.3) * (44.1 - 0.7) - (5.5 - 0.3) * (3.2 - 0.7)), 0.05},
        {"polygon circle", regularPolygon({24.3f, 23.7f}, float(r), 256), ngon, 0.3},
        {"quad circle", quadCircle({24.3f, 23.7f}, float(r)), pi * r * r, pi * r * r * 0.005},
        // 80 pixels cut exactly in half along the diagonals, each rounded to a level.
        {"rotated square", polygon({{24, 4}, {44, 24}, {24, 44}, {4, 24}}), 800, 80 * 0.5 / 255 + 1e-9},
    };
    for (const Case& c : cases) {
        Surface s(48, 48);
        s.canvas().fillPath(c.path, FillRule::NonZero, solid(kWhite));
        EXPECT_NEAR(s.redArea(), c.area, c.tolerance) << c.name;
    }
}

TEST(Coverage, FillRulesOnOverlapsAndSelfIntersections) {
    // Two squares drawn the same way round overlap in [10,20)x[10,20).
    Path same = rect(4, 4, 20, 20);
    const Path second = rect(10, 10, 26, 26);
    same.verbs.insert(same.verbs.end(), second.verbs.begin(), second.verbs.end());
    same.points.insert(same.points.end(), second.points.begin(), second.points.end());
    // The second square reversed: its overlap has winding 0 under both rules.
    Path opposite = rect(4, 4, 20, 20);
    const Path reversed = polygon({{10, 10}, {10, 26}, {26, 26}, {26, 10}});
    opposite.verbs.insert(opposite.verbs.end(), reversed.verbs.begin(), reversed.verbs.end());
    opposite.points.insert(opposite.points.end(), reversed.points.begin(), reversed.points.end());
    // A pentagram around (16,16): its centre pentagon has winding 2.
    std::vector<Point> starPts;
    for (int i = 0; i < 5; ++i) {
        const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        starPts.push_back({float(16 + 14 * std::cos(a)), float(16 + 14 * std::sin(a))});
    }
    const Path star = polygon(starPts);

    struct Case {
        const char* name;
        const Path& path;
        FillRule rule;
        int x, y, expected;
    };
    const Case cases[] = {
        {"same overlap even-odd", same, FillRule::EvenOdd, 15, 15, 0},
        {"same overlap non-zero", same, FillRule::NonZero, 15, 15, 255},
        {"same single even-odd", same, FillRule::EvenOdd, 6, 6, 255},
        {"same single non-zero", same, FillRule::NonZero, 23, 23, 255},
        {"opposite overlap non-zero", opposite, FillRule::NonZero, 15, 15, 0},
        {"opposite single non-zero", opposite, FillRule::NonZero, 23, 23, 255},
        {"star centre even-odd", star, FillRule::EvenOdd, 16, 16, 0},
        {"star centre non-zero", star, FillRule::NonZero, 16, 16, 255},
        {"star point even-odd", star, FillRule::EvenOdd, 16, 5, 255},
        {"star outside", star, FillRule::NonZero, 3, 3, 0},
    };
    for (const Case& c : cases) {
        Surface s(32, 32);
        s.canvas().fillPath(c.path, c.rule, solid(kWhite));
        EXPECT_EQ(s.red(c.x, c.y), c.expected) << c.name;
    }
}

// The same outline as loose edges, shuffled and with some reversed pairs split into halves,
// must give the very same pixels as the connected path.
TEST(Coverage, EdgeOrderDoesNotMatter) {
    const Path outline = [] {
        Path p = regularPolygon({20.3f, 19.8f}, 15.2f, 37);
        const Path hole = polygon({{14.1f, 12.2f}, {26.7f, 15.9f}, {18.8f, 28.4f}});
        p.verbs.insert(p.verbs.end(), hole.verbs.begin(), hole.verbs.end());
        p.points.insert(p.points.end(), hole.points.begin(), hole.points.end());
        return p;
    }();
    struct Edge {
        Point a, b;
    };
    std::vector<Edge> edges;
    Point start{}, pen{};
    std::size_t pi = 0;
    for (Path::Verb v : outline.verbs) {
        if (v == Path::Verb::Move) {
            start = pen = outline.points[pi++];
        } else if (v == Path::Verb::Line) {
            edges.push_back({pen, outline.points[pi]});
            pen = outline.points[pi++];
        } else if (v == Path::Verb::Close) {
            edges.push_back({pen, start});
            pen = start;
        }
    }
    for (FillRule rule : {FillRule::EvenOdd, FillRule::NonZero}) {
        Surface reference(40, 40);
        reference.canvas().fillPath(outline, rule, solid(kWhite));
        std::mt19937 rng(12);
        for (int round = 0; round < 4; ++round) {
            std::shuffle(edges.begin(), edges.end(), rng);
            Path loose;
            for (const Edge& e : edges) {
                loose.moveTo(e.a);
                loose.lineTo(e.b);
            }
            Surface s(40, 40);
            s.canvas().fillPath(loose, rule, solid(kWhite));
            EXPECT_EQ(s.pixels(), reference.pixels()) << "round " << round;
        }
        EXPECT_GT(reference.redArea(), 300);
    }
}

// Random self-intersecting polygons against a brute-force reference: the winding number at 16 x 16
// points per pixel. Scan conversion samples eight rows per pixel, so a pixel may differ by a few
// sixteenths where edges cross it, but never more, and never where no edge passes.
TEST(Coverage, RandomOutlinesMatchPointSampledWinding) {
    std::mt19937 rng(3);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    constexpr int kSize = 24;
    constexpr int kSamples = 16;
    for (int round = 0; round < 16; ++round) {
        std::vector<Point> pts;
        const int n = 3 + round % 9;
        for (int i = 0; i < n; ++i) pts.push_back({uni(-4, kSize + 4), uni(-4, kSize + 4)});
        const FillRule rule = round % 2 ? FillRule::NonZero : FillRule::EvenOdd;
        Surface s(kSize, kSize);
        s.canvas().fillPath(polygon(pts), rule, solid(kWhite));
        auto winding = [&](double x, double y) {
            int w = 0;
            for (int i = 0; i < n; ++i) {
                const Point a = pts[i], b = pts[(i + 1) % n];
                if ((a.y <= y) != (b.y <= y)) {
                    const double cx = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                    if (cx < x) w += a.y < b.y ? 1 : -1;
                }
            }
            return w;
        };
        double ours = 0, reference = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                int inside = 0;
                for (int j = 0; j < kSamples; ++j)
                    for (int i = 0; i < kSamples; ++i) {
                        const int w = winding(x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples);
                        inside += rule == FillRule::NonZero ? w != 0 : (w & 1) != 0;
                    }
                const double ref = double(inside) / (kSamples * kSamples);
                const double got = s.red(x, y) / 255.0;
                ASSERT_NEAR(got, ref, 0.25) << "round " << round << " pixel " << x << "," << y;
                if (ref == 0 || ref == 1) {
                    ASSERT_NEAR(got, ref, 0.07) << "round " << round << " pixel " << x << "," << y;
                }
                ours += got;
                reference += ref;
            }
        EXPECT_NEAR(ours, reference, 0.01 * reference + 0.5) << "round " << round;
    }
}

// Coverage as defined: on each of the eight sample rows of a pixel row, the inside intervals of
// the crossings (rounded to 1/256 pixel) measured over each pixel, averaged and rounded. Computed
// here the slow way, sample row by sample row, for outlines of every kind the scan converter
// treats apart: wide convex shapes crossed by the same edges row after row, many short edges as
// curves give (here a polygon of many sides), edges crossing within a row, overlapping outlines
// of both orientations, an outline left open. Rows wider than a few blocks of eight pixels, with
// empty stretches and ragged ends.
TEST(Coverage, MatchesTheSampleRowDefinition) {
    constexpr int kWidth = 77;
    constexpr int kHeight = 40;
    std::mt19937 rng(21);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    struct Case {
        const char* name;
        Path path;
        FillRule rule;
    };
    std::vector<Case> cases = {
        {"wide rectangle", rect(1.3f, 2.6f, 75.2f, 37.1f), FillRule::NonZero},
        {"two rectangles side by side", [] {
             Path p = rect(0.5f, 3.2f, 20.25f, 30.8f);
             const Path q = rect(40.7f, 1.1f, 76.9f, 39.4f);
             p.verbs.insert(p.verbs.end(), q.verbs.begin(), q.verbs.end());
             p.points.insert(p.points.end(), q.points.begin(), q.points.end());
             return p;
         }(), FillRule::EvenOdd},
        {"slanted triangle", polygon({{2.2f, 38.7f}, {70.1f, 1.4f}, {60.3f, 36.2f}}), FillRule::NonZero},
        {"circle of short edges", regularPolygon({38.4f, 19.7f}, 18.3f, 150), FillRule::NonZero},
        {"pentagon", regularPolygon({38.1f, 20.2f}, 19.0f, 5), FillRule::EvenOdd},
        {"open outline", [] {
             Path p;
             p.moveTo({10.3f, 4.2f});
             p.lineTo({30.6f, 35.9f});
             return p;
         }(), FillRule::NonZero},
    };
    {
        // A pentagram: vertices visited two apart, so its edges cross and its middle winds twice.
        std::vector<Point> pts;
        for (int i = 0; i < 5; ++i) {
            const double a = 4 * std::numbers::pi * i / 5;
            pts.push_back({float(38.2 + 19.5 * std::cos(a)), float(20.1 + 19.5 * std::sin(a))});
        }
        cases.push_back({"pentagram, non-zero", polygon(pts), FillRule::NonZero});
        cases.push_back({"pentagram, even-odd", polygon(pts), FillRule::EvenOdd});
    }
    {
        // Overlapping boxes, one wound backwards: winding -1, 0 and +1 side by side.
        Path p = rect(5.5f, 5.5f, 50.5f, 30.5f);
        const Path q = polygon({{30.2f, 10.7f}, {30.2f, 38.3f}, {72.9f, 38.3f}, {72.9f, 10.7f}});
        p.verbs.insert(p.verbs.end(), q.verbs.begin(), q.verbs.end());
        p.points.insert(p.points.end(), q.points.begin(), q.points.end());
        cases.push_back({"boxes of both windings", p, FillRule::NonZero});
    }
    for (int i = 0; i < 6; ++i) {
        std::vector<Point> pts;
        for (int k = 0; k < 4 + 3 * i; ++k) pts.push_back({uni(-5, kWidth + 5), uni(-5, kHeight + 5)});
        cases.push_back({"random polygon", polygon(pts), i % 2 ? FillRule::NonZero : FillRule::EvenOdd});
    }

    for (const Case& c : cases) {
        struct Edge {
            double x0, y0, x1, y1;
        };
        std::vector<Edge> edges;
        {
            Point start{}, pen{};
            std::size_t pi = 0;
            for (Path::Verb v : c.path.verbs) {
                const Point to = v == Path::Verb::Close ? start : c.path.points[pi];
                if (v == Path::Verb::Move) {
                    start = to;
                } else {
                    edges.push_back({pen.x, pen.y, to.x, to.y});
                }
                if (v != Path::Verb::Close) ++pi;
                pen = to;
            }
        }
        Mask mask(kWidth, kHeight);
        Surface s(kWidth, kHeight);
        s.canvas().fillMask(c.path, c.rule, mask);
        s.canvas().fillPath(c.path, c.rule, solid(kWhite));
        int covered = 0;
        for (int y = 0; y < kHeight; ++y) {
            std::vector<int> sum(kWidth, 0);
            for (int k = 0; k < 8; ++k) {
                const double sy = y + (k + 0.5) / 8;
                std::vector<std::pair<int, int>> crossings;  // 1/256 pixel, direction
                for (const Edge& e : edges) {
                    const bool down = e.y0 < e.y1;
                    const double top = down ? e.y0 : e.y1, bottom = down ? e.y1 : e.y0;
                    if (!(top <= sy && sy < bottom)) continue;
                    const double x = e.x0 + (sy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
                    crossings.push_back({int(std::clamp(x, 0.0, double(kWidth)) * 256 + 0.5), down ? 1 : -1});
                }
                std::sort(crossings.begin(), crossings.end());
                int winding = 0;
                int from = 0;
                auto cover = [&](int a, int b) {
                    for (int px = a / 256; px < kWidth && px * 256 < b; ++px)
                        sum[px] += std::min(b, px * 256 + 256) - std::max(a, px * 256);
                };
                for (const auto& [fx, dir] : crossings) {
                    const bool was = c.rule == FillRule::NonZero ? winding != 0 : (winding & 1) != 0;
                    winding += dir;
                    const bool now = c.rule == FillRule::NonZero ? winding != 0 : (winding & 1) != 0;
                    if (!was && now) from = fx;
                    if (was && !now) cover(from, fx);
                }
                if (c.rule == FillRule::NonZero ? winding != 0 : (winding & 1) != 0) cover(from, kWidth * 256);
            }
            for (int x = 0; x < kWidth; ++x) {
                const int expected = std::min((sum[x] + 4) / 8, 256);  // 0..256
                covered += expected > 0;
                // Stepping an edge from sample row to sample row may round a crossing the
                // other way than computing it afresh: one level at most.
                const int tolerance = 1;
                const int inMask = mask.coverage()[std::size_t(y) * kWidth + std::size_t(x)];
                ASSERT_NEAR(inMask, expected - (expected >> 8), tolerance) << c.name << " pixel " << x << "," << y;
                ASSERT_NEAR(s.red(x, y), (255 * expected + 128) >> 8, tolerance)
                    << c.name << " pixel " << x << "," << y;
            }
        }
        EXPECT_GT(covered, 40) << c.name;
    }
}

}  // namespace
}  // namespace player::raster::testing
