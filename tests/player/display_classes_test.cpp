// Color, Stage, System, Key, Mouse, Selection, Sound and fscommand in byte-built movies on the
// stub host.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "player/display/host_locale.h"
#include "tests/player/scripted_player.h"

namespace {

using namespace scripted;
using movie_writer::MovieWriter;
using movie_writer::Place;
namespace code = movie_writer::code;

// Runs each frame's assembler text as a movie and returns what the scripts traced. The result is a
// copy, because the player that owns the lines is destroyed on return. A test with several frames
// must pass enough steps to reach them.
Lines play(const std::vector<std::string>& frames, int steps = 1, std::uint8_t version = 8) {
    Player player(framesMovie(frames, version));
    player.step(steps);
    return player.lines;
}

// These strings are assembler text, not values. The variable is looked up when the text runs, so a
// test may mention `kid` before the clip has been created, or after it has been replaced.
const std::string kid = var("kid");
const std::string c = var("c");
const std::string makeKid = drop(call(self(), "createEmptyMovieClip", {text("kid"), number(1)}));

// The text `t` is pasted in once per field, so passing a method call runs that call eight times.
// That suits getTransform, which reads state, but an expression with side effects would repeat
// them. The order is multiplier then offset for red, green, blue and alpha.
std::string transformLine(const std::string& t) {
    std::vector<std::string> parts;
    for (const char* n : {"ra", "rb", "ga", "gb", "ba", "bb", "aa", "ab"}) parts.push_back(member(t, n));
    return traceJoined(parts);
}

// ---- Color ----

TEST(ColorScript, RgbAndTransformRoundTrip) {
    // setRGB zeroes the colour multipliers and puts the colour in the offsets: 0x123456 is 1193046
    // and splits into 18, 52 and 86, while alpha stays at 100 and 0. In the second transform 33
    // percent becomes 84/256 (33 * 2.56 = 84.48, fraction dropped), which reads back as 32.8125.
    // The offsets 18 and 52 survive because the object names neither rb nor gb.
    EXPECT_EQ(play({"stop\n" + makeKid + setVar("c", construct("Color", {kid})) +
                    drop(call(c, "setRGB", {number(0x123456)})) + traceJoined({call(c, "getRGB")}) +
                    transformLine(call(c, "getTransform")) +
                    // Percentages go through 8.8 multipliers; fields not given stay.
                    setVar("t", construct("Object")) + setMember(var("t"), "ra", number(33)) +
                    setMember(var("t"), "aa", number(-100)) + setMember(var("t"), "bb", number(-255)) +
                    drop(call(c, "setTransform", {var("t")})) + transformLine(call(c, "getTransform"))}),
              (Lines{"1193046", "0 18 0 52 0 86 100 0", "32.8125 18 0 52 0 -255 -100 0"}));
}

TEST(ColorScript, TheTargetIsAClipOrAPathFoundAtEachCall) {
    // The same Color object `c` fails before makeKid and works after it, so the path cannot have
    // been resolved once in the constructor. `d` reaches the same clip through a longer path and
    // reads the 255 that `c` set. `e` has no target at all and gives undefined.
    EXPECT_EQ(play({"stop\n" + setVar("c", construct("Color", {text("kid")})) +
                    // No clip of that name yet: nothing happens, nothing is read.
                    drop(call(c, "setRGB", {number(0xFF)})) + traceJoined({call(c, "getRGB") + "typeof\n"}) + makeKid +
                    drop(call(c, "setRGB", {number(0xFF)})) + traceJoined({call(c, "getRGB")}) +
                    setVar("d", construct("Color", {text("_root.kid")})) + traceJoined({call(var("d"), "getRGB")}) +
                    setVar("e", construct("Color")) + traceJoined({call(var("e"), "getRGB") + "typeof\n"})}),
              (Lines{"undefined", "255", "255", "undefined"}));
}

TEST(ColorScript, AScriptsColourStaysAgainstTheTimelinesMoves) {
    // A sprite placed in frame 1 and moved in frame 2 by a tag that gives it a colour transform.
    for (const bool scripted : {false, true}) {
        // Both passes build the same two-frame movie and differ in the content of frame 1's action
        // block, so a difference in the final colour comes from the script.
        MovieWriter movie(100, 100, 8);
        movie_writer::TagList sprite;
        sprite.showFrame();
        movie.tag(code::DefineSprite, movie_writer::spriteBody(10, sprite));
        Place place = Place::object(1, 10);
        place.name = "kid";
        movie.place2(place);
        // The unscripted pass still gets a block, an empty one, which keeps the tag sequence equal
        // in both passes.
        movie.tag(code::DoAction,
                  block(scripted ? drop(call(construct("Color", {kid}), "setRGB", {number(0x00FF00)})) : ""));
        movie.showFrame();
        // The change addresses the sprite by its depth, 1, and carries no new character, so the
        // clip from frame 1 lives on and keeps whatever its script did to it.
        Place move = Place::change(1);
        move.hasColorTransform = true;
        // Red offset 200 is what getRGB reports when the move takes effect: 200 * 65536 =
        // 13107200. When the script's colour holds, the result is 0x00FF00 = 65280.
        move.colorTransform.addR = 200;
        movie.place2(move);
        movie.tag(code::DoAction, block(traceJoined({call(construct("Color", {kid}), "getRGB")}) + "stop\n"));
        movie.showFrame();
        Player player(movie.finish());
        // One step per frame: the first places the sprite and runs the optional setRGB, the second
        // applies the move and then traces.
        player.step(2);
        EXPECT_EQ(player.lines, (Lines{scripted ? "65280" : "13107200"}));
    }
}

// ---- System ----

TEST(SystemScript, CapabilitiesDescribeThisHost) {
    // The variable must be set before the player is constructed, since the expected language "de"
    // is taken from it during construction.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    struct Case {
        const char* name;
        const char* value;
    };
    // Values are written as trace prints them, so booleans and numbers appear as text. In
    // serverString the reserved characters are percent-encoded, for example "LNX 8,0,0,0" becomes
    // "LNX%208%2C0%2C0%2C0". The resolution and language entries repeat the 120 x 90 buffer and
    // the locale set in this test, so they have to change together.
    const Case cases[] = {
        {"version", "LNX 8,0,0,0"}, {"os", "Linux"}, {"manufacturer", "ZARP Linux"}, {"playerType", "StandAlone"},
        {"language", "de"}, {"screenResolutionX", "120"}, {"screenResolutionY", "90"}, {"screenDPI", "72"},
        {"screenColor", "color"}, {"pixelAspectRatio", "1"}, {"avHardwareDisable", "true"},
        {"localFileReadDisable", "false"}, {"hasAudio", "false"}, {"hasMP3", "false"}, {"hasPrinting", "false"},
        {"isDebugger", "false"}, {"hasIME", "false"}, {"hasSharedObjects", "true"}, {"hasDataLoading", "true"},
        {"has4WayKeyAS", "true"}, {"hasQWERTYKeyboard", "true"}, {"hasMouse", "false"}, {"hasSMS", "false"},
        {"hasXMLSocket", "false"}, {"softKeyCount", "0"}, {"screenOrientation", "normal"},
        {"imageMIMETypes", "image/jpeg,image/png,image/gif"}, {"audioMIMETypes", ""},
        {"MIMETypes", "image/jpeg,image/png,image/gif"},
        {"serverString",
         "A=f&SA=f&SV=f&EV=f&MP3=f&AE=f&VE=f&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=LNX%208%2C0%2C0%2C0&M=ZARP%20Linux&R=120x90&"
         "DP=72&COL=color&AR=1.0&OS=Linux&L=de&PT=StandAlone&AVD=t&LFD=f"},
    };
    std::string frame = "stop\n";
    Lines expected;
    for (const Case& k : cases) {
        // One trace per capability keeps output line i paired with case i. An empty value such as
        // audioMIMETypes still produces its own empty line.
        frame += traceJoined({member(member(var("System"), "capabilities"), k.name)});
        expected.push_back(k.value);
    }
    Player player(framesMovie({frame}), 120, 90);
    // Removing the variable before the step keeps it from leaking into later tests, and the result
    // shows that the locale is not consulted again when the script runs.
    unsetenv("LC_ALL");
    player.step();
    EXPECT_EQ(player.lines, expected);
}

