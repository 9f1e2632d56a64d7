/*
 * Turns text and a format into line counts and sizes, and from those derives scroll limits and
 * automatic box sizes. measureText() does the measuring through the host's selected font;
 * layOutField() feeds it the shown text and works out how many lines fit the box. scrollToCaret()
 * and fitToText() then write the results back to the field, whose bounds are in twips while the
 * measuring is in pixels. Scroll positions count from 1, but caretLine() counts from 0.
 */
#include "player/display/text_field_layout.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace player {
namespace {

// Font sizes the host is asked for; others are measured as if there were no fonts.
constexpr double MAX_FONT_PIXELS = 2048;

double pixels(std::int32_t twips) { return twips / 20.0; }

// The limit of 1e8 px gives 2e9 twips, which still fits 32 bits.
std::int32_t twips(double px) { return static_cast<std::int32_t>(std::lround(std::clamp(px, -1e8, 1e8) * 20)); }

}  // namespace

TextExtent measureText(const TextMeasure& measure, const TextFormat& format, std::u16string_view text,
                       double wrapWidth) {
    const double size = format.size.value_or(12);
    double ascent = std::max(size, 0.0), descent = 0;
    std::function<std::int32_t(std::u16string_view)> width = [](std::u16string_view) { return 0; };
    // The upper size limit also keeps the rounded size within the 16 bits passed to the font
    // cache.
    if (measure.host && measure.self && measure.fonts && size >= 1 && size <= MAX_FONT_PIXELS) {
        void* font = measure.fonts->get(*measure.host, measure.self, format.font.value_or(u"_serif"),
                                        static_cast<std::uint16_t>(std::lround(size)), format.bold.value_or(false),
                                        format.italic.value_or(false));
        if (font) {
            // Metrics and widths are asked for by instance, not by font, so the font has to be
            // selected first.
            measure.host->selectFont(measure.self, font);
            if (const auto metrics = measure.host->fontMetrics(measure.self)) {
                ascent = metrics->ascent;
                descent = metrics->descent;
                // Replaced only once metrics are known, so height and width come either both from
                // the host or both from the fallback. The captured reference is used only during
                // this call.
                width = [&measure](std::u16string_view line) {
                    return measure.host->textWidth(measure.self, line).value_or(0);
                };
            }
        }
    }
    // Capped so that the cast to 32 bits holds. Zero or a negative width, as from a box narrower
    // than its margins, turns wrapping off.
    const double wrap = std::min(wrapWidth, 1e8);
    const auto lines = breakLines(std::u16string(text), wrap > 0, static_cast<std::int32_t>(wrap), width);
    TextExtent extent;
    extent.ascent = ascent;
    extent.descent = descent;
    extent.lines = std::max<std::size_t>(lines.size(), 1);
    for (const auto& line : lines) extent.width = std::max(extent.width, static_cast<double>(width(line)));
    const double leading = format.leading.value_or(0);
    // Leading goes between lines, not after the last: 3 lines of 10 + 3 with leading 2 are 39 + 4
    // = 43 high.
    extent.height = static_cast<double>(extent.lines) * (ascent + descent) +
                    static_cast<double>(extent.lines - 1) * leading;
    return extent;
}

// The top line at which the last line is also the last visible one: 10 lines with 4 visible give
// 7. Text that fits gives 1, so the result can serve as the upper bound of a clamp starting at 1.
std::int32_t FieldLayout::maxScroll() const {
    const auto lines = static_cast<std::int64_t>(extent.lines);
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, lines - visibleLines + 1));
}

std::int32_t FieldLayout::bottomScroll(std::int32_t scroll) const {
    const std::int64_t last = static_cast<std::int64_t>(scroll) + visibleLines - 1;
    return static_cast<std::int32_t>(std::min<std::int64_t>(last, static_cast<std::int64_t>(extent.lines)));
}

std::u16string shownText(const TextField& field) {
    if (field.password) return std::u16string(field.text().size(), u'*');
    return field.text();
}

