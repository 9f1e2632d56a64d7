// Text fields as scripts see them, in byte-built movies on the stub host (6 px a character, lines
// 13 px): createTextField and its defaults, the properties, measuring and scrolling, the binding
// to a variable both ways, TextFormat, and what the field draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/player/scripted_player.h"

namespace {

using namespace scripted;
using movie_writer::EditText;
using movie_writer::MovieWriter;
using movie_writer::Place;
namespace code = movie_writer::code;

// Assembler text, not a handle to the field: the name is looked up each time the script reaches
// it. After a replacement at the same depth it reads the new field, and after removal it gives
// undefined.
const std::string tf = var("tf");

// this.createTextField("tf", depth, x, y, w, h)
std::string create(int depth, int x, int y, int w, int h, const std::string& name = "tf") {
    // The method leaves its result on the stack, so drop() pops it to keep the block balanced. A
    // test that needs the result must build the call itself. With a name other than "tf", the
    // field has to be read through var(name), since the tf expression does not follow the
    // argument.
    return drop(call(self(), "createTextField",
                     {text(name), number(depth), number(x), number(y), number(w), number(h)}));
}

// Every call builds a new movie and a new player, so variables and fields never carry over from
// one call to the next. The traced lines are returned by value because the player dies here. With
// the default of one step only the first frame's script runs, so a test that relies on later
// frames must pass a larger count.
Lines play(const std::vector<std::string>& frames, int steps = 1, std::uint8_t version = 8) {
    Player player(framesMovie(frames, version));
    player.step(steps);
    return player.lines;
}

// The expected line lists the values in the order of props, then the depth and the parent's target
// path. A property added to props needs its value at the same position in the literal.
TEST(TextFieldScript, CreateTextFieldMakesAFieldWithTheDefaults) {
    const std::vector<std::string> props = {"length", "html", "textColor", "background", "backgroundColor", "border",
                                            "borderColor", "autoSize", "wordWrap", "multiline", "maxChars",
                                            "variable", "selectable", "type", "password", "embedFonts", "scroll",
                                            "maxscroll", "bottomScroll", "hscroll", "_x", "_y", "_width", "_height",
                                            "_name", "_target", "_alpha", "_visible"};
    // traceJoined puts a space string between the parts, so add2 joins text and does not sum:
    // length 0 and html false come out as "0 false", not as a number.
    std::vector<std::string> parts;
    for (const auto& p : props) parts.push_back(member(tf, p));
    parts.push_back(call(tf, "getDepth"));
    parts.push_back(member(member(tf, "_parent"), "_target"));
    EXPECT_EQ(play({"stop\n" + create(1, 10, 20, 100, 40) + traceJoined(parts)}),
              (Lines{"0 false 0 false 16777215 false 0 none false false null null true dynamic false false 1 1 1 0 "
                     "10 20 100 40 tf /tf 100 true 1 /"}));
}

// The same script runs under three versions. Version 8 returns the new field, version 7 makes the
// field but returns undefined, and version 5 does neither.
TEST(TextFieldScript, CreateTextFieldAnswersTheFieldFromVersion8) {
    // Written out without create(), which would pop the very result this test stores in r.
    const std::string made = call(self(), "createTextField",
                                  {text("tf"), number(3), number(0), number(0), number(10), number(10)});
    // strictequals tells whether the result is the field itself and not another object. In version
    // 5 its true means only that two undefined values are equal, which is why both typeof results
    // are traced beside it.
    const std::string frame = "stop\n" + setVar("r", made) +
                              traceJoined({var("r") + "typeof\n", var("r") + tf + "strictequals\n", tf + "typeof\n"});
    EXPECT_EQ(play({frame}, 1, 8), (Lines{"object true object"}));
    EXPECT_EQ(play({frame}, 1, 7), (Lines{"undefined false object"}));
    // Not for version 5: the method is not there and no field is made.
    EXPECT_EQ(play({frame}, 1, 5), (Lines{"undefined true undefined"}));
}

// Each case writes one property on a fresh field and reads it back through the script, so the
// expected text shows the stored value after conversion and not the value written.
TEST(TextFieldScript, PropertyWritesAreConvertedAndReadBack) {
    // value is assembler text that pushes the value, as number() or flag() return it, while
    // expected is the plain traced string.
    struct Case {
        std::string property, value, expected;
    };
    // Colours keep their low 24 bits, so -1 reads 0xFFFFFF, or 16777215. 10.03 px is 200.6 twips,
    // cut to 200, which reads 10; rounding up would give 10.05. An alpha of 33 is held in 256ths:
    // 33 * 2.56 = 84.48, cut to 84, and 84 / 2.56 = 32.8125. A rotation of 270 reads as the equal
    // angle -90.
    const Case cases[] = {
        {"background", number(1), "true"},
        {"backgroundColor", number(-1), "16777215"},
        {"borderColor", number(0x1234567), "2311527"},  // 0x234567
        {"autoSize", flag(true), "left"},
        {"autoSize", text("center"), "center"},
        {"autoSize", text("bogus"), "none"},
        {"maxChars", number(5), "5"},
        {"maxChars", null(), "null"},
        {"type", text("input"), "input"},
        {"textColor", number(0xFF0000), "16711680"},
        {"html", text("yes"), "true"},  // B("yes") in version 8
        {"_x", number(10.03), "10"},   // stored as whole twips
        {"_alpha", number(33), "32.8125"},
        {"_xscale", number(150), "150"},
        {"_rotation", number(270), "-90"},
        {"_width", number(55), "55"},
        {"_visible", flag(false), "false"},
        {"variable", text(""), "null"},
        {"length", number(9), "0"},      // read-only
        {"maxscroll", number(9), "1"},   // read-only
        {"hscroll", number(9), "0"},
    };
    // One movie per case, so a conversion cannot be hidden by a property that an earlier case left
    // set.
    for (const Case& c : cases) {
        EXPECT_EQ(play({"stop\n" + create(1, 0, 0, 100, 40) + setMember(tf, c.property, c.value) +
                        traceJoined({member(tf, c.property)})}),
                  (Lines{c.expected}))
            << c.property;
    }
    // A type other than the two leaves the one set before.
    EXPECT_EQ(play({"stop\n" + create(1, 0, 0, 100, 40) + setMember(tf, "type", text("input")) +
                    setMember(tf, "type", text("bogus")) + traceJoined({member(tf, "type")})}),
              (Lines{"input"}));
}

TEST(TextFieldScript, TextIsMeasuredWithTheHostsFontsAndScrolledInWholeLines) {
    // 30 px high: 26 inside the gutters, two 13 px lines.
    const std::string setup = "stop\n" + create(1, 0, 0, 100, 30) + setMember(tf, "multiline", flag(true));
    // Sets the content first and runs the statements in after next, so that a scroll write is
    // limited by the lines of the new text. The results come in the order textWidth, textHeight,
    // maxscroll, scroll, bottomScroll.
    auto measure = [&](const std::string& content, const std::vector<std::string>& after = {}) {
        std::string frame = setup + setMember(tf, "text", text(content));
        for (const auto& s : after) frame += s;
        return play({frame + traceJoined({member(tf, "textWidth"), member(tf, "textHeight"), member(tf, "maxscroll"),
                                          member(tf, "scroll"), member(tf, "bottomScroll")})});
    };
    // Four characters of 6 px make 24, and one line of 13 px leaves nothing to scroll.
    EXPECT_EQ(measure("abcd"), (Lines{"24 13 1 1 1"}));
    EXPECT_EQ(measure("ab\rcd\re"), (Lines{"12 39 2 1 2"}));
    EXPECT_EQ(measure("1\r2\r3\r4\r5", {setMember(tf, "scroll", number(10))}), (Lines{"6 65 4 4 5"}));
    // Line numbers start at 1, so a write of 0 is raised to 1.
    EXPECT_EQ(measure("1\r2\r3\r4\r5", {setMember(tf, "scroll", number(0))}), (Lines{"6 65 4 1 2"}));
    // A password field measures its stars (as wide as the stub's letters).
    EXPECT_EQ(measure("abc", {setMember(tf, "password", flag(true))}), (Lines{"18 13 1 1 1"}));
    // Word wrap breaks at spaces to fit the 96 px inside the gutters: 16 characters a line.
    EXPECT_EQ(measure("aaaa bbbb cccc dddd eeee", {setMember(tf, "wordWrap", flag(true))}), (Lines{"84 26 1 1 2"}));
}

// The expected lines fix the order of delivery as well as the count: the field's own handler runs
// before the listener, and both run during the assignment that caused the change.
TEST(TextFieldScript, ScrollChangesTellTheFieldAndItsListeners) {
    // Traces scroll through the handler's parameter f, so the "1" and "2" in the expected lines
    // also show that the listener is passed the field that scrolled.
    const std::string heard = traceJoined({text("listener"), member(var("f"), "scroll")});
    const std::string listener = setVar("l", construct("Object")) +
                                 setMember(var("l"), "onScroller", "definefunction \"\" f {\n" + heard + "}\n") +
                                 drop(call(tf, "addListener", {var("l")}));
    // Installed before the text is set, because the growth of maxscroll from that assignment is
    // the first event expected, while scroll itself is still 1.
    const std::string own = setMember(tf, "onScroller", "definefunction \"\" {\n" + say("own") + "}\n");
    // Three events reach the field's handler: the text assignment, scroll to 2 and scroll to 3.
    // The listener hears the first two, as it is removed before the last write. Four lines with
    // two visible make 3 the highest scroll, so that last write is a real change.
    EXPECT_EQ(play({"stop\n" + create(1, 0, 0, 100, 30) + setMember(tf, "multiline", flag(true)) + own + listener +
                    setMember(tf, "text", text("1\r2\r3\r4")) +  // maxscroll 1 -> 3
                    setMember(tf, "scroll", number(2)) +
                    setMember(tf, "scroll", number(2)) +  // no change, no event
                    drop(call(tf, "removeListener", {var("l")})) + setMember(tf, "scroll", number(3))}),
              (Lines{"own", "listener 1", "own", "listener 2", "own"}));
}

// The bounds are in twips, 20 to the pixel, so the 100 px box runs from 0 to 2000. The text needs
// 36 + 4 = 40 px, or 800 twips. Left keeps the edge at 0, right keeps the one at 2000 and starts
// at 1200, and center leaves 600 on each side.
TEST(TextFieldScript, AutoSizeFitsTheBoxToTheTextAtItsEdge) {
    struct Case {
        const char* mode;
        std::int32_t xMin, xMax;
    };
    // The box is 100 px wide from 0; "abcdef" needs 36 px and the two gutters.
    for (const Case& c : {Case{"left", 0, 800}, Case{"right", 1200, 2000}, Case{"center", 600, 1400}}) {
        // autoSize is set before the text, so the box has to be fitted again when the text
        // arrives, not just when the mode changes.
        Player player(framesMovie({"stop\n" + create(1, 0, 0, 100, 50) + setMember(tf, "autoSize", text(c.mode)) +
                                   setMember(tf, "text", text("abcdef")) +
                                   traceJoined({member(tf, "_width"), member(tf, "_height")})}));
        player.step();
        EXPECT_EQ(player.lines, (Lines{"40 17"})) << c.mode;
        // Points into the player's display list, so it is valid only while this player lives and
        // the field stays placed. The bounds are read here because _width and _height cannot show
        // which edge stayed fixed.
        const player::TextField* field = player.field("tf");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->bounds.xMin, c.xMin) << c.mode;
        EXPECT_EQ(field->bounds.xMax, c.xMax) << c.mode;
        // One 13 px line and 2 px above and below it make 17 px, or 340 twips, down from the 50 px
        // the field was made with.
        EXPECT_EQ(field->bounds.yMax - field->bounds.yMin, 340) << c.mode;
    }
}

