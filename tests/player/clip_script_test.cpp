// Scripted movie clips in movies built byte by byte: the order of one step's events (init
// actions, clip events, constructors, unload, enterFrame, frame actions), registered classes for
// timeline and attached instances, _lockroot, depths of script-made and swapped clips across a loop
// back to frame 1, references to removed clips, and the CLIPACTIONS records of both flag widths.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/display/clip_actions.h"
#include "player/display/movie_runtime.h"
#include "player/format/movie_index.h"
#include "player/script/conversions.h"
#include "tests/player/movie_writer.h"
#include "tests/script/action_assembler.h"

namespace {

using namespace movie_writer;

constexpr std::uint16_t DO_INIT_ACTION = 59;
constexpr std::uint16_t EXPORT_ASSETS = 56;

// ---- writing scripts ----

// An action block from assembler source; a block that does not assemble fails the test.
Bytes block(const std::string& source) {
    // Adds the end action so that no caller has to write it. The newline in front keeps it on its
    // own line when the source does not finish with one.
    const script_test::Assembly a = script_test::assemble(source + "\nend\n");
    // EXPECT is used because ASSERT cannot return from a function that has a result. The test is
    // marked as failed and carries on with whatever bytes there are.
    EXPECT_TRUE(a.ok()) << "line " << a.line << ": " << a.error << "\n" << source;
    return a.bytes;
}

// Expressions: assembler text that pushes one value.
std::string text(const std::string& s) { return "push \"" + s + "\"\n"; }
std::string var(const std::string& name) { return "push \"" + name + "\"\ngetvariable\n"; }
// The object is an expression too, so calls nest: member(member(g, "Thing"), "prototype") reads
// g.Thing.prototype.
std::string member(const std::string& object, const std::string& name) { return object + text(name) + "getmember\n"; }
// object.method(args...), arguments given as expressions.
std::string call(const std::string& object, const std::string& method, const std::vector<std::string>& args = {}) {
    std::string out;
    // The callmethod action takes the name, the object and the argument count off the stack, and
    // then the arguments from the first on. They are therefore pushed last to first: for f("m", 1)
    // the order is 1, "m", 2, the object, the name. The result stays on the stack, so a caller
    // that does not use it must add a pop.
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + "push " + std::to_string(args.size()) + "\n" + object + text(method) + "callmethod\n";
}
std::string number(int n) { return "push " + std::to_string(n) + "\n"; }
// trace() of the parts joined by spaces.
std::string traceJoined(const std::vector<std::string>& parts) {
    // Needs at least one part. The space is added right after the first value, which turns the sum
    // into text: 4 and 3 give "4 3", not 7.
    std::string out = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) out += text(" ") + "add2\n" + parts[i] + "add2\n";
    return out + "trace\n";
}
std::string say(const std::string& line) { return text(line) + "trace\n"; }
// object.name = function () { body }
std::string method(const std::string& object, const std::string& name, const std::string& body) {
    // An empty function name makes definefunction leave the function on the stack as a value,
    // which setmember then stores. Nothing remains on the stack afterwards.
    return object + text(name) + "definefunction \"\" {\n" + body + "}\nsetmember\n";
}

// ---- writing movies ----

