// A text field's formatted text (runs split, merged and kept through replacements and range
// formats) and the markup of htmlText, read and written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/display/html_text.h"
#include "player/display/text_field.h"
#include "tests/player/scripted_player.h"

namespace {

using player::FormatRun;
using player::TextField;
using player::TextFormat;

// Turns formatted text into one compact string, so a single comparison covers the text, the run
// boundaries and the formats. describe walks the runs with a running offset and lists only what
// differs from a base format. The fixture's tests edit a field through setText, applyFormat and
// replace, then describe it against the field's newFormat. The markup tests parse and describe
// with the same default format, so the marks are what the tags changed; the last one feeds
// writeMarkup's output back into parseMarkup.
std::string utf8(std::u16string_view s) { return script::toUtf8(s); }

// Each run as its text and, in braces, what differs from `base`: "Hel{b}lo{b,i} world{}".
std::string describe(std::u16string_view text, const std::vector<FormatRun>& runs, const TextFormat& base) {
    std::string out;
    // Runs carry lengths and no positions, so each starts at the sum of those before it: after
    // runs of 3 and 2 the next begins at 5.
    std::size_t at = 0;
    for (const FormatRun& run : runs) {
        const TextFormat& f = run.format;
        std::vector<std::string> marks;
        // A style is listed only where it differs from the base and is on. One switched off
        // against a base that has it leaves no mark.
        if (f.bold != base.bold && f.bold.value_or(false)) marks.push_back("b");
        if (f.italic != base.italic && f.italic.value_or(false)) marks.push_back("i");
        if (f.underline != base.underline && f.underline.value_or(false)) marks.push_back("u");
        if (f.bullet != base.bullet && f.bullet.value_or(false)) marks.push_back("bullet");
        // The cast drops any fraction, and a run without a size reads as size=-1.
        if (f.size != base.size) marks.push_back("size=" + std::to_string(static_cast<int>(f.size.value_or(-1))));
        if (f.color != base.color) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%06x", static_cast<unsigned>(f.color.value_or(0)));
            marks.push_back(std::string("color=") + hex);
        }
        if (f.font != base.font) marks.push_back("font=" + utf8(f.font.value_or(u"?")));
        // Alignment is shown as the enum's number, so a centred paragraph reads align=1.
        if (f.align != base.align) marks.push_back("align=" + std::to_string(static_cast<int>(*f.align)));
        if (f.url != base.url) marks.push_back("url=" + utf8(f.url.value_or(u"?")));
        if (f.target != base.target) marks.push_back("target=" + utf8(f.target.value_or(u"?")));
        if (f.leftMargin != base.leftMargin) marks.push_back("lm=" + std::to_string(static_cast<int>(*f.leftMargin)));
        if (f.tabStops != base.tabStops) marks.push_back("tabs=" + std::to_string(f.tabStops->size()));
        std::string joined;
        for (const auto& m : marks) joined += (joined.empty() ? "" : ",") + m;
        // Text beyond the last run never reaches the output, so runs that fall short of the text
        // show up as a mismatch.
        out += utf8(text.substr(at, run.length)) + "{" + joined + "}";
        at += run.length;
    }
    return out;
}

// Only bold holds a value. applyFormat leaves attributes without one as they were, which lets
// formats pile up on a range.
TextFormat bold() {
    TextFormat f;
    f.bold = true;
    return f;
}

class FormattedText : public ::testing::Test {
protected:
    // Fields need a timeline to belong to; an empty movie's main timeline serves.
    scripted::Player player{scripted::framesMovie({"stop"})};
    // Must stay below player: its constructor takes that player's root, and members are built in
    // this order and destroyed in reverse.
    TextField field{player.runtime().root(), player::Rect{0, 2000, 0, 400}};
    std::string runs() const { return describe(field.text(), field.runs(), field.newFormat); }
};