// A script may still hold a reference to a field that has left the display. Such a reference gives
// undefined for text, while the name tf already finds the new field.
TEST(TextFieldScript, DepthsReplaceAndRemoveFields) {
    // first keeps the original field under a second name, since tf finds the replacement once it
    // is made. The new field's text is traced by its type because an empty string would not show
    // in the line.
    EXPECT_EQ(play({"stop\n" + create(5, 0, 0, 10, 10) + setVar("first", tf) + setMember(tf, "text", text("one")) +
                    create(5, 0, 0, 10, 10) +  // the same depth: the first goes
                    traceJoined({call(tf, "getDepth"), member(var("first"), "text"), member(tf, "text") + "typeof\n"}) +
                    drop(call(tf, "removeTextField")) + traceJoined({tf + "typeof\n"}) +
                    // out of range for scripts
                    create(1048576, 0, 0, 10, 10, "far") + traceJoined({var("far") + "typeof\n"})}),
              (Lines{"5 undefined string", "undefined", "undefined"}));
}

// ---- variables ----

// A movie with a DefineEditText field "tf" (bound to `variable`, showing `initial`) placed in
// frame 1, and frames of script.
Bytes boundFieldMovie(const std::string& variable, const std::string& initial, const std::vector<std::string>& frames,
                      std::uint8_t version = 8, bool html = false) {
    // The order of the tags matters: the font and the field are defined before the placement, and
    // the placement comes before the first script, so that script already finds tf. At least one
    // frame is needed, because only the loop writes showFrame.
    MovieWriter movie(100, 100, version);
    movie.tag(code::DefineFont2, movie_writer::font2Body(2, "_sans", {}));
    EditText field;
    // In twips, as xMin, xMax, yMin, yMax: a box of 100 by 30 px.
    field.bounds = {0, 2000, 0, 600};
    field.fontId = 2;
    field.variable = variable;
    field.text = initial;
    // When set, the initial text and later values of the variable are read as markup and not shown
    // literally.
    field.html = html;
    movie.tag(code::DefineEditText, movie_writer::editTextBody(1, field));
    Place place = Place::object(1, 1);
    place.name = "tf";
    movie.place2(place);
    for (const std::string& source : frames) {
        movie.tag(code::DoAction, block(source));
        movie.showFrame();
    }
    return movie.finish();
}