Bytes withId(std::uint16_t id, const Bytes& rest) {
    // An init action tag starts with the id of the sprite it belongs to, followed by the actions.
    Bytes out;
    putU16(out, id);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

struct ClipHandler {
    // A mask of player::clip_event bits, so one handler can answer several events.
    std::uint32_t events;
    std::string source;
};

// PlaceObject2 of a named sprite instance with clip actions (32-bit event flags: version 6 on).
Bytes placeWithHandlers(std::uint16_t depth, std::uint16_t id, const std::string& name,
                        const std::vector<ClipHandler>& handlers) {
    std::vector<ClipAction> actions;
    for (const ClipHandler& h : handlers) actions.push_back({h.events, 0, block(h.source)});
    return placeWithClipActions(depth, id, name, actions);
}

Bytes exportBody(std::uint16_t id, const std::string& name) {
    Bytes out;
    // The number of exported symbols in the tag, here a single one.
    putU16(out, 1);
    putU16(out, id);
    putString(out, name);
    return out;
}

Place named(std::uint16_t depth, std::uint16_t id, const std::string& name) {
    Place p = Place::object(depth, id);
    p.name = name;
    return p;
}

// The value must be an expression that pushes exactly one value, because setmember takes three
// from the stack.
std::string assign(const std::string& object, const std::string& name, const std::string& value) {
    return object + text(name) + value + "setmember\n";
}

// Plays `steps` steps of the movie and gives the traced lines; with `pixels`, the last frame too
// (the stage drawn one pixel per stage pixel).
std::vector<std::string> play(const Bytes& file, int steps, std::vector<std::uint32_t>* pixels = nullptr) {
    std::vector<std::string> lines;
    // A limit of 64 MiB. Budget, services and lines are declared before the runtime that uses them
    // and are therefore destroyed after it.
    player::MemoryBudget budget(64u << 20);
    auto movie = player::loadMovie(file, 1u << 24);
    EXPECT_NE(movie, nullptr);
    // The EXPECT above does not stop the function, so a movie that failed to load returns here,
    // with no lines and with pixels untouched.
    if (!movie) return lines;
    player::ScriptServices services;
    // Writes into the local list by reference, which works because the runtime does not outlive
    // this function. Lines arrive as UTF-16 and are converted so that tests can compare them with
    // plain literals.
    services.trace = [&lines](std::u16string_view line) { lines.push_back(script::toUtf8(line)); };
    player::MovieRuntime runtime(std::move(movie), budget, player::BudgetTicket(), services);
    for (int i = 0; i < steps; ++i) runtime.step();
    if (pixels) {
        const player::Rect stage = runtime.movie().stage;
        // The stage rectangle is in twips, 20 to a pixel.
        const int width = (stage.xMax - stage.xMin) / 20, height = (stage.yMax - stage.yMin) / 20;
        pixels->assign(static_cast<std::size_t>(width) * height, 0);
        // The last argument is the row length in bytes: four to a pixel and no padding, which
        // matches the vector sized above.
        player::raster::Canvas canvas(pixels->data(), width, height, width * 4);
        // Drawn once, after the last step, so the picture shows what that step's scripts left
        // behind.
        runtime.draw(canvas, player::DrawServices{});
    }
    return lines;
}

using Lines = std::vector<std::string>;

// ---- the order of a step ----

TEST(ClipScripts, OneStepRunsInitActionsClipEventsUnloadEnterFrameThenFrameActions) {
    MovieWriter movie(100, 100, 8);
    TagList kidTags;
    // The sprite's own frame action, traced to show that a parent's frame action runs before its
    // child's.
    kidTags.tag(code::DoAction, block(say("kid frame 1"))).showFrame();
    movie.tag(code::DefineSprite, spriteBody(10, kidTags));
    movie.tag(DO_INIT_ACTION, withId(10, block(say("init"))));
    movie.tag(code::PlaceObject2,
              placeWithHandlers(1, 10, "kid",
                                {{player::clip_event::Initialize, say("initialize")},
                                 {player::clip_event::Construct, say("construct")},
                                 {player::clip_event::Load, say("load")},
                                 {player::clip_event::EnterFrame, say("enterFrame")},
                                 {player::clip_event::Unload, say("unload")}}));
    // The handler is installed by a frame action, which runs after the enterFrame phase of step 1.
    // That is why "root onEnterFrame" first appears in step 2.
    movie.tag(code::DoAction, block(say("root frame 1") + method(var("this"), "onEnterFrame", say("root onEnterFrame"))));
    movie.showFrame();
    movie.remove2(1);
    // Without the stop, step 3 would go back to frame 1 and place the clip again. Stopped, it
    // shows that enterFrame goes on while frame actions do not repeat.
    movie.tag(code::DoAction, block(say("root frame 2") + "stop\n"));
    movie.showFrame();

    EXPECT_EQ(play(movie.finish(), 3), (Lines{
                                           // step 1: the init action before the instance's events,
                                           // its enterFrame before the frames' actions, parent first
                                           "init", "initialize", "construct", "load", "enterFrame",
                                           "root frame 1", "kid frame 1",
                                           // step 2: the removed clip unloads before enterFrame
                                           "unload", "root onEnterFrame", "root frame 2",
                                           // step 3: stopped, still entering frames
                                           "root onEnterFrame",
                                       }));
}

// A clip reference is found again by its path. Once m is removed, ref still has the type movieclip
// but leads nowhere, and after a new m is made it reads that clip's k and _name. It still does not
// compare equal to the new clip. The onUnload handler waits for the running block, so "unloaded"
// is traced last, after the second clip has been made and read.
TEST(ClipScripts, ScriptRemovalUnloadsAfterTheBlockAndTheReferenceFindsTheNextClipOfThatPath) {
    MovieWriter movie(100, 100, 8);
    // Assembler text, not a stored value: each use looks the name m up again. The script variable
    // ref, by contrast, keeps the clip that m meant when it was set.
    const std::string m = var("m");
    movie.tag(code::DoAction,
              block("stop\n" + call(var("this"), "createEmptyMovieClip", {text("m"), number(1)}) + "pop\n" +
                    method(m, "onUnload", say("unloaded")) + text("ref") + m + "setvariable\n" +
                    call(m, "removeMovieClip") + "pop\n" +
                    // Removed: the reference reads nothing, converts to "" and to false.
                    traceJoined({var("ref") + "typeof\n", member(var("ref"), "_name"), text("[") + var("ref") +
                                     "tostring\nadd2\n" + text("]") + "add2\n", var("ref") + "not\n"}) +
                    say("block ends") +
                    // A new clip at the same path: the old reference reaches it.
                    call(var("this"), "createEmptyMovieClip", {text("m"), number(2)}) + "pop\n" + m + text("k") +
                    number(7) + "setmember\n" +
                    traceJoined({member(var("ref"), "k"), member(var("ref"), "_name"), var("ref") + m + "equals2\n",
                                 call(var("ref"), "getDepth")})));
    movie.showFrame();
    EXPECT_EQ(play(movie.finish(), 1), (Lines{"movieclip undefined [] true", "block ends", "7 m false 2", "unloaded"}));
}

// ---- registered classes ----

TEST(ClipScripts, RegisteredClassRunsForTimelineAndAttachedInstancesBetweenConstructAndLoad) {
    MovieWriter movie(100, 100, 8);
    TagList thing;
    thing.tag(code::DoAction, block(traceJoined({text("first frame"), member(var("this"), "_name")}))).showFrame();
    movie.tag(code::DefineSprite, spriteBody(10, thing));
    // The name that ties the parts together: registerClass binds the class to it, and attachMovie
    // finds the sprite through it.
    movie.tag(EXPORT_ASSETS, exportBody(10, "Thing"));
    // The class is defined and registered by the symbol's init action, before the frame's instances.
    const std::string g = var("_global");
    // Tracing v shows what the constructor can already see: undefined for the clip placed by the
    // timeline, 5 for the attached one, whose init object is copied first.
    const std::string ctor = traceJoined({text("ctor"), member(var("this"), "_name"), member(var("this"), "v")});
    // Builds the class by hand: store the constructor as _global.Thing, set its prototype to new
    // MovieClip() with 0 arguments, add onLoad to that prototype, then register it. The prototype
    // has to be replaced before onLoad is added, or the handler would be left on the discarded
    // object.
    movie.tag(DO_INIT_ACTION,
              withId(10, block(g + text("Thing") + "definefunction \"\" {\n" + ctor + "}\nsetmember\n" +
                               member(g, "Thing") + text("prototype") + number(0) + text("MovieClip") +
                               "newobject\nsetmember\n" +
                               method(member(member(g, "Thing"), "prototype"), "onLoad",
                                      traceJoined({text("onLoad"), member(var("this"), "_name")})) +
                               call(var("Object"), "registerClass", {text("Thing"), member(g, "Thing")}) + "pop\n")));
    // Clip events and class code alternate for this instance: the construct event, the
    // constructor, the load event, then onLoad.
    movie.tag(code::PlaceObject2, placeWithHandlers(1, 10, "p",
                                                    {{player::clip_event::Construct, say("construct")},
                                                     {player::clip_event::Load, say("load")}}));
    // attachMovie copies the init object before the constructor runs, and returns the instance.
    movie.tag(code::DoAction,
              block("stop\n" + traceJoined({var("p") + var("Thing") + "instanceof\n"}) + text("q") +
                    call(var("this"), "attachMovie", {text("Thing"), text("q"), number(3), text("v") + number(5) +
                                                          "push 1\ninitobject\n"}) +
                    "setvariable\n" + traceJoined({member(var("q"), "_name"), call(var("q"), "getDepth"),
                                                   var("q") + var("Thing") + "instanceof\n"}) +
                    traceJoined({call(var("this"), "attachMovie", {text("NoSuchSymbol"), text("r"), number(4)}) +
                                 "typeof\n"})));
    movie.showFrame();
    // The constructor and onLoad of q run inside the attachMovie call, so both lines come before
    // "q 3 true". Only its first frame waits for the block to end, and it then goes ahead of p's,
    // which was queued earlier. The unknown symbol gives undefined and runs no constructor.
    EXPECT_EQ(play(movie.finish(), 1),
              (Lines{"construct", "ctor p undefined", "load", "onLoad p", "true", "ctor q 5", "onLoad q", "q 3 true",
                     // what the attaching block queued runs right after it
                     "undefined", "first frame q", "first frame p"}));
}

// ---- properties and methods ----

// A 20 x 10 px red box inside sprite 40, placed as "box" at (10, 20).
MovieWriter boxMovie(int widthPx, int heightPx) {
    MovieWriter movie(widthPx, heightPx, 8);
    movie.background(0xFFFFFF);
    // 400 x 200 twips, which is 20 x 10 px.
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 400, 0, 200}, 0xFFFF0000u));
    TagList box;
    box.place2(Place::object(1, 1)).showFrame();
    movie.tag(code::DefineSprite, spriteBody(40, box));
    Place placed = Place::object(1, 40, Matrix::translate(200, 400));
    placed.name = "box";
    movie.place2(placed);
    // Returned before showFrame, so the caller can still add its script to the frame that places
    // the box.
    return movie;
}