TEST(SystemScript, TheLanguageComesFromTheLocalesName) {
    // The part before the underscore counts, in lower case: "PT_br" gives "pt". Chinese is split
    // by region, with TW and HK giving "zh-TW" and the rest "zh-CN". The names C and POSIX mean
    // English, and whatever is not a two-letter code, such as "english" or "e1", gives "xu".
    const std::pair<const char*, const char*> cases[] = {
        {"en_US.UTF-8", "en"}, {"de_DE", "de"}, {"fr", "fr"}, {"zh_CN.GB2312", "zh-CN"}, {"zh_TW.Big5", "zh-TW"},
        {"zh_HK", "zh-TW"}, {"zh", "zh-CN"}, {"C", "en"}, {"POSIX", "en"}, {"C.UTF-8", "en"},
        {"", "xu"}, {"english", "xu"}, {"e1_XX", "xu"}, {"PT_br", "pt"},
    };
    for (const auto& [locale, language] : cases) EXPECT_EQ(player::languageOfLocale(locale), language) << locale;
}

TEST(SystemScript, SettingsAndSecurityCallsAreThereAndDoNothing) {
    const std::string system = var("System");
    // loadPolicyFile is checked through typeof without being called, whereas allowDomain and
    // setClipboard are called and their results dropped. The trace that follows shows that the
    // script carried on after them.
    EXPECT_EQ(play({"stop\n" + drop(call(member(system, "security"), "allowDomain", {text("example.com")})) +
                        drop(call(system, "setClipboard", {text("x")})) +
                        traceJoined({member(system, "useCodepage"), member(system, "exactSettings"),
                                     member(member(system, "security"), "loadPolicyFile") + "typeof\n"})},
                   1, 7),
              (Lines{"false true function"}));
    // exactSettings is a version 7 member.
    EXPECT_EQ(play({"stop\n" + traceJoined({member(system, "exactSettings") + "typeof\n"})}, 1, 6),
              (Lines{"undefined"}));
}