// Reads the text from the player, not through a script, so a test can look at it after the step
// has ended. If the field is missing, the marker text makes the comparison fail with a readable
// message instead of following a null pointer. Fields inside sprites are not found, since field()
// searches the main timeline only.
std::u16string shownText(Player& player) {
    const player::TextField* field = player.field("tf");
    return field ? field->text() : u"<no field>";
}

// Frame 1 has no stop, so the second step reaches frame 2, whose script sees the text as it was
// updated at the end of the first step.
TEST(TextFieldVariables, AnUndefinedVariableTakesTheInitialTextThenTheFieldShowsTheVariable) {
    Player player(boundFieldMovie("score", "7",
                                  {traceJoined({var("score")}) + setVar("score", number(42)) +
                                       traceJoined({member(tf, "text")}),
                                   traceJoined({member(tf, "text")}) + "stop\n"}));
    player.step();
    // Within the step the field still shows the old text; at its end, the variable.
    EXPECT_EQ(player.lines, (Lines{"7", "7"}));
    EXPECT_EQ(shownText(player), u"42");
    player.step();
    EXPECT_EQ(player.lines.back(), "42");
}

// Both traced values must be "early". If the tag's text won, "initial" would show up in the field
// or overwrite the variable.
TEST(TextFieldVariables, ADefinedVariableIsShownFromTheStart) {
    // The variable exists before the field: set by the frame before the one that places it.
    MovieWriter movie(100, 100, 8);
    movie.tag(code::DoAction, block(setVar("score", text("early"))));
    movie.showFrame();
    EditText field;
    field.bounds = {0, 2000, 0, 600};
    field.variable = "score";
    field.text = "initial";
    movie.tag(code::DefineEditText, movie_writer::editTextBody(1, field));
    Place place = Place::object(1, 1);
    place.name = "tf";
    movie.place2(place);
    movie.tag(code::DoAction, block(traceJoined({member(tf, "text"), var("score")}) + "stop\n"));
    movie.showFrame();
    Player player(movie.finish());
    player.step(2);
    EXPECT_EQ(player.lines, (Lines{"early early"}));
}