TEST(ClipScripts, PropertiesAndMethodsReadBackAsTheirRulesSay) {
    // Properties are kept in the file format's units, so what is read can differ from what was
    // set. An _x of 10.03 px is 200.6 twips, cut to 200, and reads as 10. An _alpha of 33 is 84.48
    // in 256ths, cut to 84, and reads as 32.8125.
    MovieWriter movie = boxMovie(100, 100);
    const std::string box = var("box");
    const std::string empty = var("e1");
    // Setting _width to 40 on a 20 px box doubles _xscale to 200 and leaves the height alone. An
    // empty clip has no extent, and its xMin reads 6710886.35, which is 134217727 twips divided by
    // 20; it hits nothing. Depths 3 and 4 trade places, giving "4 3".
    movie.tag(code::DoAction,
              block("stop\n" +
                    // position as whole twips, alpha as an 8.8 multiplier, size through the scale
                    assign(box, "_x", "push 10.03\n") + traceJoined({member(box, "_x")}) +
                    assign(box, "_alpha", number(33)) + traceJoined({member(box, "_alpha")}) +
                    traceJoined({member(box, "_width"), member(box, "_height")}) + assign(box, "_width", number(40)) +
                    traceJoined({member(box, "_xscale"), member(box, "_width")}) +
                    // the box now covers x 10 ... 50, y 20 ... 30 on the stage
                    traceJoined({call(box, "hitTest", {number(30), number(25), "push true\n"}),
                                 call(box, "hitTest", {number(60), number(25), "push true\n"}),
                                 call(box, "hitTest", {number(5), number(25)}),
                                 call(box, "hitTest", {number(49), number(29)})}) +
                    call(var("this"), "createEmptyMovieClip", {text("e1"), number(3)}) + "pop\n" +
                    call(var("this"), "createEmptyMovieClip", {text("e2"), number(4)}) + "pop\n" +
                    traceJoined({member(call(empty, "getBounds"), "xMin"), call(empty, "hitTest", {box})}) +
                    call(empty, "swapDepths", {var("e2")}) + "pop\n" +
                    traceJoined({call(empty, "getDepth"), call(var("e2"), "getDepth")}) +
                    // a timeline depth is not removed by script; a depth past the range makes nothing
                    call(box, "removeMovieClip") + "pop\n" +
                    traceJoined({member(box, "_name"),
                                 call(var("this"), "createEmptyMovieClip", {text("far"), number(1048576)}) + "typeof\n",
                                 call(box, "getSWFVersion")}) +
                    traceJoined({call(box, "getBytesTotal")})));
    movie.showFrame();
    // Kept in a variable because getBytesTotal must report exactly this size.
    const Bytes file = movie.finish();
    EXPECT_EQ(play(file, 1), (Lines{"10", "32.8125", "20 10", "200 40", "true false false true", "6710886.35 false",
                                    "4 3", "box undefined 8", std::to_string(file.size())}));
}

