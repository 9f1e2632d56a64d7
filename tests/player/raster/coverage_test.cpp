// Anti-aliased coverage: exact area at edges, fill rules, independence from edge order.
#include "surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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

}  // namespace
}  // namespace player::raster::testing