// The field is placed before the frame's script runs, so holder does not exist when the field is
// first bound. The path must be tried again later in the step for "deep" to appear.
TEST(TextFieldVariables, PathsAreFoundFromTheFieldsTimeline) {
    struct Case {
        std::string variable, frame, expected;
    };
    // Every case but the last sets its variable in a way that differs from the bound path, for
    // example a plain total on the main timeline for both the slash and the dot form. The number
    // 3.5 is shown as its string.
    const Case cases[] = {
        {"/:total", setVar("total", text("slash")), "slash"},
        {"_root.total", setVar("total", text("dot")), "dot"},
        {"holder.value", setVar("holder", construct("Object")) + setMember(var("holder"), "value", text("deep")),
         "deep"},
        {"_global.shared", setMember(var("_global"), "shared", number(3.5)), "3.5"},
        {"nowhere.value", "", "start"},  // the path leads nowhere: the field keeps its text
    };
    for (const Case& c : cases) {
        Player player(boundFieldMovie(c.variable, "start", {c.frame + "stop\n"}));
        player.step();
        EXPECT_EQ(script::toUtf8(shownText(player)), c.expected) << c.variable;
    }
}

// Both timelines get a variable called count, 5 in the sprite and 9 in the main timeline, so a
// lookup from the wrong one would trace 9.
TEST(TextFieldVariables, APlainNameIsAVariableOfTheTimelineHoldingTheField) {
    MovieWriter movie(100, 100, 8);
    EditText field;
    field.bounds = {0, 2000, 0, 600};
    field.variable = "count";
    movie.tag(code::DefineEditText, movie_writer::editTextBody(1, field));
    movie_writer::TagList sprite;
    Place inner = Place::object(1, 1);
    inner.name = "tf";
    // The sprite places character 1 at its own depth 1. This does not clash with the sprite's
    // placement at depth 1 below, because each timeline has its own depths.
    sprite.place2(inner).showFrame();
    movie.tag(code::DefineSprite, movie_writer::spriteBody(10, sprite));
    Place outer = Place::object(1, 10);
    outer.name = "kid";
    movie.place2(outer);
    // Set in one frame and read in the next, because a bound field takes a script's change to its
    // variable at the end of the step.
    movie.tag(code::DoAction, block(setMember(var("kid"), "count", number(5)) + setVar("count", number(9))));
    movie.showFrame();
    movie.tag(code::DoAction, block(traceJoined({member(member(var("kid"), "tf"), "text")}) + "stop\n"));
    movie.showFrame();
    Player player(movie.finish());
    player.step(2);
    EXPECT_EQ(player.lines, (Lines{"5"}));
}

