// Movies that scripts load into clips and levels, through the player's tables on the stub host:
// MovieClipLoader's calls in order, the loaded movie playing in its clip under its own version
// rules with its own URL, the clip keeping its placement and losing its variables, levels over the
// main movie, unloading, and loads that fail or are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/player/drawing_script.h"
#include "tests/player/scripted_player.h"

namespace {

using namespace scripted;
namespace mw = movie_writer;

constexpr std::uint32_t WHITE = 0xFFFFFFFFu, RED = 0xFFFF0000u, BLUE = 0xFF0000FFu;

// A movie whose frame 1 traces `label`, the case rule its code runs under (names fold case before
// version 7), where it runs and whether _root is level 0, then draws a square of `rgb` over
// (10, 10)-(40, 40) of its own space and stops.
Bytes childMovie(std::uint8_t version, const std::string& label, double rgb) {
    const std::string code =
        setVar("Abc", text("folded")) +
        traceJoined({text(label), var("abc"), self() + "tostring\n", var("_root") + var("_level0") + "equals2\n"}) +
        drawing_script::call(self(), "beginFill", {number(rgb), number(100)}) +
        drawing_script::rectangle(self(), 10, 10, 40, 40) + drawing_script::call(self(), "endFill", {}) + "stop\n";
    return framesMovie({code}, version);
}

// A listener object `l` that traces each MovieClipLoader call with its arguments.
std::string loaderListener() {
    std::string code = setVar("l", construct("Object"));
    for (const char* event : {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit", "onLoadError"}) {
        code += setMember(var("l"), event,
                          "definefunction \"\" t a b {\n" +
                              traceJoined({text(event), var("t"), var("a"), var("b")}) + "}\n");
    }
    return code;
}

class MovieLoads : public ::testing::Test {
protected:
    // The main movie (version 8, URL file:///films/main.swf): a clip "holder" at x = 50 with a
    // variable, and a loader whose listener traces; then `then`.
    void start(const std::string& then) {
        const std::string code = "stop\n" + drop(call(self(), "createEmptyMovieClip", {text("holder"), number(1)})) +
                                 setMember(var("holder"), "_x", number(50)) +
                                 setMember(var("holder"), "marker", text("old")) + loaderListener() +
                                 setVar("mcl", construct("MovieClipLoader")) +
                                 drop(call(var("mcl"), "addListener", {var("l")})) + then;
        player = std::make_unique<Player>(framesMovie({code}), 100, 100, "file:///films/main.swf");
        player->step();
    }
    const AnyFunction* streams() const { return player->host.instance()->descriptor->streams; }
    std::uint16_t requestId(std::size_t index = 0) const {
        EXPECT_GT(player->host.urlRequests.size(), index);
        return player->host.urlRequests.size() > index ? player->host.urlRequests[index].id : 0;
    }
    void deliver(std::uint16_t id, Bytes bytes) {
        tableSlot<StreamDeliverMovieFn>(streams(), STREAM_DELIVER_MOVIE)(player->host.instance(), id, nullptr,
                                                                          bytes.data(), std::int32_t(bytes.size()));
    }
    Lines take() { return std::exchange(player->lines, {}); }
    // Runs code on the main timeline, as a handler outside the step would.
    void run(const std::string& code) { player->engine().runBlock(block(code), {8, player->bridge().level(0), nullptr}); }

    std::unique_ptr<Player> player;
};

TEST_F(MovieLoads, LoaderHearsEachStepAndTheClipPlaysTheMovieUnderItsOwnRules) {
    start(traceJoined({text("requested"), call(var("mcl"), "loadClip", {text("child.swf"), var("holder")})}));
    EXPECT_EQ(take(), (Lines{"requested true"}));
    ASSERT_EQ(player->host.urlRequests.size(), 1u);
    EXPECT_EQ(player->host.urlRequests[0].path, "/films/child.swf");  // relative to the main movie
    const std::uint16_t id = requestId();

    // Streamed in two buffers with the length announced.
    const Bytes child = childMovie(6, "child", 0xFF0000);
    const char* names[6] = {"Content-Type", "Content-size", "Content-Length", "", "", ""};
    std::string length = std::to_string(child.size());
    char* values[6] = {nullptr, nullptr, length.data(), nullptr, nullptr, nullptr};
    HeaderBlock header{6, names, values};
    std::int16_t code = 0;
    StreamBuffer* buffer = tableSlot<StreamOpenFn>(streams(), STREAM_OPEN)(player->host.instance(), id, &header, &code);
    ASSERT_NE(buffer, nullptr);
    std::memcpy(buffer->data, child.data(), 20);
    buffer->filled = 20;
    buffer = tableSlot<StreamNextBufferFn>(streams(), STREAM_NEXT_BUFFER)(player->host.instance(), id, buffer);
    ASSERT_NE(buffer, nullptr);
    player->step();
    const std::string total = std::to_string(child.size());
    EXPECT_EQ(take(), (Lines{"onLoadStart _level0.holder undefined undefined",
                             "onLoadProgress _level0.holder 20 " + total}));

    std::memcpy(buffer->data, child.data() + 20, child.size() - 20);
    buffer->filled = static_cast<std::uint32_t>(child.size() - 20);
    tableSlot<StreamNextBufferFn>(streams(), STREAM_NEXT_BUFFER)(player->host.instance(), id, buffer);
    tableSlot<StreamCloseFn>(streams(), STREAM_CLOSE)(player->host.instance(), id, 1);
    EXPECT_EQ(player->host.pixel(65, 25), WHITE);  // nothing changes until the next step
    player->step();
    // Version 6 code folds case; _root is still level 0; onLoadInit after the frame's actions.
    EXPECT_EQ(take(), (Lines{"onLoadProgress _level0.holder " + total + " " + total,
                             "onLoadComplete _level0.holder 200 undefined", "child folded _level0.holder true",
                             "onLoadInit _level0.holder undefined undefined"}));
    // Drawn in the clip's space: the clip kept its position.
    EXPECT_EQ(player->host.pixel(65, 25), RED);
    EXPECT_EQ(player->host.pixel(25, 25), WHITE);
}

TEST_F(MovieLoads, ClipPropertiesReportTheLoadedMovie) {
    start(drop(call(var("holder"), "loadMovie", {text("sub/child.swf")})));
    const Bytes child = childMovie(7, "child", 0x0000FF);
    deliver(requestId(), child);
    player->step();
    // Version 7 code keeps case apart.
    EXPECT_EQ(take(), (Lines{"child undefined _level0.holder true"}));
    player->step();  // another step: the loaded movie stays stopped at its frame
    // The clip's variables went; it keeps its placement; the URL, version and frames are the movie's.
    run(traceJoined({member(var("holder"), "marker"), member(var("holder"), "_x"), member(var("holder"), "_url"),
                     call(var("holder"), "getSWFVersion"), member(var("holder"), "_totalframes"),
                     member(call(var("mcl"), "getProgress", {var("holder")}), "bytesTotal")}));
    EXPECT_EQ(take(), (Lines{"undefined 50 file:///films/sub/child.swf 7 1 " + std::to_string(child.size())}));
    EXPECT_EQ(player->host.pixel(65, 25), BLUE);
}

TEST_F(MovieLoads, LevelsDrawOverTheMainMovieAndUnloadingTakesThemAway) {
    start(drop(call(var("holder"), "loadMovie", {text("a.swf")})) + "geturl \"b.swf\" \"_level2\"\n");
    ASSERT_EQ(player->host.urlRequests.size(), 2u);
    deliver(requestId(0), childMovie(8, "in clip", 0x0000FF));
    deliver(requestId(1), childMovie(8, "in level", 0xFF0000));
    player->step();
    EXPECT_EQ(take(), (Lines{"in clip undefined _level0.holder true", "in level undefined _level2 false"}));
    EXPECT_EQ(player->host.pixel(25, 25), RED);   // level 2 at the stage's origin
    EXPECT_EQ(player->host.pixel(65, 25), BLUE);  // the clip's copy

    run(traceJoined({member(var("_level2"), "_url")}) + "geturl \"\" \"_level2\"\n" +
        drop(call(var("holder"), "unloadMovie")) + traceJoined({var("_level2") + "typeof\n", member(var("holder"), "_x")}));
    EXPECT_EQ(take(), (Lines{"file:///films/b.swf", "undefined 50"}));
    player->step();
    EXPECT_EQ(player->host.pixel(25, 25), WHITE);
    EXPECT_EQ(player->host.pixel(65, 25), WHITE);
}

TEST_F(MovieLoads, UnloadingLevelZeroTakesEverythingAway) {
    start(drop(call(var("holder"), "loadMovie", {text("a.swf")})) + "geturl \"b.swf\" \"_level2\"\n" +
          setMember(self(), "onEnterFrame", "definefunction \"\" {\n" + say("tick") + "}\n"));
    deliver(requestId(0), childMovie(8, "in clip", 0x0000FF));
    deliver(requestId(1), childMovie(8, "in level", 0xFF0000));
    player->step();
    ASSERT_EQ(player->host.pixel(65, 25), BLUE);
    take();
    run("geturl \"\" \"_level0\"\n" + traceJoined({var("_level2") + "typeof\n", var("holder") + "typeof\n"}));
    player->step(3);
    EXPECT_EQ(take(), (Lines{"undefined undefined"}));  // and no more ticks
    EXPECT_EQ(player->host.countPixels(WHITE), 100 * 100);
    EXPECT_FALSE(player->host.isPlaying());
}

TEST_F(MovieLoads, AReferenceToARemovedClipOfALevelFindsTheClipNowAtItsPath) {
    start("geturl \"b.swf\" \"_level2\"\n");
    deliver(requestId(), framesMovie({drop(call(self(), "createEmptyMovieClip", {text("kid"), number(1)})) + "stop\n"}));
    player->step();
    run(setVar("ref", member(var("_level2"), "kid")) + drop(call(var("ref"), "removeMovieClip")) +
        drop(call(var("_level2"), "createEmptyMovieClip", {text("kid"), number(2)})) +
        setMember(member(var("_level2"), "kid"), "k", number(7)) +
        traceJoined({member(var("ref"), "k"), var("ref") + "tostring\n"}));
    EXPECT_EQ(take(), (Lines{"7 _level2.kid"}));
}

TEST_F(MovieLoads, TheHighestLevelTakesThePointerAndLoadedClipsAndRootsHitTestTheirOwnShapes) {
    // Level 1 and the clip's movie: a clip holding a red square that traces when it is pressed.
    const auto pressable = [](const std::string& label) {
        const std::string square = member(self(), "sq");
        return framesMovie({drop(call(self(), "createEmptyMovieClip", {text("sq"), number(1)})) +
                            drawing_script::call(square, "beginFill", {number(0xFF0000), number(100)}) +
                            drawing_script::rectangle(square, 10, 10, 40, 40) +
                            drawing_script::call(square, "endFill", {}) +
                            setMember(square, "onPress", "definefunction \"\" {\n" + say(label) + "}\n") + "stop\n"});
    };
    start(drop(call(var("holder"), "loadMovie", {text("a.swf")})) + "geturl \"b.swf\" \"_level1\"\n" +
          "geturl \"c.swf\" \"_level2\"\n");
    deliver(requestId(0), pressable("clip pressed"));
    deliver(requestId(1), pressable("level pressed"));
    // Level 2: a root that is a button itself, over the bottom right quarter only.
    deliver(requestId(2), framesMovie({drawing_script::call(self(), "beginFill", {number(0x0000FF), number(100)}) +
                                       drawing_script::rectangle(self(), 80, 80, 100, 100) +
                                       drawing_script::call(self(), "endFill", {}) +
                                       setMember(self(), "onPress", "definefunction \"\" {\n" + say("root pressed") + "}\n") +
                                       "stop\n"}));
    player->step();
    player->host.mouseMove(25, 25);
    player->host.mouseButton(25, 25, true);  // level 1, over level 0
    player->host.mouseButton(25, 25, false);
    player->host.mouseMove(65, 25);
    player->host.mouseButton(65, 25, true);  // the clip's square, 50 px to the right
    player->host.mouseButton(65, 25, false);
    player->host.mouseMove(90, 90);
    player->host.mouseButton(90, 90, true);  // level 2's own drawing
    player->host.mouseButton(90, 90, false);
    player->host.mouseMove(5, 95);
    player->host.mouseButton(5, 95, true);  // nothing there
    EXPECT_EQ(take(), (Lines{"level pressed", "clip pressed", "root pressed"}));
}

TEST_F(MovieLoads, AClipLoadedAgainRunsTheNewMoviesCode) {
    // Two movies of the same size, one after the other in the same clip: the second one's blocks
    // may lie where the first one's were, and must not be taken for them.
    start(drop(call(var("holder"), "loadMovie", {text("one.swf")})));
    deliver(requestId(0), childMovie(8, "first!", 0x0000FF));
    player->step();
    run(drop(call(var("holder"), "loadMovie", {text("two.swf")})));
    deliver(requestId(1), childMovie(8, "second", 0xFF0000));
    player->step();
    player->step();  // the first movie is freed at the start of a step
    run(drop(call(var("holder"), "loadMovie", {text("one.swf")})));
    deliver(requestId(2), childMovie(8, "third!", 0x0000FF));
    player->step();
    EXPECT_EQ(take(), (Lines{"first! undefined _level0.holder true", "second undefined _level0.holder true",
                             "third! undefined _level0.holder true"}));
    EXPECT_EQ(player->host.pixel(65, 25), BLUE);
}

TEST_F(MovieLoads, LoadsWaitingAtOnceAreBounded) {
    // A host may never answer: a movie that keeps loading into new clips stops asking at 1024.
    const std::string clip = call(self(), "createEmptyMovieClip",
                                  {text("c") + var("i") + "add2\n", var("i") + number(10) + "add2\n"});
    start(setVar("i", number(0)) + "loop:\n" +
          setVar("last", call(var("mcl"), "loadClip", {text("x.swf"), clip})) +
          setVar("i", var("i") + "increment\n") + var("i") + number(1025) + "less2\nif loop\n" +
          traceJoined({text("last"), var("last")}));
    EXPECT_EQ(take(), (Lines{"last false"}));
    EXPECT_EQ(player->host.urlRequests.size(), 1024u);
}

TEST_F(MovieLoads, FailedLoadsReachTheLoaderAtTheNextStep) {
    struct Case {
        const char* name;
        std::string url;
        bool hostAccepts;
        int outcome;  // 0: the host refuses, 1: the transfer breaks off, 2: the bytes are no movie
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"refused by the host", "gone.swf", false, 0, {"requested false", "onLoadError _level0.holder URLNotFound undefined"}},
        {"a NUL in the path", "child%00.swf", true, 0,
         {"requested false", "onLoadError _level0.holder URLNotFound undefined"}},
        {"another scheme", "http://example.com/x.swf", true, 0,
         {"requested false", "onLoadError _level0.holder URLNotFound undefined"}},
        {"broken off", "child.swf", true, 1,
         {"requested true", "onLoadStart _level0.holder undefined undefined",
          "onLoadError _level0.holder LoadNeverCompleted undefined"}},
        {"no movie", "child.swf", true, 2,
         {"requested true", "onLoadStart _level0.holder undefined undefined",
          "onLoadProgress _level0.holder 5 5", "onLoadComplete _level0.holder 200 undefined",
          "onLoadError _level0.holder URLNotFound undefined"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.reset();
        start("");
        player->host.acceptUrls = c.hostAccepts;
        const std::size_t before = player->host.urlRequests.size();
        run(traceJoined({text("requested"), call(var("mcl"), "loadClip", {text(c.url), var("holder")})}));
        player->step();
        if (player->host.urlRequests.size() > before && c.hostAccepts) {
            const std::uint16_t id = player->host.urlRequests.back().id;
            if (c.outcome == 1) {
                std::int16_t code = 0;
                ASSERT_NE(tableSlot<StreamOpenFn>(streams(), STREAM_OPEN)(player->host.instance(), id, nullptr, &code),
                          nullptr);
                tableSlot<StreamCloseFn>(streams(), STREAM_CLOSE)(player->host.instance(), id, 0);
            } else if (c.outcome == 2) {
                deliver(id, Bytes{'h', 'e', 'l', 'l', 'o'});
            }
        }
        player->step();
        player->step();
        EXPECT_EQ(take(), c.expected);
        EXPECT_EQ(player->host.pixel(65, 25), WHITE);
    }
}

}  // namespace
