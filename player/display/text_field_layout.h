// A text field's lines and sizes as the host's device fonts measure them, in pixels of the field's
// own space: what textWidth, textHeight, the scroll limits and autoSize need. A field is measured
// in the format of its first character, as it is drawn. Without the host's text services a line is
// as tall as its font size and has no width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "player/display/edit_text.h"
#include "player/display/text_field.h"
#include "player/host_services.h"

namespace player {

// The host's fonts as measuring needs them; any member null: nothing can be measured.
struct TextMeasure {
    const HostServices* host = nullptr;
    PlayerInstance* self = nullptr;
    DeviceFontCache* fonts = nullptr;
};

// Pixels a field keeps free inside its box on each side.
inline constexpr double FIELD_GUTTER = 2;

struct TextExtent {
    double width = 0, height = 0, ascent = 0, descent = 0;
    std::size_t lines = 1;
};

// `text` in one format, broken at its line breaks and (wrapWidth > 0) wrapped to that width.
TextExtent measureText(const TextMeasure& measure, const TextFormat& format, std::u16string_view text,
                       double wrapWidth = 0);

struct FieldLayout {
    TextExtent extent;           // of the shown text
    double lineHeight = 0;       // one line with its leading
    std::int32_t visibleLines = 1;
    std::int32_t maxScroll() const;
    std::int32_t bottomScroll(std::int32_t scroll) const;
};

FieldLayout layOutField(const TextMeasure& measure, const TextField& field);

// What the field shows: its text, or one "*" per character for a password field.
std::u16string shownText(const TextField& field);

// The line the caret stands on (from 0) and where that line starts, counting the line breaks of the
// shown text only (a word-wrapped field's own breaks are not counted).
struct CaretLine {
    std::size_t line = 0, start = 0;
};
CaretLine caretLine(const TextField& field);

// Scrolls the field so that the caret's line shows (fields without word wrap).
void scrollToCaret(const TextMeasure& measure, TextField& field);

// With autoSize, the box takes the text's size (its height only when the text wraps), kept at the
// chosen edge; otherwise nothing changes. The scroll position stays within the new limits.
void fitToText(const TextMeasure& measure, TextField& field);

}  // namespace player