// In this direction there is no wait: the variable is traced in the same block, right after the
// text is written, and already holds "typed".
TEST(TextFieldVariables, WritingTheTextWritesTheVariableFromVersion6) {
    const std::vector<std::string> frames = {setMember(tf, "text", text("typed")) + traceJoined({var("score")}) +
                                             "stop\n"};
    Player v8(boundFieldMovie("score", "7", frames, 8));
    v8.step();
    EXPECT_EQ(v8.lines, (Lines{"typed"}));
    // The update at the end of the step must not bring back the old "7".
    EXPECT_EQ(shownText(v8), u"typed");
    Player v6(boundFieldMovie("score", "7", frames, 6));
    v6.step();
    EXPECT_EQ(v6.lines, (Lines{"typed"}));
}

// Under version 5 the name tf gives undefined, so the script can change the field only by setting
// the variable. The value "five" comes from the script and not from the tag, and is shown without
// brackets.
TEST(TextFieldVariables, BeforeVersion6TheFieldIsReachedOnlyThroughItsVariable) {
    // Before version 6 the tag's strings are in the host's code page; the stub's puts them in
    // brackets, the variable's name too.
    Player player(boundFieldMovie("score", "7",
                                  {traceJoined({tf + "typeof\n", var("[score]")}) + setVar("[score]", text("five")) +
                                   "stop\n"},
                                  5));
    player.step();
    EXPECT_EQ(player.lines, (Lines{"undefined [7]"}));
    EXPECT_EQ(shownText(player), u"five");
}

// Two steps are needed: the first lets the field take "set" from the variable, the second deletes
// the variable. The field must then neither go blank nor return to the tag's "7".
TEST(TextFieldVariables, AnUndefinedVariableLeavesTheTextAsItIs) {
    Player player(boundFieldMovie("score", "7",
                                  {setVar("score", text("set")),
                                   text("score") + "delete2\npop\n" + traceJoined({var("score") + "typeof\n"}) +
                                       "stop\n"}));
    player.step(2);
    EXPECT_EQ(player.lines, (Lines{"undefined"}));
    EXPECT_EQ(shownText(player), u"set");
}

// Binding works both ways within one block. fresh is undefined, so it takes the field's "mine";
// known already has a value, so tf2 shows "theirs" without waiting for the end of the step.
TEST(TextFieldVariables, BindingByScriptTakesOrShowsTheVariableAtOnce) {
    EXPECT_EQ(play({"stop\n" + create(1, 0, 0, 100, 40) + setMember(tf, "text", text("mine")) +
                    setMember(tf, "variable", text("fresh")) + setVar("known", text("theirs")) +
                    create(2, 0, 0, 100, 40, "tf2") + setMember(var("tf2"), "variable", text("known")) +
                    traceJoined({var("fresh"), member(var("tf2"), "text"), member(tf, "variable")})}),
              (Lines{"mine theirs fresh"}));
    // Unbinding: the variable changes, the field does not.
    Player player(framesMovie({create(1, 0, 0, 100, 40) + setMember(tf, "variable", text("v")) +
                                   setVar("v", text("bound")),
                               setMember(tf, "variable", null()) + setVar("v", text("free")) + "stop\n"}));
    // The first step ends with the field showing "bound", and the second unbinds it before v
    // changes. With both in one frame the field would be unbound before it had taken the value.
    player.step(2);
    EXPECT_EQ(shownText(player), u"bound");
}