TEST(ClipScripts, HiddenAndMaskedClipsAreNotDrawn) {
    // The width of 60 is repeated in the pixel lookup below, so the two must change together.
    MovieWriter movie = boxMovie(60, 40);
    const std::string box = var("box");
    // Both duplicates start at the box's x of 10 and are moved to y 0, away from the box at y 20
    // to 30. A pixel in the top rows can therefore come only from the copy or the mask.
    movie.tag(code::DoAction,
              block("stop\n" + call(box, "duplicateMovieClip", {text("copy"), number(1)}) + "pop\n" +
                    assign(var("copy"), "_y", number(0)) +
                    call(box, "duplicateMovieClip", {text("mask"), number(2)}) + "pop\n" +
                    assign(var("mask"), "_x", number(25)) + assign(var("mask"), "_y", number(0)) +
                    // box hidden; copy (x 10 ... 30) shows only inside mask (x 25 ... 45), which is not drawn
                    assign(box, "_visible", "push false\n") + call(var("copy"), "setMask", {var("mask")}) + "pop\n" +
                    traceJoined({member(box, "_visible")})));
    movie.showFrame();
    std::vector<std::uint32_t> pixels;
    EXPECT_EQ(play(movie.finish(), 1, &pixels), (Lines{"false"}));
    // If the movie does not load, pixels stays empty, and the lookups below would read outside it.
    ASSERT_EQ(pixels.size(), 60u * 40u);
    // Drops the alpha byte, so only the colour is compared.
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * 60 + x] & 0xFFFFFFu; };
    EXPECT_EQ(at(20, 25), 0xFFFFFFu);  // the hidden box
    // x 27 lies in the overlap of copy and mask, 25 to 30.
    EXPECT_EQ(at(27, 5), 0xFF0000u);   // the copy inside its mask
    EXPECT_EQ(at(15, 5), 0xFFFFFFu);   // the copy outside it
    // x 40 is inside the mask but beyond the copy's right edge at 30.
    EXPECT_EQ(at(40, 5), 0xFFFFFFu);   // the mask alone
}

