// Frames drawn from byte-built movies: where shapes, bitmaps and text land on the frame buffer.
#include <gtest/gtest.h>

#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"

namespace {

using namespace movie_writer;
using player_test::StubHost;

constexpr std::uint32_t RED = 0xFFFF0000u, WHITE = 0xFFFFFFFFu, BLUE = 0xFF0000FFu;

TEST(Stage, IsScaledToFitCentredWithTheBackgroundAroundIt) {
    // A 100 x 50 px stage, red from its left edge to its middle, in a 200 x 200 buffer: scale 2,
    // stage rows 50..149.
    MovieWriter movie(100, 50);
    movie.background(0x0000FF);
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 1000, 0, 1000}, RED));
    movie.place2(Place::object(1, 1));
    movie.showFrame();
    StubHost host(200, 200);
    ASSERT_TRUE(host.load(movie.finish()));
    EXPECT_EQ(host.step(), 1);
    EXPECT_EQ(host.pixel(5, 55), RED);
    EXPECT_EQ(host.pixel(95, 145), RED);
    EXPECT_EQ(host.pixel(105, 100), BLUE);  // stage right of the rectangle
    EXPECT_EQ(host.pixel(50, 20), BLUE);    // above the stage: background too
    EXPECT_EQ(host.pixel(50, 180), BLUE);
    EXPECT_EQ(host.countPixels(RED), 100 * 100);
}

}  // namespace