// The variable receives the tag's text with its markup, as the first trace shows, while the
// field's text property gives the parsed characters without tags.
TEST(TextFieldVariables, AnHtmlFieldShowsTheVariablesMarkup) {
    Player player(boundFieldMovie("v", "<b>start</b>",
                                  {traceJoined({var("v")}) + setVar("v", text("<i>new</i> text")),
                                   traceJoined({member(tf, "text")}) + "stop\n"},
                                  8, true));
    player.step(2);
    EXPECT_EQ(player.lines, (Lines{"<b>start</b>", "new text"}));
    const player::TextField* field = player.field("tf");
    ASSERT_NE(field, nullptr);
    // One run for the italic "new" and one for the plain " text". The count is asserted first
    // because the lines below index into the runs.
    ASSERT_EQ(field->runs().size(), 2u);
    EXPECT_EQ(field->runs()[0].format.italic, true);
    EXPECT_EQ(field->runs()[1].format.italic, false);
}

// Tag units differ from script units: the height of 300 twips reads as size 15, the margin of 100
// as 5, and align 2 as center. readOnly false gives the type input. Only border is set here, yet
// background reads true as well. Placement depth 1 reads as 1 - 16384 = -16383.
TEST(TextFieldScript, DefineEditTextFieldsAreObjectsWithTheTagsProperties) {
    MovieWriter movie(100, 100, 8);
    movie.tag(code::DefineFont2, movie_writer::font2Body(2, "_typewriter", {}, true));
    EditText field;
    field.bounds = {0, 2000, 0, 600};
    field.fontId = 2;
    field.fontHeight = 300;
    field.argb = 0xFF00FF00u;
    field.border = field.wordWrap = field.multiline = true;
    field.readOnly = false;
    field.layout = true;
    field.align = 2;
    field.leftMargin = 100;
    field.text = "tag text";
    movie.tag(code::DefineEditText, movie_writer::editTextBody(1, field));
    Place place = Place::object(1, 1);
    place.name = "tf";
    movie.place2(place);
    // The format is fetched once into f, and its members are then read from that one object.
    const std::string format = var("f");
    movie.tag(code::DoAction,
              block(setVar("f", call(tf, "getTextFormat")) +
                    traceJoined({member(tf, "text"), member(tf, "border"), member(tf, "background"),
                                 member(tf, "wordWrap"), member(tf, "type"), member(tf, "textColor"),
                                 member(format, "font"), member(format, "size"), member(format, "bold"),
                                 member(format, "align"), member(format, "leftMargin"), call(tf, "getDepth")}) +
                    "stop\n"));
    movie.showFrame();
    Player player(movie.finish());
    player.step();
    EXPECT_EQ(player.lines, (Lines{"tag text true true true input 65280 _typewriter 15 true center 5 -16383"}));
}

// ---- formats ----

TEST(TextFormatScript, TheConstructorSetsWhatIsGivenAndLeavesTheRestNull) {
    // The first format stops after four arguments, and the members not given read null. The second
    // gives null or undefined for the first eight, which also leaves them unset, so that align is
    // reached as the ninth argument, followed by the two margins, indent and leading.
    const std::string f = var("f");
    EXPECT_EQ(play({setVar("f", construct("TextFormat", {text("_sans"), number(20), number(0xFF0000), flag(true)})) +
                    traceJoined({member(f, "font"), member(f, "size"), member(f, "color"), member(f, "bold"),
                                 member(f, "italic"), member(f, "align"), member(f, "tabStops"),
                                 member(f, "kerning")}) +
                    setVar("g", construct("TextFormat", {null(), "push undefined\n", null(), null(), null(), null(),
                                                        null(), null(), text("right"), number(4), number(5), number(6),
                                                        number(7)})) +
                    traceJoined({member(var("g"), "font"), member(var("g"), "size"), member(var("g"), "align"),
                                 member(var("g"), "leftMargin"), member(var("g"), "rightMargin"),
                                 member(var("g"), "indent"), member(var("g"), "leading")}) +
                    "stop\n"}),
              (Lines{"_sans 20 16711680 true null null null null", "null null right 4 5 6 7"}));
}

