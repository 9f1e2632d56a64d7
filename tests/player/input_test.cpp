// The host's pointer and keys in byte-built movies: button states drawn and condition actions run
// as the pointer moves and presses, hit tests through clip matrices, named buttons' display
// properties and their place in for..in, clips acting as buttons, the pointer in clip coordinates
// under a fitted stage, Key, Mouse and clip input events, typing into input fields, and input that
// must change nothing.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "player/display/clip_actions.h"
#include "tests/player/scene_writer.h"
#include "tests/player/scripted_player.h"

namespace {

using namespace scripted;
using movie_writer::MovieWriter;
using movie_writer::Place;
using movie_writer::TagList;
using scene_writer::ButtonCondition;
using scene_writer::ButtonRecord;
using scene_writer::ColorTransform;
using scene_writer::Matrix;
namespace code = movie_writer::code;
namespace bt = player::button_transition;
namespace ce = player::clip_event;

constexpr std::uint32_t RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu, WHITE = 0xFFFFFFFFu;
constexpr int KEY_ENTER = 13, KEY_END = 35, KEY_HOME = 36, KEY_LEFT = 37, KEY_RIGHT = 39, KEY_DELETE = 46,
              KEY_BACKSPACE = 8;

// object.name = function () { body }
std::string handler(const std::string& object, const std::string& name, const std::string& body) {
    return object + text(name) + "definefunction \"\" {\n" + body + "}\nsetmember\n";
}

// Runs the source on the main timeline now, as a frame's actions would run.
void runScript(Player& player, const std::string& source) {
    script::BlockContext context;
    context.version = 8;
    context.timeline = player.bridge().objectFor(player.runtime().root());
    player.engine().runBlock(block(source), context);
}

// Shapes 1, 2, 3: 40 px squares from the origin in red, green and blue.
void defineSquares(MovieWriter& movie) {
    movie.background(0xFFFFFF);
    movie.tag(code::DefineShape3, movie_writer::rectangleShape(1, {0, 800, 0, 800}, RED));
    movie.tag(code::DefineShape3, movie_writer::rectangleShape(2, {0, 800, 0, 800}, GREEN));
    movie.tag(code::DefineShape3, movie_writer::rectangleShape(3, {0, 800, 0, 800}, BLUE));
}

// Button `id`: up red, over green, down blue, the red square its hit area; each condition traces.
Bytes squareButton(std::uint16_t id, const std::vector<ButtonCondition>& conditions, bool menu = false) {
    const std::vector<ButtonRecord> records = {
        {0x01, 1, 1, Matrix{}, ColorTransform{}, std::nullopt, std::nullopt},
        {0x02, 2, 1, Matrix{}, ColorTransform{}, std::nullopt, std::nullopt},
        {0x04, 3, 1, Matrix{}, ColorTransform{}, std::nullopt, std::nullopt},
        {0x08, 1, 2, Matrix{}, ColorTransform{}, std::nullopt, std::nullopt},
    };
    return scene_writer::button2Body(id, records, conditions, menu);
}

ButtonCondition tracing(std::uint16_t transitions, const std::string& line, std::uint8_t key = 0) {
    return {transitions, key, block(say(line))};
}

// A stopped movie with the button "btn" at (20, 20) px: it covers pixels 20 ... 59. The script
// runs in its frame.
Bytes buttonMovie(const std::string& script = "", std::uint8_t version = 8) {
    MovieWriter movie(100, 100, version);
    defineSquares(movie);
    movie.tag(scene_writer::scene_tag::DefineButton2,
              squareButton(10, {tracing(bt::IdleToOverUp, "rollOver"), tracing(bt::OverUpToIdle, "rollOut"),
                                tracing(bt::OverUpToOverDown, "press"), tracing(bt::OverDownToOverUp, "release"),
                                tracing(bt::OverDownToOutDown, "dragOut"), tracing(bt::OutDownToOverDown, "dragOver"),
                                tracing(bt::OutDownToIdle, "releaseOutside"), tracing(0, "enter key", 13),
                                tracing(0, "key a", 'a')}));
    Place place = Place::object(1, 10, Matrix::translate(400, 400));
    place.name = "btn";
    movie.place2(place);
    movie.tag(code::DoAction, block("stop\n" + script));
    movie.showFrame();
    return movie.finish();
}

struct Input {
    enum Kind { Move, Down, Up, Key } kind;
    int x = 0, y = 0;  // or the key code and character
};

TEST(ButtonInput, StatesAreDrawnAndConditionActionsRunAsThePointerGoes) {
    struct Case {
        Input input;
        std::uint32_t shown;  // at (40, 40), without a step
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{Input::Move, 5, 5}, RED, {}},
        {{Input::Move, 40, 40}, GREEN, {"rollOver"}},
        {{Input::Down, 40, 40}, BLUE, {"press"}},
        {{Input::Up, 40, 40}, GREEN, {"release"}},
        {{Input::Down, 40, 40}, BLUE, {"press"}},
        {{Input::Move, 80, 80}, RED, {"dragOut"}},
        {{Input::Move, 41, 41}, BLUE, {"dragOver"}},
        {{Input::Move, 80, 80}, RED, {"dragOut"}},
        {{Input::Up, 80, 80}, RED, {"releaseOutside"}},
        {{Input::Move, 59, 21}, GREEN, {"rollOver"}},
        {{Input::Move, 61, 21}, RED, {"rollOut"}},
        // Pressed outside and dragged in, a button that is no menu stays up; released, it is over.
        {{Input::Down, 90, 90}, RED, {}},
        {{Input::Move, 40, 40}, RED, {}},
        {{Input::Up, 40, 40}, GREEN, {"rollOver"}},
        // Key conditions run wherever the pointer is; other keys run none.
        {{Input::Key, KEY_ENTER, 13}, GREEN, {"enter key"}},
        {{Input::Key, 65, 'a'}, GREEN, {"key a"}},
        {{Input::Key, 66, 'b'}, GREEN, {}},
    };
    Player player(buttonMovie());
    player.step();
    ASSERT_EQ(player.host.pixel(40, 40), RED);
    for (const Case& c : cases) {
        player.lines.clear();
        const Input& in = c.input;
        std::uint16_t status = 0;
        switch (in.kind) {
        case Input::Move: status = player.host.mouseMove(in.x, in.y); break;
        case Input::Down: status = player.host.mouseButton(in.x, in.y, true); break;
        case Input::Up: status = player.host.mouseButton(in.x, in.y, false); break;
        case Input::Key:
            status = player.host.key(in.x, in.y, true);
            player.host.key(in.x, in.y, false);
            break;
        }
        const std::string what = std::to_string(in.kind) + " " + std::to_string(in.x) + "," + std::to_string(in.y);
        EXPECT_EQ(player.host.pixel(40, 40), c.shown) << what;
        EXPECT_EQ(player.lines, c.lines) << what;
        // Redrawn exactly when something happened (here every change traces).
        EXPECT_EQ(status, c.lines.empty() ? 0 : 1) << what;
    }
}