// ---- Stage ----

// A 50 x 50 px stage filled red, on a frame buffer of w x h.
Bytes redStage(const std::string& script) {
    // Shape bounds are in twips, 20 to the pixel, so 1000 covers the full 50 px. Any pixel that is
    // not red therefore lies outside the scaled stage.
    MovieWriter movie(50, 50, 8);
    movie.tag(code::DefineShape, movie_writer::rectangleShape(1, {0, 1000, 0, 1000}, 0xFFFF0000u, 1));
    movie.place2(Place::object(1, 1));
    // The script runs in frame 1, ahead of the stop, so its Stage settings are in force once the
    // first step is over.
    movie.tag(code::DoAction, block(script + "stop\n"));
    movie.showFrame();
    return movie.finish();
}

TEST(StageScript, SizeScaleModeAndAlignment) {
    const std::string stage = var("Stage");
    // The brackets make an empty alignment visible: the swap puts "[" in front of the value before
    // the two are joined. Under showAll the size is the movie's own 50 x 50, under noScale it is
    // the frame buffer's 200 x 100. Names match without regard to case and read back in a fixed
    // spelling ("rb" as "BR", "LT" as "TL"), and the unknown mode "stretched" leaves noScale in
    // place.
    Player player(redStage(traceJoined({member(stage, "width"), member(stage, "height"), member(stage, "scaleMode"),
                                        member(stage, "align") + "push \"[\"\nstackswap\nadd2\npush \"]\"\nadd2\n",
                                        member(stage, "showMenu")}) +
                           setMember(stage, "scaleMode", text("NOSCALE")) + setMember(stage, "align", text("rb")) +
                           traceJoined({member(stage, "width"), member(stage, "height"), member(stage, "scaleMode"),
                                        member(stage, "align")}) +
                           setMember(stage, "scaleMode", text("stretched")) + setMember(stage, "align", text("LT")) +
                           traceJoined({member(stage, "scaleMode"), member(stage, "align")})),
                  200, 100);
    player.step();
    EXPECT_EQ(player.lines, (Lines{"50 50 showAll [] true", "200 100 noScale BR", "noScale TL"}));
    // noScale with TL: the 50 px stage 1:1 in the top left corner.
    EXPECT_EQ(player.host.pixel(25, 25), 0xFFFF0000u);
    // A centred stage would start at exactly (75, 25), so white here together with red at (25, 25)
    // rules out both centring and the earlier BR setting.
    EXPECT_EQ(player.host.pixel(75, 25), 0xFFFFFFFFu);
}