// The end of a range is not included: setting 1 to 3 in "Hello" makes characters 1 and 2 bold, and
// 3 to 5 still reads false. Over the whole text bold is mixed and reads null, while font and size,
// which b leaves unset, are unchanged and still read as one value.
TEST(TextFormatScript, RangesGetAndSetTheirFormats) {
    const std::string bold = setVar("b", construct("TextFormat")) + setMember(var("b"), "bold", flag(true));
    auto boldOf = [](const std::string& getter) { return member(getter, "bold"); };
    EXPECT_EQ(play({"stop\n" + create(1, 0, 0, 100, 40) + setMember(tf, "text", text("Hello")) + bold +
                    drop(call(tf, "setTextFormat", {number(1), number(3), var("b")})) +
                    traceJoined({boldOf(call(tf, "getTextFormat")), boldOf(call(tf, "getTextFormat", {number(1)})),
                                 boldOf(call(tf, "getTextFormat", {number(1), number(3)})),
                                 boldOf(call(tf, "getTextFormat", {number(3), number(5)})),
                                 member(call(tf, "getTextFormat"), "font"),
                                 member(call(tf, "getTextFormat"), "size")}) +
                    // The whole text, with one argument: the character at 4 only.
                    drop(call(tf, "setTextFormat", {number(4), var("b")})) +
                    traceJoined({boldOf(call(tf, "getTextFormat", {number(3)})),
                                 boldOf(call(tf, "getTextFormat", {number(4)}))}) +
                    drop(call(tf, "setTextFormat", {var("b")})) + traceJoined({boldOf(call(tf, "getTextFormat"))})}),
              (Lines{"null true true false Times New Roman 12", "false true", "true"}));
}

// The first trace reads 12, so setNewTextFormat does not touch text already in the field. The last
// reads 30 and not 8, although small was applied to the text just before it was replaced.
TEST(TextFormatScript, TheNewTextFormatIsForTextAssignedLater) {
    const std::string big = setVar("big", construct("TextFormat")) + setMember(var("big"), "size", number(30));
    // Reads the size of the first character again wherever it is used, so the field must hold text
    // at each of those points.
    const std::string size0 = member(call(tf, "getTextFormat", {number(0)}), "size");
    EXPECT_EQ(play({"stop\n" + create(1, 0, 0, 100, 40) + setMember(tf, "text", text("old")) + big +
                    drop(call(tf, "setNewTextFormat", {var("big")})) + traceJoined({size0}) +
                    setMember(tf, "text", text("new")) +
                    traceJoined({size0, member(call(tf, "getNewTextFormat"), "size")}) +
                    // setTextFormat alone does not change what new text gets.
                    setVar("small", construct("TextFormat")) + setMember(var("small"), "size", number(8)) +
                    drop(call(tf, "setTextFormat", {var("small")})) + setMember(tf, "text", text("again")) +
                    traceJoined({size0})}),
              (Lines{"12", "30 30", "30"}));
}

// The plain extent leaves out the gutters: 24 by 13. The textField sizes add 2 px on each side,
// giving 28 by 17. The nine characters of the wrapped text would need 54 px, more than the 40
// allowed, so it breaks at the space.
TEST(TextFormatScript, TextExtentIsMeasuredInTheFormatWithTheFieldsGutters) {
    const std::string extent = var("x");
    EXPECT_EQ(play({setVar("x", call(construct("TextFormat"), "getTextExtent", {text("abcd")})) +
                    traceJoined({member(extent, "width"), member(extent, "height"), member(extent, "ascent"),
                                 member(extent, "descent"), member(extent, "textFieldWidth"),
                                 member(extent, "textFieldHeight")}) +
                    // wrapped to a width: "aaaa bbbb" is two lines of 24 px
                    setVar("w", call(construct("TextFormat"), "getTextExtent", {text("aaaa bbbb"), number(40)})) +
                    traceJoined({member(var("w"), "width"), member(var("w"), "height")}) + "stop\n"}),
              (Lines{"24 13 10 3 28 17", "24 26"}));
}