// The same script is played at four movie versions. It only reads each member and traces its type,
// so a method the version does not have shows as "undefined" and nothing is called.
TEST(ClipScripts, MethodsAppearFromTheirFirstVersion) {
    // play 5, createEmptyMovieClip 6, getNextHighestDepth 7, getRect 8.
    const struct {
        std::uint8_t version;
        const char* line;
    } cases[] = {
        {5, "function undefined undefined undefined"},
        {6, "function function undefined undefined"},
        {7, "function function function undefined"},
        {8, "function function function function"},
    };
    for (const auto& c : cases) {
        // The cast makes the message show a number, since an 8-bit value would be printed as a
        // character.
        SCOPED_TRACE(int{c.version});
        MovieWriter movie(100, 100, c.version);
        std::vector<std::string> parts;
        for (const char* name : {"play", "createEmptyMovieClip", "getNextHighestDepth", "getRect"}) {
            parts.push_back(member(var("this"), name) + "typeof\n");
        }
        movie.tag(code::DoAction, block("stop\n" + traceJoined(parts)));
        movie.showFrame();
        EXPECT_EQ(play(movie.finish(), 1), (Lines{c.line}));
    }
}

// ---- _root and _lockroot ----

TEST(ClipScripts, LockRootMakesAClipTheRootOfTheCodeInsideItFromVersion7) {
    // The sprite is placed twice, once with the lock and once without, so each run carries its own
    // comparison. Version 6 is tried as well because the lock is ignored there, and it is also the
    // lowest version whose flags placeWithHandlers writes.
    auto movieOf = [](std::uint8_t version) {
        MovieWriter movie(100, 100, version);
        TagList inner;
        // The main timeline has an empty name, so "root is " with nothing after it means the real
        // root, and "root is locked" means the clip itself.
        inner.tag(code::DoAction, block(traceJoined({text("root is"), member(var("_root"), "_name")}))).showFrame();
        movie.tag(code::DefineSprite, spriteBody(30, inner));
        // Set in the load event, which runs before the sprite's frame action reads _root. Set any
        // later, it would miss the only line that is traced.
        const std::string lock = var("this") + text("_lockroot") + "push true\nsetmember\n";
        movie.tag(code::PlaceObject2, placeWithHandlers(1, 30, "locked", {{player::clip_event::Load, lock}}));
        movie.place2(named(2, 30, "plain"));
        movie.tag(code::DoAction, block("stop\n"));
        movie.showFrame();
        return movie.finish();
    };
    EXPECT_EQ(play(movieOf(8), 1), (Lines{"root is locked", "root is "}));
    EXPECT_EQ(play(movieOf(6), 1), (Lines{"root is ", "root is "}));
}