TEST(StageScript, TheScaleModesFitTheStageToTheFrameBuffer) {
    struct Case {
        const char* mode;
        const char* align;
        // Pixels expected inside the stage, and pixels expected in the border around it. The
        // probes sit a pixel or so off the computed edges, so rounding at an edge does not decide
        // the result.
        std::vector<std::pair<int, int>> red, white;  // frame buffer 200 x 100
    };
    // The 50 px stage has scale factors 200/50 = 4 and 100/50 = 2. showAll takes the smaller,
    // giving 100 px at x 50 to 150; noBorder takes the larger, giving 200 px with 50 px cut off at
    // top and bottom; noScale leaves 50 px at x 75 to 125 and y 25 to 75. With L or R the 100 px
    // square moves to x 0 or x 100.
    const Case cases[] = {
        {"showAll", "", {{51, 1}, {148, 98}}, {{49, 50}, {151, 50}}},   // 100 px, centred
        {"exactFit", "", {{1, 1}, {198, 98}}, {}},                      // stretched over everything
        {"noBorder", "", {{1, 1}, {198, 98}}, {}},                      // 200 px, cropped
        {"noScale", "", {{76, 26}, {123, 73}}, {{74, 50}, {126, 50}, {100, 24}}},  // 50 px, centred
        {"showAll", "L", {{1, 1}, {98, 98}}, {{101, 50}}},
        {"showAll", "R", {{101, 1}, {198, 98}}, {{98, 50}}},
    };
    for (const Case& k : cases) {
        const std::string stage = var("Stage");
        // Each case gets a fresh player, so no mode or alignment carries over from the one before.
        Player player(redStage(setMember(stage, "scaleMode", text(k.mode)) + setMember(stage, "align", text(k.align))),
                      200, 100);
        player.step();
        for (const auto& [x, y] : k.red) {
            EXPECT_EQ(player.host.pixel(x, y), 0xFFFF0000u) << k.mode << k.align << " " << x << "," << y;
        }
        for (const auto& [x, y] : k.white) {
            EXPECT_EQ(player.host.pixel(x, y), 0xFFFFFFFFu) << k.mode << k.align << " " << x << "," << y;
        }
    }
}

TEST(StageScript, ResizeListenersHearOfANewFrameBufferUnderNoScale) {
    std::vector<std::uint32_t> bigger(160 * 120), other(80 * 60);  // outlive the player that draws into them
    // The width is read inside the handler, so the traced line shows the size that is current when
    // the listener is called.
    const std::string heard = traceJoined({text("resized"), member(var("Stage"), "width")});
    Player player(framesMovie({setVar("l", construct("Object")) +
                                   setMember(var("l"), "onResize", "definefunction \"\" {\n" + heard + "}\n") +
                                   drop(call(var("Stage"), "addListener", {var("l")})),
                               "stop\n"}));
    player.step();
    const auto setBuffer = tableSlot<PlayerSetFrameBufferFn>(player.host.instance()->descriptor->operations,
                                                             OP_PLAYER_SET_FRAME_BUFFER);
    // The last argument is the length of a row in bytes: 160 pixels of four bytes each.
    setBuffer(player.host.instance(), bigger.data(), 160, 120, 160 * 4);
    player.step();
    EXPECT_TRUE(player.lines.empty());  // showAll: the stage's size does not change
    script::Engine& e = player.engine();
    // The mode is switched from outside the movie, whose own script has already run. The expected
    // output has a single line, for width 80, so the switch itself while the buffer is 160 wide
    // must not reach the listener.
    e.setMember(e.getMember(script::Value::object(e.global()), "Stage"), "scaleMode", e.str("noScale"));
    setBuffer(player.host.instance(), other.data(), 80, 60, 80 * 4);
    player.step();
    EXPECT_EQ(player.lines, (Lines{"resized 80"}));
    // A further step with an unchanged buffer must not repeat the notification.
    player.step();
    EXPECT_EQ(player.lines.size(), 1u);
}

// ---- Key, Mouse, Selection ----

TEST(InputScript, NoKeysAreDownBeforeInputAndThePointerShowsAndHides) {
    const std::string key = var("Key");
    const std::string mouse = var("Mouse");
    // hide and show return whether the pointer was visible before the call, as 1 or 0, hence "1 0
    // 0 1" for two of each. removeListener returns false here because the object passed was never
    // added.
    EXPECT_EQ(play({"stop\n" + traceJoined({member(key, "LEFT"), member(key, "DELETEKEY"), member(key, "ENTER"),
                                            call(key, "getCode"), call(key, "getAscii"),
                                            call(key, "isDown", {number(37)}), call(key, "isToggled", {number(20)}),
                                            member(var("ExtendedKey"), "SOFT1"),
                                            member(var("ExtendedKey"), "SOFT12")}) +
                    traceJoined({call(mouse, "hide"), call(mouse, "hide"), call(mouse, "show"), call(mouse, "show")}) +
                    traceJoined({call(key, "addListener", {construct("Object")}),
                                 call(mouse, "removeListener", {construct("Object")})})}),
              (Lines{"37 46 13 0 0 false false soft1 soft12", "1 0 0 1", "true false"}));
}