// html is switched on before htmlText is assigned, because the flag decides whether the string is
// parsed or kept as it is. Each run is written with a full FONT element of its own, and the bold
// tag sits inside it.
TEST(TextFormatScript, HtmlTextIsWrittenFromTheFormattedText) {
    EXPECT_EQ(play({"stop\n" + create(1, 0, 0, 100, 40) + setMember(tf, "html", flag(true)) +
                    setMember(tf, "htmlText", text("<b>Hi</b> there")) +
                    traceJoined({member(tf, "text"), member(tf, "length")}) + traceJoined({member(tf, "htmlText")}) +
                    // Not html: htmlText is the text as it is.
                    setMember(tf, "html", flag(false)) + setMember(tf, "htmlText", text("<b>raw</b>")) +
                    traceJoined({member(tf, "text")})}),
              (Lines{"Hi there 8",
                     "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" "
                     "LETTERSPACING=\"0\" KERNING=\"0\"><B>Hi</B></FONT><FONT FACE=\"Times New Roman\" SIZE=\"12\" "
                     "COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\"> there</FONT></P>",
                     "<b>raw</b>"}));
}

// The text is replaced after the colour is set, so reading 65280 (0x00FF00) shows that the colour
// is kept for the new text.
TEST(TextFormatScript, TextColorColoursAllTheTextAndWhatComesLater) {
    EXPECT_EQ(play({"stop\n" + create(1, 0, 0, 100, 40) + setMember(tf, "text", text("ab")) +
                    setMember(tf, "textColor", number(0x00FF00)) + setMember(tf, "text", text("later")) +
                    traceJoined({member(call(tf, "getTextFormat"), "color"), member(tf, "textColor")})}),
              (Lines{"65280 65280"}));
}

// ---- drawing ----

TEST(TextFieldDrawing, TheBoxTakesItsColoursAndTheTextItsScrolledLines) {
    // The 30 px box has room for two 13 px lines inside its gutters, so three lines allow a scroll
    // of 2. That leaves "one" out of the drawing and starts it at "two".
    Player player(framesMovie({"stop\n" + create(1, 10, 20, 60, 30) + setMember(tf, "background", flag(true)) +
                               setMember(tf, "backgroundColor", number(0x0000FF)) +
                               setMember(tf, "border", flag(true)) +
                               setMember(tf, "borderColor", number(0xFF0000)) + setMember(tf, "multiline", flag(true)) +
                               setMember(tf, "text", text("one\rtwo\rthree")) + setMember(tf, "scroll", number(2))}));
    player.step();
    EXPECT_EQ(player.host.pixel(40, 35), 0xFF0000FFu);  // inside: the background
    // The top edge: the hairline border, half over the background.
    const std::uint32_t edge = player.host.pixel(40, 20);
    // The hairline is blended, so the test checks ranges and not an exact colour: enough red for
    // the border, and little green, which a mix with the white stage would raise.
    EXPECT_GE((edge >> 16) & 0xFF, 0x60u);
    EXPECT_LT((edge >> 8) & 0xFF, 0x20u);
    EXPECT_EQ(player.host.pixel(5, 35), 0xFFFFFFFFu);   // outside
    // The host records other text calls too, so only entries that begin with DrawText are kept.
    // Comparing the whole list also fails if "one" is drawn or the order changes.
    std::vector<std::string> drawn;
    for (const auto& call : player.host.textCalls) {
        if (call.rfind("DrawText", 0) == 0) drawn.push_back(call);
    }
    // From the second line, 2 px inside the box, baselines 10 px below the top of each 13 px line.
    EXPECT_EQ(drawn, (std::vector<std::string>{"DrawText two at 12,32", "DrawText three at 12,45"}));
}

// The password is checked by what reaches the host: six stars for the six letters of "secret", at
// 2 px from the left and a baseline of 2 + 10 = 12.
TEST(TextFieldDrawing, AHiddenFieldAndAPasswordFieldDrawWhatTheyShould) {
    Player hidden(framesMovie({"stop\n" + create(1, 0, 0, 60, 30) + setMember(tf, "text", text("secret")) +
                               setMember(tf, "_visible", flag(false))}));
    // Only drawing is ruled out. Other recorded calls are allowed, so the test does not demand an
    // empty list.
    hidden.step();
    EXPECT_TRUE(std::none_of(hidden.host.textCalls.begin(), hidden.host.textCalls.end(),
                             [](const std::string& c) { return c.rfind("DrawText", 0) == 0; }));
    Player password(framesMovie({"stop\n" + create(1, 0, 0, 60, 30) + setMember(tf, "text", text("secret")) +
                                 setMember(tf, "password", flag(true))}));
    password.step();
    EXPECT_NE(std::find(password.host.textCalls.begin(), password.host.textCalls.end(), "DrawText ****** at 2,12"),
              password.host.textCalls.end());
}

}  // namespace
