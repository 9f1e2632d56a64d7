// The frames a movie plays are the ShowFrame tags it holds, whatever its header says.
#include <gtest/gtest.h>

#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"

namespace {

using namespace movie_writer;

// Plays a movie of three ShowFrame tags, showing red, blue and then only the background, under
// declared counts of 0, 1 and 9, and expects the same three frames from each.
TEST(FrameCount, TheTagsCountNotTheHeader) {
    for (const std::uint16_t declared : {0, 1, 9}) {
        MovieWriter movie(10, 10);
        movie.background(0xFFFFFF);
        movie.tag(code::DefineShape3, rectangleShape(1, {0, 200, 0, 200}, 0xFFFF0000u));
        movie.tag(code::DefineShape3, rectangleShape(2, {0, 200, 0, 200}, 0xFF0000FFu));
        movie.place2(Place::object(1, 1));
        movie.showFrame();
        Place second = Place::change(1);
        second.characterId = 2;
        movie.place2(second);
        movie.showFrame();
        movie.remove2(1);
        movie.showFrame();
        movie.declaredFrames(declared);
        player_test::StubHost host(10, 10);
        ASSERT_TRUE(host.load(movie.finish())) << declared;
        EXPECT_EQ(host.frameCount(), 3) << declared;
        std::vector<std::uint32_t> shown;
        // The fourth step must show red again: playback wraps after the third frame, neither after
        // a declared 1 nor by waiting for a declared 9.
        for (int i = 0; i < 4; ++i) {
            host.step();
            shown.push_back(host.pixel(5, 5));
        }
        EXPECT_EQ(shown, (std::vector<std::uint32_t>{0xFFFF0000u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u})) << declared;
    }
}

}  // namespace
