// Timelines stepped frame by frame: placement, removal and replacement, sprites with their own
// timelines, labels and frame actions, and URL requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"

namespace {

using namespace movie_writer;
using player_test::StubHost;

constexpr std::uint32_t RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu, WHITE = 0xFFFFFFFFu;

// Full-stage squares in three colours: ids 1 red, 2 green, 3 blue, on a 10 x 10 px stage.
MovieWriter colourMovie() {
    MovieWriter movie(10, 10);
    movie.background(0xFFFFFF);
    // 200 twips are 10 px, so each square covers the stage and the one at the greatest depth hides
    // the others. Each colour uses a different shape tag, and no ShowFrame is written: the callers
    // add the frames.
    movie.tag(code::DefineShape, rectangleShape(1, {0, 200, 0, 200}, RED, 1));
    movie.tag(code::DefineShape2, rectangleShape(2, {0, 200, 0, 200}, GREEN, 2));
    movie.tag(code::DefineShape3, rectangleShape(3, {0, 200, 0, 200}, BLUE, 3));
    return movie;
}

// The colour at the centre after each of `steps` steps.
std::vector<std::uint32_t> centreColours(StubHost& host, int steps) {
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < steps; ++i) {
        // Steps before reading, so the first entry is the frame after the one the host is in now;
        // on a freshly loaded movie that is frame 1.
        host.step();
        colours.push_back(host.pixel(5, 5));
    }
    return colours;
}

TEST(Timeline, ObjectsAreRemovedAndReplacedAcrossFramesAndTheLoopRebuilds) {
    MovieWriter movie = colourMovie();
    movie.tag(code::PlaceObject, placeObjectBody(1, 1, Matrix{}));  // frame 1: red
    movie.showFrame();
    Bytes remove;  // frame 2: RemoveObject of red, green placed with PlaceObject3
    putU16(remove, 1);
    putU16(remove, 1);
    movie.tag(code::RemoveObject, remove);
    movie.tag(code::PlaceObject3, placeObject3Body(Place::object(2, 2)));
    movie.showFrame();
    // A change keeps the depth, and giving it a character id swaps the object without a removal
    // first.
    Place replace = Place::change(2);  // frame 3: the object at depth 2 becomes blue
    replace.characterId = 3;
    movie.place2(replace);
    movie.showFrame();
    movie.remove2(2);  // frame 4: nothing
    movie.showFrame();
    StubHost host(10, 10);
    ASSERT_TRUE(host.load(movie.finish()));
    EXPECT_EQ(host.frameCount(), 4);
    // Steps 5 and 6 are the second time round: red must return although frame 2 removed it, and
    // green although frame 4 cleared its depth.
    EXPECT_EQ(centreColours(host, 6), (std::vector<std::uint32_t>{RED, GREEN, BLUE, WHITE, RED, GREEN}));
}

TEST(Timeline, SpritesPlayTheirOwnFramesAndLoop) {
    MovieWriter movie = colourMovie();
    TagList sprite;
    sprite.place2(Place::object(1, 1)).showFrame();
    sprite.remove2(1).place2(Place::object(1, 2)).showFrame();
    sprite.remove2(1).place2(Place::object(1, 3)).showFrame();
    movie.tag(code::DefineSprite, spriteBody(10, sprite));
    // The main timeline has one frame and so returns to it at every step. The sprite has to
    // survive that; if it were placed anew each time, it would show red for ever.
    movie.place2(Place::object(1, 10));
    movie.showFrame();
    StubHost host(10, 10);
    ASSERT_TRUE(host.load(movie.finish()));
    EXPECT_EQ(centreColours(host, 5), (std::vector<std::uint32_t>{RED, GREEN, BLUE, RED, GREEN}));
}

TEST(Timeline, StopHoldsTheFrameAndIsPlayingSaysSoEvenAfterTheHostPlays) {
    MovieWriter movie = colourMovie();
    movie.place2(Place::object(1, 1)).showFrame();
    movie.place2(Place::object(2, 2)).actions(Actions().stop()).showFrame();
    movie.place2(Place::object(3, 3)).showFrame();
    StubHost host(10, 10);
    ASSERT_TRUE(host.load(movie.finish()));
    EXPECT_EQ(centreColours(host, 3), (std::vector<std::uint32_t>{RED, GREEN, GREEN}));
    EXPECT_FALSE(host.isPlaying());
    // The host asks to play before every step of a movie that is not playing; the movie's own
    // stop stays until its scripts play again.
    host.play();
    EXPECT_FALSE(host.isPlaying());
    EXPECT_EQ(centreColours(host, 1), (std::vector<std::uint32_t>{GREEN}));
}