TEST(InputScript, SelectionFocusesOnlyTextFields) {
    const std::string selection = var("Selection");
    // Focusing the clip fails and also clears the focus the field had, so getFocus gives null
    // after it. A field given by path reads back in its full form, "_root.tf" as "_level0.tf", and
    // removing the focused field leaves no focus. Both caret positions are 0 because the field's
    // text is empty.
    EXPECT_EQ(play({"stop\n" + drop(call(self(), "createTextField", {text("tf"), number(1), number(0), number(0),
                                                                       number(10), number(10)})) +
                    drop(call(self(), "createEmptyMovieClip", {text("kid"), number(2)})) +
                    traceJoined({call(selection, "getFocus")}) +
                    traceJoined({call(selection, "setFocus", {var("tf")}), call(selection, "getFocus")}) +
                    traceJoined({call(selection, "setFocus", {kid}), call(selection, "getFocus")}) +
                    traceJoined({call(selection, "setFocus", {text("_root.tf")}), call(selection, "getFocus"),
                                 call(selection, "getBeginIndex"), call(selection, "getCaretIndex")}) +
                    drop(call(var("tf"), "removeTextField")) + traceJoined({call(selection, "getFocus")})}),
              // The caret stands at the end of the focused field's text; -1 without focus.
              (Lines{"null", "true _level0.tf", "false null", "true _level0.tf 0 0", "null"}));
}

// ---- Sound ----

TEST(SoundScript, SettingsAreKeptAndALoadFailsAtTheNextStep) {
    const std::string s = var("s");
    // setTransform names lr alone, so ll keeps its 100, and the earlier volume 40 and pan -30 are
    // unaffected by it. Duration and byte count are 0 with nothing loaded.
    Player player(framesMovie(
        {setVar("s", construct("Sound")) +
             setMember(s, "onLoad", "definefunction \"\" ok {\n" + traceJoined({text("onLoad"), var("ok")}) + "}\n") +
             drop(call(s, "setVolume", {number(40)})) + drop(call(s, "setPan", {number(-30)})) +
             setVar("t", construct("Object")) + setMember(var("t"), "lr", number(25)) +
             drop(call(s, "setTransform", {var("t")})) +
             traceJoined({call(s, "getVolume"), call(s, "getPan"), member(call(s, "getTransform"), "ll"),
                          member(call(s, "getTransform"), "lr"), member(s, "duration"), call(s, "getBytesTotal")}) +
             drop(call(s, "loadSound", {text("missing.mp3"), flag(false)})) + say("asked"),
         say("frame 2") + "stop\n"}));
    player.step();
    // The load has been requested but onLoad has not run: "asked" is the last line, so the call
    // returns before any answer arrives.
    EXPECT_EQ(player.lines, (Lines{"40 -30 100 25 0 0", "asked"}));
    player.step();
    // The failure is delivered ahead of the new frame's actions, which puts "onLoad false" before
    // "frame 2".
    EXPECT_EQ(player.lines, (Lines{"40 -30 100 25 0 0", "asked", "onLoad false", "frame 2"}));
    player.step();
    EXPECT_EQ(player.lines.size(), 4u);  // answered once
}

// ---- fscommand ----

TEST(FsCommand, CommandsReachNoHostUrlAndMoviesStillDo) {
    MovieWriter movie(100, 100, 8);
    // Two commands in different letter case come first, then an ordinary movie URL, so the single
    // recorded request shows that the prefix is matched without regard to case.
    movie.tag(code::DoAction, movie_writer::Actions()
                                  .getUrl("FSCommand:quit", "")
                                  .getUrl("fscommand:fullscreen", "true")
                                  .getUrl("file:///films/other.swf", "_level0")
                                  .stop()
                                  .body());
    movie.showFrame();
    Player player(movie.finish());
    player.step();
    // An assertion that ends the test is needed here, because the next line indexes the first
    // request and would read past the end of an empty list.
    ASSERT_EQ(player.host.urlRequests.size(), 1u);
    EXPECT_EQ(player.host.urlRequests[0].path, "/films/other.swf");
    EXPECT_FALSE(player.host.isPlaying());  // the block went on to its stop after the commands
}

}  // namespace