TEST_F(FormattedText, RangeFormatsSplitRunsAndEqualNeighboursMergeAgain) {
    field.setText(u"Hello world");
    EXPECT_EQ(runs(), "Hello world{}");
    field.applyFormat(0, 5, bold());
    EXPECT_EQ(runs(), "Hello{b} world{}");
    TextFormat italic;
    italic.italic = true;
    // The range crosses the end of the bold run at 5, so it cuts twice: "lo" becomes bold and
    // italic, " wo" italic only.
    field.applyFormat(3, 8, italic);
    EXPECT_EQ(runs(), "Hel{b}lo{b,i} wo{i}rld{}");
    TextFormat plain;
    // Explicit false is needed here. Attributes left without a value would keep the bold and
    // italic, and the runs could not become equal and merge.
    plain.bold = plain.italic = false;
    field.applyFormat(0, 100, plain);  // past the end: to the end
    EXPECT_EQ(runs(), "Hello world{}");
    ASSERT_EQ(field.runs().size(), 1u);
}

TEST_F(FormattedText, FormatOfARangeKeepsOnlyWhatItsCharactersShare) {
    field.setText(u"Hello world");
    field.applyFormat(0, 5, bold());
    TextFormat big;
    big.size = 20;
    field.applyFormat(3, 8, big);
    // All five characters are bold, but "lo" also took the new size, so bold keeps its value and
    // size has none.
    const TextFormat head = field.formatOf(0, 5);
    EXPECT_EQ(head.bold, true);
    EXPECT_FALSE(head.size.has_value());  // 12 then 20
    EXPECT_EQ(head.font, field.newFormat.font);
    // Character 5 is the space, inside the size range but outside the bold one: bold is a definite
    // false here, not a missing value.
    const TextFormat one = field.formatOf(5, 6);
    EXPECT_EQ(one.bold, false);
    EXPECT_EQ(one.size, 20);
    const TextFormat all = field.formatOf(0, 11);
    EXPECT_FALSE(all.bold.has_value());
    EXPECT_FALSE(all.size.has_value());
    EXPECT_EQ(all.color, 0u);
    // An empty range (or one past the text) is the format new text gets.
    field.newFormat.size = 33;
    // The characters on both sides of position 4 have size 20, so 33 can only come from newFormat
    // and not from a neighbour.
    EXPECT_EQ(field.formatOf(4, 4).size, 33);
    EXPECT_EQ(field.formatOf(20, 30).size, 33);
}

TEST_F(FormattedText, ReplacedTextTakesTheNewTextFormatAndTheRestKeepsItsOwn) {
    struct Case {
        // The range is half-open: {2, 8} takes out characters 2 to 7, "llo wo", and leaves "He"
        // and "rld".
        std::size_t begin, end;
        std::u16string with;
        std::string runs;
    };
    // Positions past the text are clamped to its length, 11, so {20, 30} appends. An insertion
    // inside a run splits it: {3, 1} cuts the bold run into "Hel" and "lo".
    const Case cases[] = {
        {5, 5, u"!!", "Hello{b}!!{} world{color=ff0000}"},
        {0, 11, u"x", "x{}"},
        {2, 8, u"", "He{b}rld{color=ff0000}"},
        {20, 30, u"z", "Hello{b} world{color=ff0000}z{}"},
        {3, 1, u"q", "Hel{b}q{}lo{b} world{color=ff0000}"},  // an end before the start is the start
        {4, 7, u"", "Hell{b}orld{color=ff0000}"},
    };
    for (const Case& c : cases) {
        // The cases share one field, so each relies on setText dropping the formats left by the
        // case before.
        field.setText(u"Hello world");
        field.applyFormat(0, 5, bold());
        TextFormat red;
        red.color = 0xFF0000;
        field.applyFormat(5, 11, red);
        field.replace(c.begin, c.end, c.with);
        EXPECT_EQ(runs(), c.runs) << c.begin << " " << c.end;
        // substr in describe clips a last run that is too long, so the lengths are summed
        // separately. After {4, 7} they must give 4 + 4 = 8, the length of "Hellorld".
        std::size_t covered = 0;
        for (const FormatRun& run : field.runs()) covered += run.length;
        EXPECT_EQ(covered, field.text().size());
    }
}

