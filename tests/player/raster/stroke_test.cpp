// Strokes: width, caps, joins with the miter limit, hairlines, closed and curved sub-paths.
#include "surface.h"

#include <gtest/gtest.h>

#include <random>

namespace player::raster::testing {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

Path line(Point a, Point b) {
    Path p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

Stroke withCaps(float width, Cap cap) {
    Stroke s;
    s.width = width;
    s.startCap = cap;
    s.endCap = cap;
    return s;
}

TEST(Stroke, WidthCoversWholeRows) {
    struct Case {
        float width, y;
        int firstRow, lastRow;  // fully covered rows at column 20
    };
    const Case cases[] = {
        {4, 10, 8, 11},
        {2, 10, 9, 10},
        {1, 10.5f, 10, 10},
        {0, 10.5f, 10, 10},  // hairline: one device pixel
        {-3, 10.5f, 10, 10},
    };
    for (const Case& c : cases) {
        Surface s(40, 24);
        s.canvas().strokePath(line({10, c.y}, {30, c.y}), withCaps(c.width, Cap::None), solid(kWhite));
        for (int y = 0; y < 24; ++y) {
            const int expected = y >= c.firstRow && y <= c.lastRow ? 255 : 0;
            EXPECT_EQ(s.red(20, y), expected) << "width " << c.width << " row " << y;
        }
    }
    // A hairline between rows shares itself half and half.
    Surface s(40, 24);
    s.canvas().strokePath(line({10, 10}, {30, 10}), withCaps(0, Cap::None), solid(kWhite));
    EXPECT_NEAR(s.red(20, 9), 128, 1);
    EXPECT_NEAR(s.red(20, 10), 128, 1);
}

TEST(Stroke, CapsExtendTheEnds) {
    struct Case {
        Cap cap;
        int x, y;  // the line runs along y = 12 from x = 10 to x = 30, width 8
        int expected;
    };
    const Case cases[] = {
        {Cap::None, 29, 11, 255},   {Cap::None, 30, 11, 0},    {Cap::None, 9, 11, 0},
        {Cap::Square, 30, 11, 255}, {Cap::Square, 33, 11, 255}, {Cap::Square, 34, 11, 0},
        {Cap::Square, 6, 11, 255},  {Cap::Square, 33, 8, 255},  {Cap::Square, 6, 15, 255},
        {Cap::Round, 32, 11, 255},  {Cap::Round, 34, 11, 0},   {Cap::Round, 33, 8, 0},
        {Cap::Round, 31, 9, 255},   {Cap::Round, 8, 14, 255},
    };
    for (const Case& c : cases) {
        Surface s(48, 24);
        s.canvas().strokePath(line({10, 12}, {30, 12}), withCaps(8, c.cap), solid(kWhite));
        EXPECT_EQ(s.red(c.x, c.y), c.expected) << int(c.cap) << " at " << c.x << "," << c.y;
    }
    // A round cap is a half disc: its area beyond the end is pi r^2 / 2.
    Surface none(48, 24), round(48, 24);
    none.canvas().strokePath(line({10, 12}, {30, 12}), withCaps(8, Cap::None), solid(kWhite));
    round.canvas().strokePath(line({10, 12}, {30, 12}), withCaps(8, Cap::Round), solid(kWhite));
    EXPECT_NEAR(none.redArea(), 160, 0.2);
    EXPECT_NEAR(round.redArea() - none.redArea(), std::numbers::pi * 16, 0.5);
}

TEST(Stroke, JoinsAndMiterLimit) {
    // A right angle at (30, 30): right along y = 30, then up along x = 30; width 8.
    Path corner;
    corner.moveTo({10, 30});
    corner.lineTo({30, 30});
    corner.lineTo({30, 10});
    // A sharp turn at (30, 30): the miter tip lies far right of the vertex.
    Path sharp;
    sharp.moveTo({10, 26});
    sharp.lineTo({30, 30});
    sharp.lineTo({10, 34});
    struct Case {
        const char* name;
        const Path& path;
        Join join;
        float miterLimit;
        int x, y, expected;
    };
    const Case cases[] = {
        {"miter fills the outer corner", corner, Join::Miter, 3, 33, 33, 255},
        {"bevel cuts the outer corner", corner, Join::Bevel, 3, 33, 33, 0},
        {"round misses the corner tip", corner, Join::Round, 3, 33, 33, 0},
        {"round covers near the vertex", corner, Join::Round, 3, 32, 31, 255},
        {"bevel keeps the diagonal", corner, Join::Bevel, 3, 31, 31, 255},
        {"sharp miter within a high limit", sharp, Join::Miter, 30, 40, 30, 255},  // tip near x = 50
        {"sharp miter beyond the limit bevels", sharp, Join::Miter, 2, 40, 30, 0},
        {"sharp bevel", sharp, Join::Bevel, 30, 40, 30, 0},
    };
    for (const Case& c : cases) {
        Stroke st = withCaps(8, Cap::None);
        st.join = c.join;
        st.miterLimit = c.miterLimit;
        Surface s(64, 64);
        s.canvas().strokePath(c.path, st, solid(kWhite));
        EXPECT_EQ(s.red(c.x, c.y), c.expected) << c.name;
    }
}

TEST(Stroke, ClosedSquareHasNoGapsAndHole) {
    Stroke st = withCaps(4, Cap::None);
    st.join = Join::Miter;
    Surface s(40, 40);
    s.canvas().strokePath(rect(10, 10, 30, 30), st, solid(kWhite));
    // Outline 24 x 24 minus the hole 16 x 16, every corner mitred.
    EXPECT_NEAR(s.redArea(), 24 * 24 - 16 * 16, 0.2);
    EXPECT_EQ(s.red(8, 8), 255);
    EXPECT_EQ(s.red(20, 20), 0);
}

// A square drawn back to its first corner without close(): capped there, unless meeting ends are
// joined, when it matches the closed square.
TEST(Stroke, MeetingEndsJoinOnRequest) {
    Path open;
    open.moveTo({10, 10});
    open.lineTo({30, 10});
    open.lineTo({30, 30});
    open.lineTo({10, 30});
    open.lineTo({10, 10});
    Stroke st = withCaps(4, Cap::None);
    st.join = Join::Miter;
    Surface capped(40, 40), joined(40, 40), closed(40, 40);
    capped.canvas().strokePath(open, st, solid(kWhite));
    closed.canvas().strokePath(rect(10, 10, 30, 30), st, solid(kWhite));
    st.joinMeetingEnds = true;
    joined.canvas().strokePath(open, st, solid(kWhite));
    EXPECT_EQ(capped.red(8, 8), 0);  // butt ends leave the first corner's outside empty
    EXPECT_EQ(joined.red(8, 8), 255);
    EXPECT_EQ(joined.pixels(), closed.pixels());
}

TEST(Stroke, CurvesAndDots) {
    // A quadratic arch: its apex at (20, 10) is stroked, the space under it is not.
    Path arch;
    arch.moveTo({4, 30});
    arch.quadTo({20, -10}, {36, 30});
    Surface s(40, 40);
    s.canvas().strokePath(arch, withCaps(2, Cap::Round), solid(kWhite));
    EXPECT_EQ(s.red(20, 10), 255);
    EXPECT_EQ(s.red(20, 20), 0);

    // A zero-length segment shows its caps as a dot; butt caps show nothing; a lone move is nothing.
    struct Case {
        Cap cap;
        bool segment;
        double area;
    };
    const Case cases[] = {
        {Cap::Round, true, std::numbers::pi * 9},
        {Cap::Square, true, 36},
        {Cap::None, true, 0},
        {Cap::Round, false, 0},
    };
    for (const Case& c : cases) {
        Path p;
        p.moveTo({20.5f, 20.5f});
        if (c.segment) p.lineTo({20.5f, 20.5f});
        Surface d(40, 40);
        d.canvas().strokePath(p, withCaps(6, c.cap), solid(kWhite));
        EXPECT_NEAR(d.redArea(), c.area, 0.3) << int(c.cap) << " " << c.segment;
    }
}

// With round joins and caps a stroke is every point within half the width of the polyline. Random
// zig-zags with segments shorter than the width, sharp reversals and self-crossings must show
// neither holes nor spill: pixels whose centre is well inside are full, well outside are empty.
TEST(Stroke, RoundStrokeIsTheSetNearThePolyline) {
    auto distance = [](Point p, const std::vector<Point>& pts, bool closed) {
        double best = 1e30;
        const std::size_t n = pts.size();
        for (std::size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
            const Point a = pts[i], b = pts[(i + 1) % n];
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
            best = std::min(best, std::sqrt(ex * ex + ey * ey));
        }
        return best;
    };
    std::mt19937 rng(5);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    for (int round = 0; round < 36; ++round) {
        const bool closed = round % 3 == 2;
        const bool curved = round % 4 == 3;
        const float h = uni(1.2f, 6);
        const float step = round % 2 ? uni(0.5f, 3) : uni(5, 25);  // short or long segments
        auto next = [&](Point p) {
            return Point{std::clamp(p.x + uni(-step, step), 10.0f, 54.0f), std::clamp(p.y + uni(-step, step), 10.0f, 54.0f)};
        };
        // pts: the centre line itself, densely sampled where it is curved.
        std::vector<Point> pts{{uni(15, 49), uni(15, 49)}};
        Path path;
        path.moveTo(pts[0]);
        for (int i = 0; i < 12; ++i) {
            const Point from = pts.back();
            if (!curved) {
                pts.push_back(next(from));
                path.lineTo(pts.back());
                continue;
            }
            const Point c = next(from), to = next(c);
            path.quadTo(c, to);
            // Chords of 1/40 of the curve stray from it by well under the margins below.
            for (int k = 1; k <= 40; ++k) {
                const float t = k / 40.0f, u = 1 - t;
                pts.push_back({u * u * from.x + 2 * u * t * c.x + t * t * to.x, u * u * from.y + 2 * u * t * c.y + t * t * to.y});
            }
        }
        if (closed) path.close();
        Stroke st = withCaps(2 * h, Cap::Round);
        st.join = Join::Round;
        Surface s(64, 64);
        s.canvas().strokePath(path, st, solid(kWhite));
        int checked = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const double d = distance({x + 0.5f, y + 0.5f}, pts, closed);
                if (d < h - 0.75) {
                    ASSERT_EQ(s.red(x, y), 255) << "round " << round << " hole at " << x << "," << y;
                    ++checked;
                } else if (d > h + 0.75) {
                    ASSERT_EQ(s.red(x, y), 0) << "round " << round << " spill at " << x << "," << y;
                }
            }
        EXPECT_GT(checked, 0);
    }
}

}  // namespace
}  // namespace player::raster::testing