// Frame actions on a three-frame movie whose frames show red, green and blue (frame 3 labelled
// "blue"); the actions go into frame 1. What the centre shows after each of four steps.
struct ActionCase {
    const char* name;
    Actions actions;
    // One colour for each of the four steps, one more than the frames, so a loop shows in the last
    // entry.
    std::vector<std::uint32_t> expected;
    bool playingAfter;
};

class FrameActions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(FrameActions, StepAsExpected) {
    const ActionCase& c = GetParam();
    MovieWriter movie = colourMovie();
    // The objects pile up without removals: depth 2 covers depth 1 and depth 3 covers both. A jump
    // back must therefore take the later objects away, or blue would stay on top.
    movie.place2(Place::object(1, 1)).actions(c.actions).showFrame();
    movie.place2(Place::object(2, 2)).showFrame();
    movie.place2(Place::object(3, 3)).label("blue").showFrame();
    StubHost host(10, 10);
    ASSERT_TRUE(host.load(movie.finish()));
    EXPECT_EQ(centreColours(host, 4), c.expected);
    EXPECT_EQ(host.isPlaying(), c.playingAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, FrameActions,
    ::testing::Values(
        ActionCase{"None", Actions(), {RED, GREEN, BLUE, RED}, true},
        // A goto leaves the play state alone: the timeline loops back and its actions go again.
        ActionCase{"GotoFrameKeepsPlaying", Actions().gotoFrame(2), {BLUE, BLUE, BLUE, BLUE}, true},
        ActionCase{"GotoFrameThenStop", Actions().gotoFrame(2).stop(), {BLUE, BLUE, BLUE, BLUE}, false},
        // Looping back into frame 1 runs its actions again, so frame 1 itself is never shown.
        ActionCase{"GotoAndPlay", Actions().gotoFrame(1).play(), {GREEN, BLUE, GREEN, BLUE}, true},
        ActionCase{"GoToLabel", Actions().goToLabel("blue"), {BLUE, BLUE, BLUE, BLUE}, true},
        ActionCase{"UnknownLabelIsIgnored", Actions().goToLabel("nowhere"), {RED, GREEN, BLUE, RED}, true},
        ActionCase{"NextFrame", Actions().nextFrame(), {GREEN, GREEN, GREEN, GREEN}, false},
        ActionCase{"WaitForAMissingFrameSkipsTheStop", Actions().waitForFrame(40, 1).stop(), {RED, GREEN, BLUE, RED}, true},
        ActionCase{"WaitForAPresentFrameRunsTheStop", Actions().waitForFrame(2, 1).stop(), {RED, RED, RED, RED}, false},
        ActionCase{"UnknownActionsAreSkippedByLength",
                   Actions().raw(0x96, {0, 'a', 'b', 0}).raw(0x17).raw(0xC7, {1, 2, 3}).gotoFrame(2).stop(),
                   {BLUE, BLUE, BLUE, BLUE}, false}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

TEST(Timeline, PreviousFrameRebuildsTheDisplayList) {
    // Frame 3 goes back to frame 2: the blue object of frame 3 is gone again.
    MovieWriter movie = colourMovie();
    movie.place2(Place::object(1, 1)).showFrame();
    movie.place2(Place::object(2, 2)).showFrame();
    movie.place2(Place::object(3, 3)).actions(Actions().previousFrame()).showFrame();
    StubHost host(10, 10);
    ASSERT_TRUE(host.load(movie.finish()));
    // Step 3 enters frame 3 and goes back at once, so blue is not shown. Since depth 3 lies on
    // top, green can appear only if the display list was built again without it.
    EXPECT_EQ(centreColours(host, 4), (std::vector<std::uint32_t>{RED, GREEN, GREEN, GREEN}));
}

TEST(Timeline, SetTargetActsOnANamedSprite) {
    // The main timeline stops the sprite "spin" in its first frame and keeps playing itself.
    MovieWriter movie = colourMovie();
    TagList sprite;
    sprite.place2(Place::object(1, 1)).showFrame();
    sprite.remove2(1).place2(Place::object(1, 2)).showFrame();
    movie.tag(code::DefineSprite, spriteBody(10, sprite));
    Place named = Place::object(1, 10);
    named.name = "spin";
    // The sprite is placed in the same frame, so placements have to come before actions or the
    // name would not be found. The second setTarget gives later actions back to the main timeline.
    movie.place2(named).actions(Actions().setTarget("spin").stop().setTarget("")).showFrame();
    movie.showFrame();
    StubHost host(10, 10);
    ASSERT_TRUE(host.load(movie.finish()));
    // A running sprite would show green at step 2. Step 3 comes back to main frame 1, and the
    // sprite stays red there too.
    EXPECT_EQ(centreColours(host, 3), (std::vector<std::uint32_t>{RED, RED, RED}));
    EXPECT_TRUE(host.isPlaying());
}

TEST(Timeline, SpriteActionsActOnTheSprite) {
    MovieWriter movie = colourMovie();
    TagList sprite;
    sprite.place2(Place::object(1, 1)).showFrame();
    sprite.remove2(1).place2(Place::object(1, 2)).actions(Actions().stop()).showFrame();
    sprite.remove2(1).place2(Place::object(1, 3)).showFrame();
    movie.tag(code::DefineSprite, spriteBody(10, sprite));
    movie.place2(Place::object(1, 10)).showFrame();
    StubHost host(10, 10);
    ASSERT_TRUE(host.load(movie.finish()));
    // The stop has no target and so holds the timeline it stands in: the sprite stays at its
    // second frame while the main one goes on.
    EXPECT_EQ(centreColours(host, 4), (std::vector<std::uint32_t>{RED, GREEN, GREEN, GREEN}));
    EXPECT_TRUE(host.isPlaying());
}

TEST(Timeline, RewindStartsOverAtTheFirstFrame) {
    MovieWriter movie = colourMovie();
    movie.place2(Place::object(1, 1)).showFrame();
    movie.place2(Place::object(2, 2)).showFrame();
    StubHost host(10, 10);
    ASSERT_TRUE(host.load(movie.finish()));
    centreColours(host, 2);
    host.rewind();
    EXPECT_EQ(centreColours(host, 1), (std::vector<std::uint32_t>{RED}));
}

TEST(GetUrl, FileUrlsForALevelGoToTheHostAndOthersDoNot) {
    MovieWriter movie = colourMovie();
    // Another scheme, and a browser window, are refused: nothing is asked of the host.
    movie.actions(Actions()
                      .getUrl("http://example.org/a.swf", "_level0")
                      .getUrl("file:///tmp/page.html", "_blank")
                      .getUrl("file:///tmp/next.swf", "_level0"));
    movie.showFrame();
    StubHost host(10, 10);
    ASSERT_TRUE(host.load(movie.finish()));
    host.step();
    ASSERT_EQ(host.urlRequests.size(), 1u);
    EXPECT_EQ(host.urlRequests[0].scheme, "file://");
    EXPECT_EQ(host.urlRequests[0].path, "/tmp/next.swf");
}

TEST(GetUrl, AMovieTargetLoadsTheDeliveredMovie) {
    MovieWriter first = colourMovie();
    first.place2(Place::object(1, 1)).actions(Actions().getUrl("file:///films/next.swf", "_level0")).showFrame();
    MovieWriter next(10, 10);
    // No shape is defined: the blue comes from the background alone, so it also shows that the old
    // movie's background and objects are gone.
    next.background(0x0000FF);
    next.showFrame().showFrame().showFrame();
    const Bytes nextBytes = next.finish();

    StubHost host(10, 10);
    ASSERT_TRUE(host.load(first.finish()));
    host.step();
    ASSERT_EQ(host.urlRequests.size(), 1u);
    EXPECT_EQ(host.pixel(5, 5), RED);
    // Another request id is not the movie the player waits for.
    auto deliver = tableSlot<StreamDeliverMovieFn>(host.instance()->descriptor->streams, STREAM_DELIVER_MOVIE);
    Bytes copy = nextBytes;
    deliver(host.instance(), static_cast<std::uint16_t>(host.urlRequests[0].id + 1), nullptr, copy.data(),
            static_cast<std::int32_t>(copy.size()));
    // The first movie has one frame and the next has three, so the frame count tells which of them
    // is loaded.
    EXPECT_EQ(host.frameCount(), 1);
    deliver(host.instance(), host.urlRequests[0].id, nullptr, copy.data(), static_cast<std::int32_t>(copy.size()));
    EXPECT_EQ(host.frameCount(), 3);
    host.step();
    EXPECT_EQ(host.pixel(5, 5), BLUE);
}

TEST(GetUrl, AMovieStreamedThroughBuffersLoadsWhenClosed) {
    // The host streams files that do not look like plain movies (a compressed one) as data.
    MovieWriter first = colourMovie();
    first.actions(Actions().getUrl("file:///films/next.swf", "_level0")).showFrame();
    MovieWriter next(10, 10);
    next.background(0x00FF00);
    next.showFrame().showFrame();
    const Bytes nextBytes = next.finish(true);

    StubHost host(10, 10);
    ASSERT_TRUE(host.load(first.finish()));
    host.step();
    ASSERT_EQ(host.urlRequests.size(), 1u);
    const std::uint16_t id = host.urlRequests[0].id;
    const AnyFunction* streams = host.instance()->descriptor->streams;
    std::int16_t code = -1;
    StreamBuffer* buffer = tableSlot<StreamOpenFn>(streams, STREAM_OPEN)(host.instance(), id, nullptr, &code);
    ASSERT_NE(buffer, nullptr);
    std::size_t sent = 0;
    while (sent < nextBytes.size()) {
        // Seven bytes at a time, or fewer if the buffer is smaller, so the movie arrives in many
        // pieces that ignore its structure.
        const std::size_t n = std::min<std::size_t>(buffer->capacity, std::min<std::size_t>(7, nextBytes.size() - sent));
        std::memcpy(buffer->data, nextBytes.data() + sent, n);
        buffer->filled = static_cast<std::uint32_t>(n);
        sent += n;
        buffer = tableSlot<StreamNextBufferFn>(streams, STREAM_NEXT_BUFFER)(host.instance(), id, buffer);
        ASSERT_NE(buffer, nullptr);
    }
    // The loading waits for the close, since only then is the stream known to be complete; the
    // count changes from 1 to 2.
    tableSlot<StreamCloseFn>(streams, STREAM_CLOSE)(host.instance(), id, 1);
    EXPECT_EQ(host.frameCount(), 2);
    host.step();
    EXPECT_EQ(host.pixel(5, 5), GREEN);
    // Data nobody asked for is declined.
    EXPECT_EQ(tableSlot<StreamOpenFn>(streams, STREAM_OPEN)(host.instance(), 77, nullptr, &code), nullptr);
    EXPECT_EQ(code, 0);
}

TEST(GetUrl, ALaterRequestReplacesAStreamStillBeingFilled) {
    // The movie asks for the next movie on every loop. The host has opened the first request's
    // stream and holds one of its buffers when the second request comes: that buffer must stay
    // usable, and only the second answer becomes the movie.
    MovieWriter first = colourMovie();
    first.actions(Actions().getUrl("file:///films/next.swf", "_level0")).showFrame();
    first.showFrame();
    MovieWriter next(10, 10);
    next.background(0x00FF00);
    next.showFrame().showFrame().showFrame();
    const Bytes nextBytes = next.finish(true);

    StubHost host(10, 10);
    ASSERT_TRUE(host.load(first.finish()));
    host.step();
    ASSERT_EQ(host.urlRequests.size(), 1u);
    const std::uint16_t older = host.urlRequests[0].id;
    const AnyFunction* streams = host.instance()->descriptor->streams;
    std::int16_t code = -1;
    StreamBuffer* held = tableSlot<StreamOpenFn>(streams, STREAM_OPEN)(host.instance(), older, nullptr, &code);
    ASSERT_NE(held, nullptr);
    host.step(2);  // frame 2, then frame 1 again: a second request
    ASSERT_EQ(host.urlRequests.size(), 2u);
    const std::uint16_t newer = host.urlRequests[1].id;
    // The host finishes writing into the buffer it held; the replaced request wants no more.
    std::memset(held->data, 0x5A, held->capacity);
    held->filled = held->capacity;
    EXPECT_EQ(tableSlot<StreamNextBufferFn>(streams, STREAM_NEXT_BUFFER)(host.instance(), older, held), nullptr);
    tableSlot<StreamCloseFn>(streams, STREAM_CLOSE)(host.instance(), older, 1);
    EXPECT_EQ(host.frameCount(), 2);  // the replaced answer is not the movie
    Bytes copy = nextBytes;
    auto deliver = tableSlot<StreamDeliverMovieFn>(streams, STREAM_DELIVER_MOVIE);
    deliver(host.instance(), newer, nullptr, copy.data(), static_cast<std::int32_t>(copy.size()));
    EXPECT_EQ(host.frameCount(), 3);
}

}  // namespace
