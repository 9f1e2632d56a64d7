// Matrices and paths: composition order, inversion, mapping a path.
#include "surface.h"

#include <gtest/gtest.h>

#include <limits>

namespace player::raster::testing {
namespace {

// Checks matrix and path arithmetic without a canvas. Products of matrices are compared with
// applying the factors one after the other, inverses are checked by sending points out and back,
// and a path is mapped point by point. The expected values come from the definition of each
// operation, with tolerances where float rounding can enter.
TEST(Geometry, CompositionAppliesInnerFirst) {
    const Matrix scale{2, 0, 0, 3, 0, 0};
    const Matrix move{1, 0, 0, 1, 10, -4};
    const Matrix shear{1, 0.5f, -0.25f, 1, 0, 0};
    const Point p{1.5f, -2};
    struct Case {
        const char* name;
        Matrix outer, inner;
    };
    const Case cases[] = {{"scale after move", scale, move}, {"move after scale", move, scale}, {"shear after move", shear, move}};
    for (const Case& c : cases) {
        const Point direct = c.outer.apply(c.inner.apply(p));
        const Point composed = (c.outer * c.inner).apply(p);
        EXPECT_NEAR(composed.x, direct.x, 1e-5f) << c.name;
        EXPECT_NEAR(composed.y, direct.y, 1e-5f) << c.name;
    }
    // The origin hides the scale unless a translation came first: moving gives x 10, which scaling
    // then doubles to 20, while scaling first leaves 0 and ends at 10.
    EXPECT_NEAR((scale * move).apply({0, 0}).x, 20, 1e-6f);
    EXPECT_NEAR((move * scale).apply({0, 0}).x, 10, 1e-6f);
}

TEST(Geometry, InversionUndoesOrRefuses) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Matrix m;
        bool invertible;
    };
    // The line case has determinant 1 * 4 - 2 * 2 = 0. A NaN determinant compares unequal to zero,
    // so a plain zero test in invert would accept it.
    const Case cases[] = {
        {"twips to pixels", {0.05f, 0, 0, 0.05f, 320, 240}, true},
        {"rotation and skew", {0.6f, 0.8f, -0.8f, 0.6f, -3, 7}, true},
        {"gradient square", {100.0f / 32768, 0, 0, 50.0f / 32768, 10, 10}, true},
        {"collapsed to a line", {1, 2, 2, 4, 0, 0}, false},
        {"zero", {0, 0, 0, 0, 5, 5}, false},
        {"not a number", {nan, 0, 0, 1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        Matrix inv;
        ASSERT_EQ(invert(c.m, inv), c.invertible) << c.name;
        if (!c.invertible) continue;
        for (Point p : {Point{0, 0}, Point{123.5f, -7.25f}, Point{-16384, 16384}}) {
            const Point back = inv.apply(c.m.apply(p));
            // The tolerance grows with the coordinate because float error does: it is 0.001 at 0
            // and about 16 at 16384.
            EXPECT_NEAR(back.x, p.x, 1e-3f * (1 + std::fabs(p.x))) << c.name;
            EXPECT_NEAR(back.y, p.y, 1e-3f * (1 + std::fabs(p.y))) << c.name;
        }
    }
}

TEST(Geometry, TransformedPathMapsEveryPointAndKeepsVerbs) {
    Path p;
    p.moveTo({1, 2});
    p.lineTo({3, 4});
    p.quadTo({5, 6}, {7, 8});
    p.close();
    const Matrix m{2, 0, 0, -1, 10, 20};
    const Path q = p.transformed(m);
    ASSERT_EQ(q.verbs, p.verbs);
    ASSERT_EQ(q.points.size(), p.points.size());
    for (std::size_t i = 0; i < p.points.size(); ++i) {
        // Exact comparison works because these small whole numbers have no rounding in float: (7,
        // 8) becomes (24, 12).
        EXPECT_EQ(q.points[i].x, 2 * p.points[i].x + 10);
        EXPECT_EQ(q.points[i].y, 20 - p.points[i].y);
    }
    EXPECT_FALSE(p.empty());
    p.clear();
    EXPECT_TRUE(p.empty());
}

}  // namespace
}  // namespace player::raster::testing
