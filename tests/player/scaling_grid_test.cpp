// Nine-slice scaling: where points of each region land, the axes that fall back to plain scaling,
// and a 9-slice sprite on the stage keeping its frame's width.
#include <gtest/gtest.h>

#include "player/display/scaling_grid.h"
#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"
#include "tests/player/scene_writer.h"

namespace {

using player::ScalingGrid;
using player::raster::Matrix;

TEST(NineSlice, CornersKeepTheirSizeAndTheCentreStretches) {
    // Bounds 0..600 twips with the grid's centre 100..500, scaled 3x across and 1x down.
    const auto grid = ScalingGrid::make(0, 600, 0, 600, {100, 500, 100, 500}, Matrix{3, 0, 0, 1, 40, 60});
    ASSERT_TRUE(grid);
    struct Case {
        float x, gx;
    };
    const Case cases[] = {
        {0, 0}, {50, 50}, {100, 100},        // left column: unscaled
        {300, 900}, {200, 500},              // centre: (1800 - 200) / 400 = 4x from 100
        {500, 1700}, {550, 1750}, {600, 1800},  // right column: unscaled, against the right edge
    };
    for (const Case& c : cases) {
        const auto p = grid->map({c.x, 250});
        EXPECT_NEAR(p.x, c.gx, 0.01) << c.x;
        EXPECT_NEAR(p.y, 250, 0.01) << c.x;  // scale 1 down: the grid maps y to itself
    }
    // What remains of the matrix has unit columns and the translation.
    EXPECT_NEAR(grid->unitMatrix().a, 1, 1e-6);
    EXPECT_NEAR(grid->unitMatrix().d, 1, 1e-6);
    EXPECT_EQ(grid->unitMatrix().tx, 40);
}

TEST(NineSlice, AxesThatCannotHoldTheirEdgesScalePlainly) {
    struct Case {
        const char* name;
        Matrix m;
        player::Rect splitter;
        float x, gx;
    };
    const Case cases[] = {
        // 600 * 0.2 = 120 twips, less than the 200 the fixed columns need.
        {"shrunk below its edges", Matrix{0.2f, 0, 0, 1, 0, 0}, {100, 500, 100, 500}, 50, 10},
        // A splitter outside the bounds is clipped to them: nothing left in the middle.
        {"no centre", Matrix{2, 0, 0, 1, 0, 0}, {700, 900, 100, 500}, 300, 600},
        // Rotated 90 degrees and doubled: the x column length is 2.
        {"rotated", Matrix{0, 2, -1, 0, 0, 0}, {100, 500, 100, 500}, 550, 1150},
    };
    for (const Case& c : cases) {
        const auto grid = ScalingGrid::make(0, 600, 0, 600, c.splitter, c.m);
        ASSERT_TRUE(grid) << c.name;
        EXPECT_NEAR(grid->map({c.x, 0}).x, c.gx, 0.01) << c.name;
    }
    // A matrix that collapses an axis, or empty bounds: no grid.
    EXPECT_FALSE(ScalingGrid::make(0, 600, 0, 600, {100, 500, 100, 500}, Matrix{0, 0, 0, 1, 0, 0}));
    EXPECT_FALSE(ScalingGrid::make(0, 0, 0, 600, {100, 500, 100, 500}, Matrix{}));
}

TEST(NineSlice, PathsGoThroughTheChildMatrixTheGridAndWhatFollows) {
    const auto grid = ScalingGrid::make(0, 600, 0, 600, {100, 500, 100, 500}, Matrix{3, 0, 0, 3, 0, 0});
    ASSERT_TRUE(grid);
    player::raster::Path path;
    path.moveTo({0, 0});
    path.lineTo({100, 100});
    const auto mapped = grid->mapPath(path, Matrix{1, 0, 0, 1, 500, 500}, Matrix{0.05f, 0, 0, 0.05f, 10, 0});
    ASSERT_EQ(mapped.points.size(), 2u);
    // (500, 500) is the centre's far corner: 1700 twips; (600, 600) the bounds' corner: 1800.
    EXPECT_NEAR(mapped.points[0].x, 1700 * 0.05f + 10, 0.01);
    EXPECT_NEAR(mapped.points[1].y, 1800 * 0.05f, 0.01);
    EXPECT_EQ(mapped.verbs, path.verbs);
}

TEST(NineSlice, SpriteOnTheStageKeepsItsFrameWidth) {
    using namespace movie_writer;
    MovieWriter movie(100, 40);
    movie.background(0xFFFFFF);
    // A 20 x 20 px black box with a red centre 16 x 16 px: a 2 px frame.
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 400, 0, 400}, 0xFF000000u));
    movie.tag(code::DefineShape3, rectangleShape(2, {40, 360, 40, 360}, 0xFFFF0000u));
    TagList sprite;
    sprite.place2(Place::object(1, 1));
    sprite.place2(Place::object(2, 2));
    sprite.showFrame();
    movie.tag(code::DefineSprite, spriteBody(3, sprite));
    movie.tag(scene_writer::scene_tag::DefineScalingGrid, scene_writer::scalingGridBody(3, {40, 360, 40, 360}));
    movie.place2(Place::object(1, 3, movie_writer::Matrix::scale(4, 1, 200, 200)));  // 80 x 20 px at (10, 10)
    movie.showFrame();
    player_test::StubHost host(100, 40);
    ASSERT_TRUE(host.load(movie.finish()));
    host.step();
    EXPECT_EQ(host.pixel(11, 20), 0xFF000000u);  // the left frame, 2 px wide
    EXPECT_EQ(host.pixel(13, 20), 0xFFFF0000u);  // a plain 4x scale would make it 8 px wide
    EXPECT_EQ(host.pixel(86, 20), 0xFFFF0000u);
    EXPECT_EQ(host.pixel(88, 20), 0xFF000000u);
    EXPECT_EQ(host.pixel(91, 20), 0xFFFFFFFFu);
}

}  // namespace
