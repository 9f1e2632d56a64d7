// The markup text fields take in htmlText: P (ALIGN), BR, B, I, U, FONT (FACE, SIZE, COLOR), A
// (HREF, TARGET), LI, SPAN, TEXTFORMAT (margins, indents, LEADING, TABSTOPS) and the entities
// &lt; &gt; &amp; &quot; &apos; &nbsp; &#N; &#xH;. Tag and attribute names ignore case; unknown
// tags are dropped with their text kept; paragraphs and BR become CR. Pure functions; any input is
// accepted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "player/display/text_field.h"

namespace player {

struct MarkupText {
    std::u16string text;
    std::vector<FormatRun> runs;
};

// The text and its formats, each tag changing `base` (a complete format) for what it encloses.
MarkupText parseMarkup(std::u16string_view markup, const TextFormat& base);

// The markup of formatted text: each paragraph as <P ALIGN="..."> holding one FONT element per
// run (FACE, SIZE, COLOR, LETTERSPACING, KERNING), with A, B, I and U inside where set. An empty
// paragraph shows `empty`'s font.
std::u16string writeMarkup(std::u16string_view text, const std::vector<FormatRun>& runs, const TextFormat& empty);

}  // namespace player