FieldLayout layOutField(const TextMeasure& measure, const TextField& field) {
    const TextFormat& format = field.leadingFormat();
    const double boxWidth = pixels(field.bounds.xMax) - pixels(field.bounds.xMin);
    const double boxHeight = pixels(field.bounds.yMax) - pixels(field.bounds.yMin);
    const double wrap = field.wordWrap ? boxWidth - 2 * FIELD_GUTTER - format.leftMargin.value_or(0) -
                                             format.rightMargin.value_or(0)
                                       : 0;
    FieldLayout layout;
    layout.extent = measureText(measure, format, shownText(field), wrap);
    const double line = layout.extent.ascent + layout.extent.descent;
    layout.lineHeight = line + format.leading.value_or(0);
    // Lines whose whole height fits inside the gutters; at least the first one.
    const double inner = boxHeight - 2 * FIELD_GUTTER;
    // The height check leaves the default of one line for a box that is too low; the other guards
    // the division, since negative leading can bring lineHeight to zero or below.
    if (inner >= line && layout.lineHeight > 0) {
        // The first line needs no leading. With 96 px inside, lines of 14 and leading 2, (96 - 14)
        // / 16 rounds down to 5, plus 1 makes 6 lines, which take 94 px.
        const double fitting = std::floor((inner - line) / layout.lineHeight) + 1;
        layout.visibleLines = static_cast<std::int32_t>(std::min(fitting, 1e9));
    }
    return layout;
}

CaretLine caretLine(const TextField& field) {
    const std::u16string& text = field.text();
    const std::size_t caret = std::min(field.caret, text.size());
    CaretLine at;
    for (std::size_t i = 0; i < caret; ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            ++at.line;
            at.start = i + 1;
        }
    }
    return at;
}

void scrollToCaret(const TextMeasure& measure, TextField& field) {
    if (field.wordWrap || !field.multiline) return;
    const FieldLayout layout = layOutField(measure, field);
    // Moves to the 1-based count of scroll; the cap keeps the value within 32 bits.
    const auto line = static_cast<std::int64_t>(std::min<std::size_t>(caretLine(field).line, 1u << 30)) + 1;
    if (line < field.scroll) field.scroll = static_cast<std::int32_t>(line);
    if (line > layout.bottomScroll(field.scroll)) {
        field.scroll = static_cast<std::int32_t>(std::max<std::int64_t>(1, line - layout.visibleLines + 1));
    }
    field.scroll = std::clamp(field.scroll, 1, layout.maxScroll());
}

void fitToText(const TextMeasure& measure, TextField& field) {
    if (field.autoSize != AutoSize::None) {
        const FieldLayout layout = layOutField(measure, field);
        const TextFormat& format = field.leadingFormat();
        Rect& box = field.bounds;
        if (!field.wordWrap) {
            // Text 50 px wide without margins gives 54 px, or 1080 twips.
            const std::int32_t width = twips(layout.extent.width + 2 * FIELD_GUTTER + format.leftMargin.value_or(0) +
                                             format.rightMargin.value_or(0));
            switch (field.autoSize) {
            case AutoSize::Left:
            case AutoSize::None:
                box.xMax = box.xMin + width;
                break;
            case AutoSize::Right:
                box.xMin = box.xMax - width;
                break;
            case AutoSize::Center: {
                // Summed in 64 bits, as two 32-bit edges can overflow. A box from 100 to 500 has
                // its centre at 300, so a width of 1080 makes it run from -240 to 840.
                const std::int64_t centre = (static_cast<std::int64_t>(box.xMin) + box.xMax) / 2;
                box.xMin = static_cast<std::int32_t>(centre - width / 2);
                // Derived from xMin rather than from the centre, so an odd width loses nothing to
                // the halving.
                box.xMax = box.xMin + width;
                break;
            }
            }
        }
        box.yMax = box.yMin + twips(layout.extent.height + 2 * FIELD_GUTTER);
    }
    // Laid out afresh because the new box height changes how many lines are visible. This also
    // runs without autoSize, so shortened text pulls the scroll position back.
    field.scroll = std::clamp(field.scroll, 1, layOutField(measure, field).maxScroll());
}

}  // namespace player