// ---- depths across a loop ----

TEST(ClipScripts, ScriptClipsAndSwappedClipsKeepTheirDepthsWhenTheTimelineGoesBack) {
    MovieWriter movie(100, 100, 8);
    TagList empty;
    empty.showFrame();
    movie.tag(code::DefineSprite, spriteBody(20, empty));
    movie.place2(named(1, 20, "a")).place2(named(2, 20, "b")).place2(named(3, 20, "c"));
    // Each tag marks one particular instance. A clip that is made again under the same name has
    // none, so undefined in the trace means a new instance, not the old one.
    const std::string setup = call(var("this"), "createEmptyMovieClip", {text("s"), number(5)}) + "pop\n" +
                              var("s") + text("tag") + text("s") + "setmember\n" + var("a") + text("tag") +
                              text("a") + "setmember\n" + var("c") + text("tag") + text("c") + "setmember\n" +
                              call(var("a"), "swapDepths", {number(10)}) + "pop\n";
    // On the first visit pass is undefined, so the setup runs; on the second the jump to skip
    // leaves it out. The counter then goes up, and at 2 the timeline stops. Of the four steps
    // played, the last therefore stays on frame 1 and traces nothing.
    movie.tag(code::DoAction,
              block(var("pass") + "push undefined\nequals2\nnot\nif skip\n" + text("pass") + number(0) +
                    "setvariable\n" + setup + "skip:\n" + text("pass") + var("pass") + "increment\nsetvariable\n" +
                    traceJoined({var("pass"), member(var("s"), "tag"), call(var("s"), "getDepth"), member(var("a"), "tag"),
                                 member(call(var("this"), "getInstanceAtDepth", {number(10)}), "tag"),
                                 call(var("b"), "getDepth"), member(var("c"), "tag")}) +
                    var("pass") + number(2) + "equals2\nnot\nif go\nstop\ngo:\n"));
    movie.showFrame();
    // The tags remove depths 1 and 2: only b is still there to go; a was moved away. c stays on.
    movie.remove2(1).remove2(2);
    // The a moved to depth 10 is out of reach of the remove tag for depth 1, so it is still found
    // there while b is gone.
    movie.tag(code::DoAction,
              block(traceJoined({text("f2"), var("b") + "typeof\n",
                                 member(call(var("this"), "getInstanceAtDepth", {number(10)}), "_name")})));
    movie.showFrame();
    // The timeline's b is at depth 2 in the tags and reads as -16382 in script, which is 2 -
    // 16384. On the second pass depth 10 still holds the tagged a, although the name now finds the
    // new, untagged one.
    EXPECT_EQ(play(movie.finish(), 4), (Lines{
                                           "1 s 5 a a -16382 c",
                                           "f2 undefined a",
                                           // back at frame 1: a new "a" at depth 1 comes first by name;
                                           // c, there in both frames, is the same instance
                                           "2 s 5 undefined a -16382 c",
                                       }));
}

