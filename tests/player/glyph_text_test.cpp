// Edit text drawn with embedded glyphs: where lines start and end under each alignment, word wrap
// and paragraph breaks, characters the font lacks, the box that clips the text, and device text
// left to the host.
#include <gtest/gtest.h>

#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"

namespace {

using namespace movie_writer;
using player_test::StubHost;

constexpr std::uint32_t BLACK = 0xFF000000u, WHITE = 0xFFFFFFFFu;

// A field at the stage's origin, 20 px text (k = 400 / 1024): a block is 10 px wide and 15.6 px
// tall, the advance 11.7 px, the ascent 16 px; the first baseline 2 + 16 = 18 px down.
StubHost& show(StubHost& host, EditText field) {
    MovieWriter movie(100, 100);
    movie.background(0xFFFFFF);
    movie.tag(code::DefineFont2, blockyFont());
    field.fontId = 1;
    field.fontHeight = 400;
    field.useOutlines = true;
    movie.tag(code::DefineEditText, editTextBody(2, field));
    movie.place2(Place::object(1, 2));
    movie.showFrame();
    EXPECT_TRUE(host.load(movie.finish()));
    host.step();
    return host;
}

EditText box(int widthPx, int heightPx, const std::string& text) {
    EditText f;
    f.bounds = {0, widthPx * 20, 0, heightPx * 20};
    f.text = text;
    return f;
}

TEST(GlyphText, AlignmentPlacesTheLineBetweenTheGutters) {
    struct Case {
        const char* name;
        std::uint8_t align;
        int inked, blank;  // columns on row 10
    };
    const Case cases[] = {
        {"left from the 2 px gutter", 0, 3, 1},
        {"right: the line's advance ends 2 px inside", 1, 95, 72},
        {"centre", 2, 43, 36},
    };
    for (const Case& c : cases) {
        StubHost host(100, 100);
        EditText f = box(100, 100, "AA");
        f.layout = true;
        f.align = c.align;
        show(host, f);
        EXPECT_EQ(host.pixel(c.inked, 10), BLACK) << c.name;
        EXPECT_EQ(host.pixel(c.blank, 10), WHITE) << c.name;
    }
}

TEST(GlyphText, BaselinesFollowAscentDescentAndLeading) {
    StubHost host(100, 100);
    show(host, box(100, 100, "A\rA"));
    EXPECT_EQ(host.pixel(7, 10), BLACK);   // first line: ink from 2.4 to 18 px
    EXPECT_EQ(host.pixel(7, 20), WHITE);   // between: the first line's descent
    EXPECT_EQ(host.pixel(7, 30), BLACK);   // second baseline 18 + 4 + 16 = 38 px
    EXPECT_EQ(host.pixel(7, 40), WHITE);
}

TEST(GlyphText, WordWrapBreaksBeforeTheWordThatCrossesTheRightEdge) {
    StubHost host(100, 100);
    EditText f = box(30, 100, "AA AA");
    f.wordWrap = true;
    f.multiline = true;
    show(host, f);
    EXPECT_EQ(host.pixel(7, 10), BLACK);
    EXPECT_EQ(host.pixel(7, 30), BLACK);   // the second word on the second line
    EXPECT_EQ(host.pixel(40, 10), WHITE);  // not on the first
    // Without word wrap the line runs on, clipped by the field's box.
    StubHost unwrapped(100, 100);
    EditText g = box(30, 100, "AA AA");
    show(unwrapped, g);
    EXPECT_EQ(unwrapped.pixel(7, 30), WHITE);
    EXPECT_EQ(unwrapped.pixel(20, 10), BLACK);  // the second block
    EXPECT_EQ(unwrapped.pixel(31, 10), WHITE);  // the third block would be here, beyond the box
}

TEST(GlyphText, MissingCharactersTakeNoRoomAndASpaceAQuarterEm) {
    StubHost host(100, 100);
    show(host, box(100, 100, "ABA"));  // no 'B': the second block right after the first
    EXPECT_EQ(host.pixel(15, 10), BLACK);
    StubHost spaced(100, 100);
    show(spaced, box(100, 100, "A A"));  // no space glyph: a quarter em (5 px) between
    EXPECT_EQ(spaced.pixel(15, 10), WHITE);
    EXPECT_EQ(spaced.pixel(20, 10), BLACK);
}

TEST(GlyphText, AFieldInAButtonsUpStateIsDrawnToo) {
    MovieWriter movie(100, 100);
    movie.background(0xFFFFFF);
    movie.tag(code::DefineFont2, blockyFont());
    EditText f = box(100, 100, "A");
    f.fontId = 1;
    f.fontHeight = 400;
    f.useOutlines = true;
    movie.tag(code::DefineEditText, editTextBody(2, f));
    // DefineButton2: one up record of the field at depth 1, no actions.
    Bytes button;
    putU16(button, 3);
    putU8(button, 0);
    putU16(button, 0);
    putU8(button, 0x01);
    putU16(button, 2);
    putU16(button, 1);
    putMatrix(button, Matrix::translate(400, 400));
    putColorTransform(button, ColorTransform{}, true);
    putU8(button, 0);
    movie.tag(34, button);
    movie.place2(Place::object(1, 3));
    movie.showFrame();
    StubHost host(100, 100);
    ASSERT_TRUE(host.load(movie.finish()));
    host.step();
    EXPECT_EQ(host.pixel(27, 30), BLACK);  // the block, 20 px right and down
    EXPECT_EQ(host.pixel(7, 10), WHITE);
}

TEST(GlyphText, DeviceTextIsNotDrawnWithGlyphs) {
    MovieWriter movie(100, 100);
    movie.background(0xFFFFFF);
    movie.tag(code::DefineFont2, blockyFont());
    EditText f = box(100, 100, "AA");
    f.fontId = 1;
    f.fontHeight = 400;
    movie.tag(code::DefineEditText, editTextBody(2, f));
    movie.place2(Place::object(1, 2));
    movie.showFrame();
    StubHost host(100, 100);
    ASSERT_TRUE(host.load(movie.finish()));
    host.step();
    EXPECT_EQ(host.pixel(7, 10), WHITE);
}

}  // namespace