TEST(Markup, ParsedIntoTextAndTheFormatsOfItsTags) {
    const TextFormat base = TextFormat::fieldDefault();
    struct Case {
        std::u16string markup;
        std::string runs;
    };
    // A signed size is relative: +2 on the base's 12 gives 14, because the font tag of size 20 is
    // already closed. The end of a paragraph or list item yields \r only when more text follows,
    // and unknown entities stay as written.
    const Case cases[] = {
        {u"<b>bold</b> plain", "bold{b} plain{}"},
        {u"<B>caps</B>", "caps{b}"},
        {u"<p>one</p><p>two</p>", "one\rtwo{}"},
        {u"a<br>b<BR/>c", "a\rb\rc{}"},
        {u"<font size=\"20\" color=\"#FF0000\">big</font><font size='+2'>up</font>",
         "big{size=20,color=ff0000}up{size=14}"},
        {u"<font face=\"_sans\">f</font>", "f{font=_sans}"},
        {u"&lt;t&gt; &amp; &quot;&apos; &#65;&#x42; &bogus; & x", "<t> & \"' AB &bogus; & x{}"},
        {u"<blink>kept</blink>", "kept{}"},
        {u"<b>cut <i", "cut {b}"},  // an unfinished tag ends the markup
        {u"<p align=\"center\">c</p>", "c{align=1}"},
        {u"<a href=\"u.html\" target=\"_blank\">link</a>", "link{url=u.html,target=_blank}"},
        {u"<textformat leftmargin=\"5\" tabstops=\"10,20\">t</textformat>", "t{lm=5,tabs=2}"},
        {u"<li>item</li>after", "item{bullet}\rafter{}"},
        {u"<b><i>both</b> i</i>", "both{b,i} i{i}"},  // a closing tag closes what it opened
        {u"", ""},
    };
    for (const Case& c : cases) {
        const player::MarkupText parsed = player::parseMarkup(c.markup, base);
        EXPECT_EQ(describe(parsed.text, parsed.runs, base), c.runs) << utf8(c.markup);
    }
}

TEST(Markup, WrittenAsParagraphsOfFontRunsWithStylesInside) {
    const TextFormat base = TextFormat::fieldDefault();
    TextFormat boldRed = base;
    boldRed.bold = true;
    boldRed.color = 0xFF0000;
    TextFormat centred = base;
    centred.align = player::TextAlign::Center;
    centred.url = u"a&b";
    const std::u16string text = u"Hi you\rnext";
    // The lengths add up to the 11 characters of the text. The third run is just the \r, which
    // closes the paragraph instead of producing a FONT element of its own.
    const std::vector<FormatRun> runs = {{3, base}, {3, boldRed}, {1, base}, {4, centred}};
    EXPECT_EQ(utf8(player::writeMarkup(text, runs, base)),
              "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
              "KERNING=\"0\">Hi </FONT><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#FF0000\" "
              "LETTERSPACING=\"0\" KERNING=\"0\"><B>you</B></FONT></P><P ALIGN=\"CENTER\"><FONT FACE=\"Times New "
              "Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\"><A HREF=\"a&amp;b\" "
              "TARGET=\"\">next</A></FONT></P>");
    // No text is one empty paragraph in the given format.
    EXPECT_EQ(utf8(player::writeMarkup(u"", {}, base)),
              "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
              "KERNING=\"0\"></FONT></P>");
}

TEST(Markup, WhatIsWrittenReadsBackTheSame) {
    const TextFormat base = TextFormat::fieldDefault();
    for (const std::u16string markup : {u"<b>bold</b> <i>it</i> <u>u</u>", u"<p>one</p><p align=\"right\">two</p>",
                                         u"<font size=\"30\" color=\"#123456\">a &lt; b</font>"}) {
        const player::MarkupText first = player::parseMarkup(markup, base);
        const player::MarkupText again = player::parseMarkup(player::writeMarkup(first.text, first.runs, base), base);
        // Descriptions are compared, not markup, since the writer spells out the face, size and
        // colour even where the input had none.
        EXPECT_EQ(describe(again.text, again.runs, base), describe(first.text, first.runs, base)) << utf8(markup);
    }
}

}  // namespace