// A button an outside compiler wrote: up green, over yellow, down red, at (100, 80) px, 80 x 40.
TEST(ButtonInput, ACompiledButtonShowsItsStatesUnderThePointer) {
    std::ifstream in(std::string(BUTTON_MOVIE_DIR) + "/up-state.swf", std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    player_test::StubHost host(200, 150);
    ASSERT_TRUE(host.load(file));
    host.step();
    constexpr std::uint32_t UP = 0xFF00C000u, OVER = 0xFFFFFF00u, DOWN = 0xFFFF0000u;
    EXPECT_EQ(host.pixel(140, 100), UP);
    EXPECT_EQ(host.mouseMove(140, 100), 1);
    EXPECT_EQ(host.pixel(140, 100), OVER);
    EXPECT_EQ(host.mouseButton(140, 100, true), 1);
    EXPECT_EQ(host.pixel(140, 100), DOWN);
    EXPECT_EQ(host.mouseMove(20, 20), 1);  // pressed outside: the up state
    EXPECT_EQ(host.pixel(140, 100), UP);
    EXPECT_EQ(host.mouseButton(20, 20, false), 1);
    EXPECT_EQ(host.pixel(140, 100), UP);
    EXPECT_EQ(host.countPixels(OVER) + host.countPixels(DOWN), 0);
}

TEST(ButtonInput, ANamedButtonsObjectHandlersRunAfterItsConditionActions) {
    const std::string btn = var("btn");
    Player player(buttonMovie(traceJoined({btn + "typeof\n", member(btn, "_name"), member(btn, "_target"),
                                           call(btn, "getDepth"), member(btn, "_x"), member(btn, "enabled")}) +
                              handler(btn, "onPress", traceJoined({text("onPress"), member(var("this"), "_name")})) +
                              handler(btn, "onRelease", say("onRelease"))));
    player.step();
    EXPECT_EQ(player.lines, (Lines{"object btn /btn -16383 20 true"}));
    player.lines.clear();
    player.host.mouseMove(40, 40);
    player.host.mouseButton(40, 40, true);
    player.host.mouseButton(40, 40, false);
    EXPECT_EQ(player.lines, (Lines{"rollOver", "press", "onPress btn", "release", "onRelease"}));

    // enabled false: no hit, no state change, nothing runs.
    player.host.mouseMove(5, 5);
    player.lines.clear();
    runScript(player, setMember(btn, "enabled", flag(false)));
    EXPECT_EQ(player.host.mouseMove(40, 40), 0);
    EXPECT_EQ(player.host.mouseButton(40, 40, true), 0);
    EXPECT_TRUE(player.lines.empty());
    EXPECT_EQ(player.host.pixel(40, 40), RED);

    // Moved by a script, it is hit where it is now.
    player.host.mouseButton(40, 40, false);
    runScript(player, setMember(btn, "enabled", flag(true)) + setMember(btn, "_x", number(50)));
    player.host.mouseMove(30, 30);
    EXPECT_TRUE(player.lines.empty());
    player.host.mouseMove(70, 30);
    EXPECT_EQ(player.lines, (Lines{"rollOver"}));
}

// Writes to a named button's display properties: what it reads back and where it draws.
TEST(ButtonObject, DisplayPropertyWritesReadBackAndMoveWhatItDraws) {
    struct Case {
        std::string writes;  // name value pairs, in order
        std::string reads;   // _xscale _yscale _rotation _alpha _width _height
        std::vector<std::pair<int, int>> red, white;
    };
    const Case cases[] = {
        {"", "100 100 0 100 40 40", {{21, 21}, {58, 58}}, {{61, 30}, {30, 61}}},
        {"_xscale 50", "50 100 0 100 20 40", {{38, 58}}, {{41, 30}}},
        {"_width 20", "50 100 0 100 20 40", {{38, 58}}, {{41, 30}}},
        {"_height 80", "100 200 0 100 40 80", {{30, 98}}, {{61, 30}}},
        // Mirrored, it lies left of its origin.
        {"_xscale -100", "-100 100 0 100 40 40", {{1, 30}}, {{30, 30}}},
        // Brought into -180 ... 180; a quarter turn puts the square left of the origin.
        {"_rotation -270", "100 100 90 100 40 40", {{1, 58}}, {{30, 30}}},
        {"_alpha 0", "100 100 0 0 40 40", {}, {{30, 30}}},
        {"_alpha 33", "100 100 0 32.8125 40 40", {}, {}},
        // With no width left, the size has nothing to scale.
        {"_width 0 _width 40", "0 100 0 100 0 40", {}, {{30, 30}}},
        {"_xscale nonsense", "100 100 0 100 40 40", {{30, 30}}, {}},
    };
    const std::string btn = var("btn");
    auto rounded = [&btn](const std::string& property) {
        // Whole hundredths, so that the rotation's rounding does not show.
        return call(var("Math"), "round", {number(100) + member(btn, property) + "multiply\n"}) + number(100) +
               "divide\n";
    };
    for (const Case& c : cases) {
        std::string writes;
        std::istringstream in(c.writes);
        for (std::string name, value; in >> name >> value;) {
            writes += setMember(btn, name, value == "nonsense" ? text(value) : number(std::stod(value)));
        }
        Player player(buttonMovie(writes + traceJoined({rounded("_xscale"), rounded("_yscale"), rounded("_rotation"),
                                                        member(btn, "_alpha"), rounded("_width"),
                                                        rounded("_height")})));
        player.step();
        EXPECT_EQ(player.lines, (Lines{c.reads})) << c.writes;
        for (auto [x, y] : c.red) EXPECT_EQ(player.host.pixel(x, y), RED) << c.writes << " at " << x << "," << y;
        for (auto [x, y] : c.white) EXPECT_EQ(player.host.pixel(x, y), WHITE) << c.writes << " at " << x << "," << y;
    }
}

// The size is that of the state shown, and the pointer is read in the button's own space.
TEST(ButtonObject, SizeFollowsTheShownStateAndThePointerIsInTheButtonsSpace) {
    MovieWriter movie(100, 100, 8);
    defineSquares(movie);
    // Up: the red square; over: the green one twice as wide; the hit area is the red square.
    const std::vector<ButtonRecord> records = {
        {0x01, 1, 1, Matrix{}, ColorTransform{}, std::nullopt, std::nullopt},
        {0x02, 2, 1, Matrix::scale(2, 1), ColorTransform{}, std::nullopt, std::nullopt},
        {0x08, 1, 2, Matrix{}, ColorTransform{}, std::nullopt, std::nullopt},
    };
    movie.tag(scene_writer::scene_tag::DefineButton2, scene_writer::button2Body(10, records, {}));
    Place place = Place::object(1, 10, Matrix::scale(0.5, 1, 400, 400));
    place.name = "btn";
    movie.place2(place);
    movie.tag(code::DoAction, block("stop\n"));
    movie.showFrame();
    Player player(movie.finish());
    player.step();
    const std::string btn = var("btn");
    // The main timeline's width is the button's.
    const std::string report = traceJoined({member(btn, "_width"), member(btn, "_height"), member(btn, "_xmouse"),
                                            member(btn, "_ymouse"), member(var("_root"), "_width")});
    runScript(player, report);
    player.host.mouseMove(30, 50);
    runScript(player, report);
    // Half as wide on the stage: 10 px right of it is 20 px in its own space.
    EXPECT_EQ(player.lines, (Lines{"20 40 -40 -20 20", "40 40 20 30 40"}));
    EXPECT_EQ(player.host.pixel(55, 30), GREEN);

    // Sized while over, the write scales from what the over state shows.
    player.lines.clear();
    runScript(player, setMember(btn, "_width", number(20)) + report);
    EXPECT_EQ(player.lines, (Lines{"20 40 40 30 20"}));
    player.step();
    EXPECT_EQ(player.host.pixel(38, 30), GREEN);
    EXPECT_EQ(player.host.pixel(41, 30), WHITE);
}

// The global properties and the movie's URL are those of the clip that holds the button.
TEST(ButtonObject, GlobalPropertiesAreReadAndWrittenThroughTheParent) {
    const std::string btn = var("btn"), root = var("_root");
    Player player(buttonMovie(setMember(btn, "_quality", text("low")) + setMember(btn, "_soundbuftime", number(9)) +
                              traceJoined({member(btn, "_quality"), member(root, "_quality"),
                                           member(root, "_soundbuftime"), member(btn, "_url")})));
    player.step();
    EXPECT_EQ(player.lines, (Lines{"LOW LOW 9 file://test.swf"}));
}

// for..in over a clip lists its named buttons among its named children, after its variables and
// by decreasing depth; a version 5 movie has no button values to list.
TEST(ButtonObject, ForInOverTheParentListsTheButtonsName) {
    const std::string names = "push \"s\", \"\"\nsetvariable\npush \"this\"\ngetvariable\nenumerate2\nloop:\n"
                              "storeregister 0\npush null\nequals2\nif done\n"
                              "push \"s\"\npush \"s\"\ngetvariable\npush r:0\nadd2\npush \" \"\nadd2\nsetvariable\n"
                              "jump loop\ndone:\n" +
                              var("s") + "trace\n";
    const std::string kid = drop(call(self(), "createEmptyMovieClip", {text("kid"), number(5)}));
    Player v6(buttonMovie(kid + names, 6));
    v6.step();
    EXPECT_EQ(v6.lines, (Lines{"s kid btn "}));
    Player v5(buttonMovie(names, 5));
    v5.step();
    EXPECT_EQ(v5.lines, (Lines{"s "}));
}

TEST(ButtonInput, OnlyTheTopMostHitAreaCountsThroughTheClipMatrices) {
    MovieWriter movie(100, 100, 8);
    defineSquares(movie);
    movie.tag(scene_writer::scene_tag::DefineButton2, squareButton(10, {tracing(bt::IdleToOverUp, "low over")}));
    movie.tag(scene_writer::scene_tag::DefineButton2, squareButton(11, {tracing(bt::IdleToOverUp, "high over")}));
    // In a clip at (10, 10) px scaled by half: button 11 covers stage pixels 10 ... 30.
    TagList kid;
    kid.place2(Place::object(1, 11));
    kid.showFrame();
    movie.tag(code::DefineSprite, spriteBody(20, kid));
    Matrix half = Matrix::scale(0.5, 0.5);
    half.tx = 200;
    half.ty = 200;
    movie.place2(Place::object(1, 10));  // stage pixels 0 ... 40, under the clip
    movie.place2(Place::object(2, 20, half));
    movie.tag(code::DoAction, block("stop\n"));
    movie.showFrame();
    Player player(movie.finish());
    player.step();
    player.host.mouseMove(20, 20);  // both: the higher one only
    EXPECT_EQ(player.lines, (Lines{"high over"}));
    player.host.mouseMove(35, 35);  // past the scaled button: the lower one
    EXPECT_EQ(player.lines, (Lines{"high over", "low over"}));
    EXPECT_EQ(player.host.pixel(35, 35), GREEN);
    EXPECT_EQ(player.host.pixel(25, 25), RED);  // the scaled button is up again
}

TEST(ButtonInput, APressDraggedAcrossMenuButtonsMovesFromOneToTheNext) {
    MovieWriter movie(100, 100, 8);
    defineSquares(movie);
    for (std::uint16_t id : {10, 11}) {
        const std::string n = id == 10 ? "A " : "B ";
        movie.tag(scene_writer::scene_tag::DefineButton2,
                  squareButton(id,
                               {tracing(bt::OverUpToOverDown, n + "press"), tracing(bt::OverDownToIdle, n + "dragOut"),
                                tracing(bt::IdleToOverDown, n + "dragOver"), tracing(bt::OverDownToOverUp, n + "release")},
                               true));
    }
    movie.place2(Place::object(1, 10));                            // pixels 0 ... 40
    movie.place2(Place::object(2, 11, Matrix::translate(1000, 0)));  // pixels 50 ... 90
    movie.tag(code::DoAction, block("stop\n"));
    movie.showFrame();
    Player player(movie.finish());
    player.step();
    player.host.mouseMove(20, 20);
    player.host.mouseButton(20, 20, true);
    player.host.mouseMove(70, 20);
    EXPECT_EQ(player.host.pixel(70, 20), BLUE);  // B shows its down state
    EXPECT_EQ(player.host.pixel(20, 20), RED);
    player.host.mouseButton(70, 20, false);
    EXPECT_EQ(player.lines, (Lines{"A press", "A dragOut", "B dragOver", "B release"}));
}

TEST(ButtonInput, AMaskedButtonIsHitOnlyWhereItsMaskShowsIt) {
    MovieWriter movie(100, 100, 8);
    defineSquares(movie);
    movie.tag(scene_writer::scene_tag::DefineButton2, squareButton(10, {tracing(bt::IdleToOverUp, "over")}));
    Place mask = Place::object(1, 2);  // the green square masks depths 2 ... 3: stage pixels 0 ... 40
    mask.clipDepth = 3;
    movie.place2(mask);
    movie.place2(Place::object(2, 10, Matrix::translate(400, 400)));
    movie.tag(code::DoAction, block("stop\n"));
    movie.showFrame();
    Player player(movie.finish());
    player.step();
    EXPECT_EQ(player.host.mouseMove(50, 50), 0);  // on the button, outside the mask
    EXPECT_TRUE(player.lines.empty());
    EXPECT_EQ(player.host.mouseMove(30, 30), 1);
    EXPECT_EQ(player.lines, (Lines{"over"}));
}

TEST(ButtonInput, ActionsThatRemoveTheButtonEndItsEventsSafely) {
    MovieWriter movie(100, 100, 8);
    defineSquares(movie);
    movie.tag(scene_writer::scene_tag::DefineButton2,
              squareButton(10, {{bt::OverUpToOverDown, 0, movie_writer::Actions().gotoFrame(1).body()},
                                tracing(bt::OverUpToOverDown, "second press action")}));
    movie.place2(Place::object(1, 10, Matrix::translate(400, 400)));
    movie.tag(code::DoAction, block("stop\n"));
    movie.showFrame();
    movie.remove2(1);
    movie.tag(code::DoAction, block(say("frame 2") + "stop\n"));
    movie.showFrame();
    Player player(movie.finish());
    player.step();
    player.host.mouseMove(40, 40);
    EXPECT_EQ(player.host.mouseButton(40, 40, true), 1);
    EXPECT_EQ(player.lines, (Lines{"frame 2"}));  // the button went before its second action
    EXPECT_EQ(player.host.pixel(40, 40), WHITE);
    player.host.mouseButton(40, 40, false);
    player.host.mouseMove(5, 5);
    EXPECT_EQ(player.lines, (Lines{"frame 2"}));
}

// ---- clips acting as buttons ----

TEST(ClipInput, AClipWithPressHandlersActsAsAButton) {
    MovieWriter movie(100, 100, 8);
    defineSquares(movie);
    TagList square;
    square.place2(Place::object(1, 1));
    square.showFrame();
    movie.tag(code::DefineSprite, spriteBody(20, square));
    // Clip actions run before the handler functions of the same event.
    movie.tag(code::PlaceObject2, movie_writer::placeWithClipActions(
                                      1, 20, "kid",
                                      {{ce::Press, 0, block(say("on press"))},
                                       {ce::ReleaseOutside, 0, block(say("on releaseOutside"))}}));
    const std::string kid = var("kid");
    movie.tag(code::DoAction,
              block("stop\n" + handler(kid, "onPress", say("onPress")) + handler(kid, "onRelease", say("onRelease")) +
                    handler(kid, "onReleaseOutside", say("onReleaseOutside")) +
                    handler(kid, "onRollOver", traceJoined({text("onRollOver"), member(var("this"), "_name")})) +
                    handler(kid, "onRollOut", say("onRollOut"))));
    movie.showFrame();
    Player player(movie.finish());
    player.step();
    player.host.mouseMove(60, 60);  // outside the 40 px square
    EXPECT_TRUE(player.lines.empty());
    player.host.mouseMove(10, 10);
    player.host.mouseButton(10, 10, true);
    player.host.mouseButton(10, 10, false);
    player.host.mouseButton(10, 10, true);
    player.host.mouseMove(60, 60);
    player.host.mouseButton(60, 60, false);
    EXPECT_EQ(player.lines, (Lines{"onRollOver kid", "on press", "onPress", "onRelease", "on press", "onPress",
                                   "on releaseOutside", "onReleaseOutside"}));

    // enabled false turns it off.
    player.lines.clear();
    runScript(player, setMember(kid, "enabled", flag(false)));
    player.host.mouseMove(10, 10);
    player.host.mouseButton(10, 10, true);
    EXPECT_TRUE(player.lines.empty());
}

TEST(ClipInput, ADraggedClipFollowsThePointerWithinItsBounds) {
    MovieWriter movie(100, 100, 8);
    defineSquares(movie);
    TagList square;
    square.place2(Place::object(1, 1));
    square.showFrame();
    movie.tag(code::DefineSprite, spriteBody(20, square));
    TagList blue;
    blue.place2(Place::object(1, 3));
    blue.showFrame();
    movie.tag(code::DefineSprite, spriteBody(21, blue));
    Place goal = Place::object(1, 21, Matrix::translate(1200, 1200));
    goal.name = "goal";
    movie.place2(goal);
    Place kid = Place::object(2, 20, Matrix::translate(200, 200));
    kid.name = "kid";
    movie.place2(kid);
    const std::string k = var("kid");
    movie.tag(code::DoAction, block("stop\n" + handler(k, "onPress", drop(call(var("this"), "startDrag"))) +
                                    handler(k, "onRelease", drop(call(var("this"), "stopDrag")))));
    movie.showFrame();
    Player player(movie.finish());
    player.step();
    auto position = [&] {
        const player::DisplayObject* placed = player.object("kid");
        return placed ? std::pair{placed->matrix.tx / 20, placed->matrix.ty / 20} : std::pair{-1.0f, -1.0f};
    };
    player.host.mouseMove(15, 15);
    player.host.mouseButton(15, 15, true);
    EXPECT_EQ(player.host.mouseMove(35, 45), 1);  // dragged by where it was taken
    EXPECT_EQ(position(), (std::pair{30.0f, 40.0f}));
    EXPECT_EQ(player.host.pixel(31, 41), RED);
    EXPECT_EQ(player.host.pixel(29, 39), WHITE);
    player.host.mouseButton(35, 45, false);
    player.host.mouseMove(60, 60);  // dropped: it stays
    EXPECT_EQ(position(), (std::pair{30.0f, 40.0f}));

    // Locked to the pointer and kept within (0, 0) ... (50, 50).
    runScript(player, drop(call(k, "startDrag", {flag(true), number(0), number(0), number(50), number(50)})));
    EXPECT_EQ(position(), (std::pair{50.0f, 50.0f}));
    player.host.mouseMove(20, 90);
    EXPECT_EQ(position(), (std::pair{20.0f, 50.0f}));
    player.step();  // the timeline does not put it back
    EXPECT_EQ(position(), (std::pair{20.0f, 50.0f}));

    // What it is over while dragged, and what it was dropped on after.
    const std::string dropTarget = traceJoined({text("["), member(k, "_droptarget"), text("]")});
    player.lines.clear();
    runScript(player, drop(call(k, "startDrag", {flag(true)})) + dropTarget);
    player.host.mouseMove(70, 70);
    runScript(player, dropTarget + drop(call(k, "stopDrag")) + dropTarget);
    player.host.mouseMove(10, 10);
    runScript(player, dropTarget);
    EXPECT_EQ(player.lines, (Lines{"[  ]", "[ /goal ]", "[ /goal ]", "[ /goal ]"}));
}

// ---- the pointer in clip coordinates, mouse events and listeners ----

TEST(MouseInput, PointerFollowsInClipCoordinatesUnderAFittedStage) {
    // A 100 x 100 stage in a 200 x 300 buffer: scaled by 2 and centred, 50 px from the top.
    MovieWriter movie(100, 100, 8);
    TagList empty;
    empty.showFrame();
    movie.tag(code::DefineSprite, spriteBody(20, empty));
    Matrix m = Matrix::scale(2, 2);
    m.tx = 200;  // (10, 20) px
    m.ty = 400;
    Place kid = Place::object(1, 20, m);
    kid.name = "kid";
    movie.place2(kid);
    movie.tag(code::DoAction,
              block("stop\n" + handler(var("kid"), "onMouseMove",
                                       traceJoined({member(var("_root"), "_xmouse"), member(var("_root"), "_ymouse"),
                                                    member(var("this"), "_xmouse"), member(var("this"), "_ymouse")}))));
    movie.showFrame();
    Player player(movie.finish(), 200, 300);
    player.step();
    player.host.mouseMove(100, 150);  // stage (50, 50)
    player.host.mouseMove(20, 50);    // stage (10, 0)
    EXPECT_EQ(player.lines, (Lines{"50 50 20 15", "10 0 0 -10"}));
}

TEST(MouseInput, ClipEventsThenListenersHearDownMoveUpAndTheWheel) {
    MovieWriter movie(100, 100, 8);
    TagList empty;
    empty.showFrame();
    movie.tag(code::DefineSprite, spriteBody(20, empty));
    movie.tag(code::PlaceObject2, movie_writer::placeWithClipActions(1, 20, "kid",
                                                                     {{ce::MouseDown, 0, block(say("kid mouseDown"))},
                                                                      {ce::MouseUp, 0, block(say("kid mouseUp"))}}));
    const std::string l = var("l");
    movie.tag(code::DoAction,
              block("stop\n" + setVar("l", construct("Object")) + handler(l, "onMouseDown", say("l down")) +
                    handler(l, "onMouseMove", say("l move")) + handler(l, "onMouseUp", say("l up")) +
                    l + text("onMouseWheel") + "definefunction \"\" d {\n" +
                    traceJoined({text("l wheel"), var("d")}) + "}\nsetmember\n" +
                    drop(call(var("Mouse"), "addListener", {l})) + setVar("gone", construct("Object")) +
                    handler(var("gone"), "onMouseDown", say("gone down")) +
                    drop(call(var("Mouse"), "addListener", {var("gone")})) +
                    drop(call(var("Mouse"), "removeListener", {var("gone")}))));
    movie.showFrame();
    Player player(movie.finish());
    player.step();
    player.host.mouseButton(30, 30, true);
    player.host.mouseMove(30, 30);  // not moved: no move event
    player.host.mouseMove(31, 30);
    player.host.mouseButton(31, 30, false);
    EXPECT_EQ(player.host.mouseWheel(-3), 1);
    EXPECT_EQ(player.lines, (Lines{"kid mouseDown", "l down", "l move", "l move", "kid mouseUp", "l up", "l wheel -3"}));
}

// ---- keys ----

TEST(KeyInput, KeyReportsTheKeyAndItsListenersAndClipEventsRun) {
    MovieWriter movie(100, 100, 8);
    TagList empty;
    empty.showFrame();
    movie.tag(code::DefineSprite, spriteBody(20, empty));
    movie.tag(code::PlaceObject2,
              movie_writer::placeWithClipActions(1, 20, "kid",
                                                 {{ce::KeyDown, 0, block(say("kid keyDown"))},
                                                  {ce::KeyUp, 0, block(say("kid keyUp"))},
                                                  {ce::KeyPress, 2, block(say("kid right"))}}));
    const std::string key = var("Key");
    const std::string l = var("l");
    const std::string report = traceJoined({call(key, "getCode"), call(key, "getAscii"),
                                            call(key, "isDown", {number(65)}), call(key, "isDown", {number(16)})});
    // The clip listens too: it hears its onKeyDown once, as a listener.
    movie.tag(code::DoAction,
              block("stop\n" + setVar("l", construct("Object")) + handler(l, "onKeyDown", say("down") + report) +
                    handler(l, "onKeyUp", say("up") + report) + drop(call(key, "addListener", {l})) +
                    handler(var("kid"), "onKeyDown", say("kid onKeyDown")) +
                    drop(call(key, "addListener", {var("kid")}))));
    movie.showFrame();
    Player player(movie.finish());
    player.step();
    player.host.key(16, 0, true);    // Shift
    player.host.key(65, 'A', true);  // A with Shift held
    player.host.key(65, 'A', false);
    player.host.key(KEY_RIGHT, 0, true);
    EXPECT_EQ(player.lines, (Lines{"kid keyDown", "down", "16 0 false true", "kid onKeyDown",  //
                                   "kid keyDown", "down", "65 65 true true", "kid onKeyDown",  //
                                   "kid keyUp", "up", "65 65 false true",                      //
                                   "kid keyDown", "down", "39 0 false true", "kid onKeyDown", "kid right"}));
}

// ---- input text fields ----

// A field named "f" at (10, 10) px, 80 x 20 px, bound to `v`, starting with "ab"; each step traces
// `v` (from version 6 by onEnterFrame; before, the movie stays on a second frame that traces it).
// Before version 6 the tag's strings go through the stub host's code page, which brackets them:
// the variable is "[v]" and the text "[ab]".
Bytes fieldMovie(bool readOnly, bool multiline = false, std::uint8_t version = 8) {
    MovieWriter movie(100, 100, version);
    movie_writer::EditText field;
    field.bounds = {0, 1600, 0, 400};
    field.readOnly = readOnly;
    field.multiline = multiline;
    field.variable = "v";
    field.text = "ab";
    movie.tag(code::DefineEditText, movie_writer::editTextBody(5, field));
    Place place = Place::object(1, 5, Matrix::translate(200, 200));
    place.name = "f";
    movie.place2(place);
    const std::string traceV = traceJoined({text("v ="), var(version >= 6 ? "v" : "[v]")});
    if (version >= 6) {
        movie.tag(code::DoAction, block("stop\n" + handler(var("this"), "onEnterFrame", traceV)));
    } else {
        movie.showFrame();
        movie.tag(code::DoAction, block(traceV + "stop\n"));
    }
    movie.showFrame();
    return movie.finish();
}

std::string shown(player::TextField* field) {
    if (!field) return "(no field)";
    std::string out;
    for (char16_t c : field->text()) out += c == u'\r' ? '|' : static_cast<char>(c);
    return out;
}

TEST(FieldInput, TypingEditsTheFocusedInputFieldAndItsVariable) {
    struct Key {
        int code;
        char16_t character;
    };
    struct Case {
        const char* name;
        bool multiline;
        std::vector<Key> keys;
        std::string text;
    };
    const Case cases[] = {
        {"typed at the caret, which a click puts at the end", false, {{67, 'c'}, {68, 'D'}}, "abcD"},
        {"left, backspace", false, {{KEY_LEFT, 0}, {KEY_BACKSPACE, 8}}, "b"},
        {"home, delete, end, type", false, {{KEY_HOME, 0}, {KEY_DELETE, 0}, {KEY_END, 0}, {88, 'x'}}, "bx"},
        {"left and right stop at the ends", false,
         {{KEY_LEFT, 0}, {KEY_LEFT, 0}, {KEY_LEFT, 0}, {KEY_RIGHT, 0}, {49, '1'}}, "a1b"},
        {"backspace at the start, delete at the end", false, {{KEY_HOME, 0}, {KEY_BACKSPACE, 8}, {KEY_END, 0},
                                                              {KEY_DELETE, 0}}, "ab"},
        {"enter in a single line field, a control character", false, {{KEY_ENTER, 13}, {9, 9}}, "ab"},
        {"enter breaks a multiline field's line", true, {{KEY_ENTER, 13}, {67, 'c'}}, "ab|c"},
    };
    for (const Case& c : cases) {
        Player player(fieldMovie(false, c.multiline));
        player.step();
        player.lines.clear();
        player.host.mouseButton(50, 15, true);  // on the field: it takes the focus
        player.host.mouseButton(50, 15, false);
        for (const Key& k : c.keys) {
            player.host.key(k.code, k.character, true);
            player.host.key(k.code, k.character, false);
        }
        EXPECT_EQ(shown(player.field("f")), c.text) << c.name;
        player.step();
        std::string expected = c.text;
        for (char& ch : expected) ch = ch == '|' ? '\r' : ch;
        EXPECT_EQ(player.lines, (Lines{"v = " + expected})) << c.name;
    }
}

// The stub host's font is 6 px a character: the caret after n characters is at x = 10 + 2 + 6n.
TEST(FieldInput, TheFocusedFieldShowsItsCaretBeforeTheCharacterItStandsAt) {
    Player player(fieldMovie(false));
    player.step();
    // The columns of the field's first line that show anything but the white background.
    auto marked = [&] {
        std::vector<int> columns;
        for (int x = 10; x < 90; ++x) {
            if (player.host.pixel(x, 18) != WHITE) columns.push_back(x);
        }
        return columns;
    };
    EXPECT_EQ(marked(), std::vector<int>{});
    player.host.mouseButton(50, 15, true);  // the caret at the end, after "ab"
    player.host.mouseButton(50, 15, false);
    EXPECT_EQ(marked(), (std::vector<int>{23, 24}));
    player.host.key(KEY_HOME, 0, true);
    EXPECT_EQ(marked(), (std::vector<int>{11, 12}));
    player.host.key(KEY_END, 0, true);
    player.host.key(67, 'c', true);
    EXPECT_EQ(marked(), (std::vector<int>{29, 30}));
    player.host.mouseButton(95, 95, true);  // the focus goes, and the caret with it
    EXPECT_EQ(marked(), std::vector<int>{});
}

// The field is one line high (the stub host's lines are 13 px): the caret's line is scrolled to.
TEST(FieldInput, AMultilineFieldScrollsToTheCaretsLine) {
    Player player(fieldMovie(false, true));
    player.step();
    player.host.mouseButton(50, 15, true);
    player.host.mouseButton(50, 15, false);
    player::TextField* field = player.field("f");
    ASSERT_NE(field, nullptr);
    player.host.key(KEY_ENTER, 13, true);
    player.host.key(67, 'c', true);
    EXPECT_EQ(field->scroll, 2);
    player.host.key(KEY_LEFT, 0, true);
    EXPECT_EQ(field->scroll, 2);  // at the start of the second line
    player.host.key(KEY_LEFT, 0, true);
    EXPECT_EQ(field->scroll, 1);
}

TEST(FieldInput, AVersion5FieldTakesTypingIntoItsVariable) {
    Player player(fieldMovie(false, false, 5));
    player.step();
    player.host.mouseButton(50, 15, true);
    player.host.key(88, 'x', true);
    player.step();
    EXPECT_EQ(shown(player.field("f")), "[ab]x");
    EXPECT_EQ(player.lines, (Lines{"v = [ab]x"}));
}

TEST(FieldInput, FocusComesFromAClickOrSetFocusAndReadOnlyFieldsIgnoreTyping) {
    {
        Player player(fieldMovie(false));
        player.step();
        const std::string f = var("f");
        const std::string l = var("l");
        runScript(player, f + text("onSetFocus") + "definefunction \"\" old {\n" +
                              traceJoined({text("f set"), var("old")}) + "}\nsetmember\n" + f + text("onKillFocus") +
                              "definefunction \"\" next {\n" + traceJoined({text("f kill"), var("next")}) +
                              "}\nsetmember\n" + setVar("l", construct("Object")) + l + text("onSetFocus") +
                              "definefunction \"\" old next {\n" +
                              traceJoined({text("selection"), member(var("old"), "_name"), member(var("next"), "_name")}) +
                              "}\nsetmember\n" + drop(call(var("Selection"), "addListener", {l})) +
                              handler(f, "onChanged", traceJoined({text("changed"), member(var("this"), "text")})));
        player.lines.clear();
        player.host.key(67, 'c', true);  // nothing has focus
        player.host.mouseButton(50, 15, true);
        player.host.mouseButton(50, 15, false);
        player.host.mouseButton(51, 15, true);  // focused already: no events
        player.host.mouseButton(51, 15, false);
        player.host.key(67, 'c', true);
        player.host.mouseButton(95, 95, true);  // elsewhere: the focus goes
        player.host.mouseButton(95, 95, false);
        player.host.key(68, 'd', true);
        EXPECT_EQ(shown(player.field("f")), "abc");
        EXPECT_EQ(player.lines, (Lines{"f set null", "selection undefined f", "changed abc", "f kill null",
                                       "selection f undefined"}));
    }
    {
        Player player(fieldMovie(true));
        player.step();
        player.host.mouseButton(50, 15, true);
        player.host.mouseButton(50, 15, false);
        EXPECT_EQ(player.host.key(67, 'c', true), 0);
        // Focused by a script, a read-only field still takes no typing.
        runScript(player, drop(call(var("Selection"), "setFocus", {text("f")})));
        EXPECT_EQ(player.host.key(67, 'c', true), 0);
        EXPECT_EQ(shown(player.field("f")), "ab");
    }
}

// ---- input that changes nothing ----

TEST(HostileInput, EventsBeforeAMovieFarOutsideOrOutOfRangeChangeNothing) {
    player_test::StubHost host(100, 100);
    // No movie yet.
    EXPECT_EQ(host.mouseMove(10, 10), 0);
    EXPECT_EQ(host.mouseButton(10, 10, true), 0);
    EXPECT_EQ(host.mouseWheel(1), 0);
    EXPECT_EQ(host.key(65, 'a', true), 0);

    Player player(buttonMovie());
    player.step();
    const std::vector<std::uint32_t> before = player.host.pixels;
    for (const auto& [x, y] : {std::pair{INT_MIN, INT_MIN}, std::pair{INT_MAX, INT_MAX}, std::pair{INT_MIN, INT_MAX},
                               std::pair{-1, 40}, std::pair{100, 40}}) {
        EXPECT_EQ(player.host.mouseMove(x, y), 0) << x << "," << y;
    }
    EXPECT_EQ(player.host.mouseWheel(INT_MIN), 0);
    for (int code : {-1, 256, INT_MAX, INT_MIN}) EXPECT_EQ(player.host.key(code, 'a', true), 0) << code;
    EXPECT_EQ(player.bridge().input().lastCode, 0);
    EXPECT_EQ(player.bridge().input().lastAscii, 0);
    // A character that is no UTF-16 unit types nothing and runs no character key condition.
    EXPECT_EQ(player.host.key(0, 0x110061, true), 0);
    EXPECT_EQ(player.host.key(0, -97, true), 0);
    EXPECT_EQ(player.host.pixels, before);
    EXPECT_TRUE(player.lines.empty());
}

}  // namespace
