// Strokes: width, caps, joins with the miter limit, hairlines, closed and curved sub-paths.
#include "surface.h"

#include <gtest/gtest.h>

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
        int x;  // column sampled on the line's row, the line ends at x = 30
        int expected;
    };
    const Case cases[] = {
        {Cap::None, 29, 255}, {Cap::None, 30, 0},    {Cap::None, 9, 0},     {Cap::Square, 30, 255},
        {Cap::Square, 33, 255}, {Cap::Square, 34, 0}, {Cap::Square, 6, 255}, {Cap::Round, 32, 255},
        {Cap::Round, 34, 0},
    };
    for (const Case& c : cases) {
        Surface s(48, 24);
        s.canvas().strokePath(line({10, 12}, {30, 12}), withCaps(8, c.cap), solid(kWhite));
        EXPECT_EQ(s.red(c.x, 11), c.expected) << int(c.cap) << " at " << c.x;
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

}  // namespace
}  // namespace player::raster::testing
