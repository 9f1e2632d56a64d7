// Edit text laid out by the player and drawn through the host's text calls (a stub host whose font
// is 10 px above and 3 px below the baseline and 6 px per character).
#include <gtest/gtest.h>

#include <algorithm>

#include "player/display/edit_text.h"
#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"

namespace {

using namespace movie_writer;
using player_test::StubHost;

std::vector<std::string> drawCalls(const StubHost& host) {
    std::vector<std::string> calls;
    for (const auto& call : host.textCalls) {
        if (call.rfind("DrawText", 0) == 0) calls.push_back(call);
    }
    return calls;
}

// One field of 100 x 60 px at the stage's corner (stage 100 x 100 px drawn 1:1).
std::vector<std::string> draw(const EditText& field, std::uint8_t version = 10, StubHost* keep = nullptr) {
    MovieWriter movie(100, 100, version);
    movie.tag(code::DefineFont2, font2Body(2, "_sans", {}));
    movie.tag(code::DefineEditText, editTextBody(1, field));
    movie.place2(Place::object(1, 1));
    movie.showFrame();
    StubHost local(100, 100);
    StubHost& host = keep ? *keep : local;
    EXPECT_TRUE(host.load(movie.finish()));
    host.step();
    return drawCalls(host);
}

EditText field(const std::string& text) {
    EditText f;
    f.bounds = {0, 2000, 0, 1200};
    f.fontId = 2;
    f.fontHeight = 260;  // 13 px
    f.text = text;
    return f;
}

TEST(EditText, LinesAreAlignedInsideTheMargins) {
    // Inside a 2 px gutter: left at 2, right ends at 98, centre around 50; baseline 2 + 10.
    EditText left = field("abc");
    EXPECT_EQ(draw(left), (std::vector<std::string>{"DrawText abc at 2,12"}));
    EditText right = field("abc");
    right.layout = true;
    right.align = 1;
    EXPECT_EQ(draw(right), (std::vector<std::string>{"DrawText abc at 80,12"}));
    EditText centre = right;
    centre.align = 2;
    EXPECT_EQ(draw(centre), (std::vector<std::string>{"DrawText abc at 41,12"}));
    EditText margins = right;
    margins.align = 0;
    margins.leftMargin = 200;  // 10 px
    EXPECT_EQ(draw(margins), (std::vector<std::string>{"DrawText abc at 12,12"}));
}

TEST(EditText, WordWrapBreaksAtSpacesToFitTheWidth) {
    // 96 px inside the gutters: 16 characters a line.
    EditText f = field("aaaa bbbb cccc dddd eeee");
    f.wordWrap = true;
    f.multiline = true;
    EXPECT_EQ(draw(f), (std::vector<std::string>{"DrawText aaaa bbbb cccc at 2,12", "DrawText dddd eeee at 2,25"}));
}

TEST(EditText, HtmlIsReducedToItsText) {
    EditText f = field("<p align=\"left\"><font face=\"_sans\" color=\"#ff0000\">Hi &amp; <b>you</b></font></p>");
    f.html = true;
    f.multiline = true;
    EXPECT_EQ(draw(f), (std::vector<std::string>{"DrawText Hi & you at 2,12"}));
}

TEST(EditText, TextBeforeVersion6GoesThroughTheHostsCodePage) {
    StubHost host(100, 100);
    EXPECT_EQ(draw(field("abc"), 5, &host), (std::vector<std::string>{"DrawText [abc] at 2,12"}));
    host.step(2);
    // The text and the font's name, each converted once.
    EXPECT_EQ(std::count(host.textCalls.begin(), host.textCalls.end(), "MultiByteToUnicode"), 2);
    // From version 6 the bytes are UTF-8: two bytes make one character.
    StubHost utf8(100, 100);
    const auto calls = draw(field("\xC3\xA9"), 6, &utf8);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::count(utf8.textCalls.begin(), utf8.textCalls.end(), "MultiByteToUnicode"), 0);
}

TEST(EditText, FontsAreMadeOnceAndDeletedWithThePlayer) {
    StubHost host(100, 100);
    draw(field("abc"), 10, &host);
    host.step(3);
    EXPECT_EQ(std::count(host.textCalls.begin(), host.textCalls.end(), "CreateFont 13"), 1);
    EXPECT_EQ(std::count(host.textCalls.begin(), host.textCalls.end(), "DeleteFont"), 0);
    EXPECT_EQ(drawCalls(host).size(), 4u);
    host.destroyPlayer();
    EXPECT_EQ(std::count(host.textCalls.begin(), host.textCalls.end(), "DeleteFont"), 1);
}

TEST(EditText, Utf8DecodingReplacesBrokenSequences) {
    EXPECT_EQ(player::utf8ToUtf16("a\xC3\xA9z"), u"a\u00E9z");
    EXPECT_EQ(player::utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(player::utf8ToUtf16("\xC3"), u"\uFFFD");
    EXPECT_EQ(player::utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // a surrogate is not a character
}

}  // namespace