// ---- CLIPACTIONS records ----

TEST(ClipActions, RecordsOfBothFlagWidthsAreFoundBySizeAndACutRecordEndsTheList) {
    // The size is passed apart from the body, so a case can claim more or fewer bytes than are
    // really there.
    auto record = [](bool wide, std::uint32_t events, const Bytes& body, std::uint32_t size) {
        Bytes out;
        wide ? putU32(out, events) : putU16(out, static_cast<std::uint16_t>(events));
        putU32(out, size);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    // Writes a reserved 16-bit zero, the combined event flags, the records and, if asked for, a
    // zero flags word as terminator. The flag width has to match the version parsed: 16 bits at
    // version 5, 32 bits at version 6.
    auto list = [](bool wide, const std::vector<Bytes>& records, bool terminated) {
        Bytes out;
        putU16(out, 0);
        // The combined flags are all ones, so a parser that took them for a record's events would
        // show up at once in the comparison.
        wide ? putU32(out, 0xFFFFFFFF) : putU16(out, 0xFFFF);
        for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
        if (terminated) wide ? putU32(out, 0) : putU16(out, 0);
        return out;
    };
    const Bytes actions = {0x07, 0x00};  // stop, end
    // The key code comes before the actions and counts towards the record size: size 3, but two
    // bytes of actions.
    const Bytes keyed = {13, 0x06, 0x00};  // Enter, play, end
    struct Case {
        const char* name;
        int version;
        Bytes bytes;
        std::vector<std::pair<std::uint32_t, std::size_t>> expected;  // events, action bytes
        // Zero means that the case does not check a key.
        std::uint8_t firstKey = 0;
    };
    // In "actions past their size are not read" the size is 2 but four bytes follow. The next
    // record then starts at 06 00, which with two terminator bytes reads as flags 6; two bytes are
    // left, too few for a size, so the list ends with one record. In "a size past the tag" the
    // second record claims 50 bytes and has 2, so it is dropped and the first is kept.
    const Case cases[] = {
        {"v5 16-bit flags", 5,
         list(false, {record(false, 0x0001, actions, 2), record(false, 0x0006, actions, 2)}, true),
         {{0x0001, 2}, {0x0006, 2}}},
        {"v6 32-bit flags with a key", 6,
         list(true, {record(true, 0x00020000, keyed, 3), record(true, 0x00040000, actions, 2)}, true),
         {{0x00020000, 2}, {0x00040000, 2}}, 13},
        {"actions past their size are not read", 6,
         list(true, {record(true, 0x0002, Bytes{0x07, 0x00, 0x06, 0x00}, 2)}, true), {{0x0002, 2}}},
        {"a size past the tag ends the list", 6,
         list(true, {record(true, 0x0001, actions, 2), record(true, 0x0002, actions, 50)}, false), {{0x0001, 2}}},
        {"no terminator keeps what was read", 6, list(true, {record(true, 0x0004, actions, 2)}, false),
         {{0x0004, 2}}},
        {"empty input", 6, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto handlers = player::parseClipActions(c.bytes, c.version);
        // Must hold before the loop, which uses the parsed count to index the expected list.
        ASSERT_EQ(handlers.size(), c.expected.size());
        for (std::size_t i = 0; i < handlers.size(); ++i) {
            EXPECT_EQ(handlers[i].events, c.expected[i].first);
            EXPECT_EQ(handlers[i].actions.size(), c.expected[i].second);
        }
        if (c.firstKey) {
            EXPECT_EQ(handlers.front().keyCode, c.firstKey);
        }
    }
}

}  // namespace
