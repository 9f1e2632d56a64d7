/*
 * Paints a field from back to front: background, border, text, caret. Box and caret are built as
 * paths in twips and mapped by toDevice, while the text goes to drawEditText() as a definition
 * made from the field. The caret is placed separately, by measuring the text before it and
 * repeating the alignment arithmetic, so drawCaret() has to agree with how the text itself is laid
 * out. Text and caret both start from the same scrolled-to line and the leading format.
 */
#include "player/display/text_field_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "player/display/text_field_layout.h"

namespace player {
namespace {

// Clamps before the cast because converting an out-of-range double to an integer is undefined. A
// size of 4000 becomes 80000 twips and is held at 65535; a negative margin becomes 0 in an
// unsigned target.
template <typename T>
T clampTo(double v) {
    return static_cast<T>(std::clamp(std::round(v), static_cast<double>(std::numeric_limits<T>::min()),
                                     static_cast<double>(std::numeric_limits<T>::max())));
}

// The codes do not follow the order of TextAlign, where Center comes before Right, so a plain cast
// would swap those two.
std::uint8_t tagAlign(TextAlign a) {
    switch (a) {
    case TextAlign::Right: return 1;
    case TextAlign::Center: return 2;
    case TextAlign::Justify: return 3;
    case TextAlign::Left: break;
    }
    return 0;
}

// The field as the edit-text drawing takes it: its box and the first character's format.
EditTextDef drawingDef(const TextField& field) {
    const TextFormat& f = field.leadingFormat();
    EditTextDef def;
    def.bounds = field.bounds;
    def.wordWrap = field.wordWrap;
    def.multiline = field.multiline;
    // Format lengths are in pixels and the definition takes twips, 20 to the pixel: 12 becomes
    // 240.
    def.fontHeight = clampTo<std::uint16_t>(f.size.value_or(12) * 20);
    // Drops anything above the 24 colour bits and makes the text opaque.
    def.color = 0xFF000000u | (f.color.value_or(0) & 0xFFFFFFu);
    def.align = tagAlign(f.align.value_or(TextAlign::Left));
    def.leftMargin = clampTo<std::uint16_t>(f.leftMargin.value_or(0) * 20);
    def.rightMargin = clampTo<std::uint16_t>(f.rightMargin.value_or(0) * 20);
    def.indent = clampTo<std::uint16_t>(f.indent.value_or(0) * 20);
    def.leading = clampTo<std::int16_t>(f.leading.value_or(0) * 20);
    return def;
}

// The caret of a focused input field: a hairline one line tall before the character it stands at.
// Fields that wrap words have no caret drawn (where their lines break is the drawing's business).
void drawCaret(raster::Canvas& canvas, const TextField& field, const raster::Matrix& toDevice,
               const raster::ColorTransform& colorTransform, const raster::Mask* clip, const EditTextDraw& text) {
    if (!field.focused || !field.input || field.wordWrap) return;
    const std::u16string shown = shownText(field);
    // The stored caret may lie past the end. Masking keeps the length, so an offset into the text
    // also holds in the shown string.
    const std::size_t caret = std::min(field.caret, shown.size());
    const auto [line, start] = caretLine(field);
    const std::size_t firstLine = field.scroll > 1 ? static_cast<std::size_t>(field.scroll - 1) : 0;
    // Besides hiding a caret scrolled off the top, this keeps line - firstLine below from wrapping
    // around, as both are unsigned.
    if ((line > 0 && !field.multiline) || line < firstLine) return;
    // Without a further break the search returns npos, which the minimum turns into the end of the
    // text.
    const std::size_t end = std::min(shown.find_first_of(u"\r\n", start), shown.size());
    const TextMeasure measure{&text.host, text.self, &text.fonts};
    const TextFormat& f = field.leadingFormat();
    const std::u16string_view view(shown);
    const TextExtent before = measureText(measure, f, view.substr(start, caret - start));
    const double lineWidth = measureText(measure, f, view.substr(start, end - start)).width;
    const FieldLayout layout = layOutField(measure, field);
    // Where drawEditText starts the line, in the field's pixels.
    const double innerLeft = field.bounds.xMin / 20.0 + FIELD_GUTTER + f.leftMargin.value_or(0);
    const double innerRight = field.bounds.xMax / 20.0 - FIELD_GUTTER - f.rightMargin.value_or(0);
    double x = innerLeft + (line == 0 ? f.indent.value_or(0) : 0);
    const TextAlign align = f.align.value_or(TextAlign::Left);
    // Right and centred lines discard the indent set above. In a 100 px box without margins the
    // inner edges are 2 and 98; a 40 px line leaves 56 free, so it starts at 58 when right-aligned
    // and at 30 when centred. Justified lines start at the left.
    if (align == TextAlign::Right || align == TextAlign::Center) {
        const double free = innerRight - innerLeft - lineWidth;
        x = innerLeft + (align == TextAlign::Right ? free : free / 2);
    }
    x += before.width;
    const double top =
        field.bounds.yMin / 20.0 + FIELD_GUTTER + static_cast<double>(line - firstLine) * layout.lineHeight;
    const double bottom = top + before.ascent + before.descent;
    // A caret that would cross the bottom of the box is left out rather than cut.
    if (bottom > field.bounds.yMax / 20.0) return;
    raster::Path bar;
    // Back to twips, the unit toDevice expects, as for the box.
    bar.moveTo({static_cast<float>(x * 20), static_cast<float>(top * 20)});
    bar.lineTo({static_cast<float>(x * 20), static_cast<float>(bottom * 20)});
    raster::Paint paint;
    paint.source = 0xFF000000u | (f.color.value_or(0) & 0xFFFFFFu);
    paint.colorTransform = colorTransform;
    raster::Stroke hairline;
    hairline.width = 0;
    canvas.strokePath(bar.transformed(toDevice), hairline, paint, clip);
}

}  // namespace

void drawTextField(raster::Canvas& canvas, const TextField& field, const raster::Matrix& toDevice,
                   const raster::ColorTransform& colorTransform, const raster::Mask* clip, const EditTextDraw* text) {
    if (field.background || field.border) {
        const Rect& b = field.bounds;
        raster::Path box;
        box.moveTo({static_cast<float>(b.xMin), static_cast<float>(b.yMin)});
        box.lineTo({static_cast<float>(b.xMax), static_cast<float>(b.yMin)});
        box.lineTo({static_cast<float>(b.xMax), static_cast<float>(b.yMax)});
        box.lineTo({static_cast<float>(b.xMin), static_cast<float>(b.yMax)});
        box.close();
        const raster::Path device = box.transformed(toDevice);
        // The fill comes first so that the border, centred on the same path, stays visible on top
        // of it.
        if (field.background) {
            raster::Paint fill;
            fill.source = 0xFF000000u | field.backgroundColor;
            fill.colorTransform = colorTransform;
            canvas.fillPath(device, raster::FillRule::NonZero, fill, clip);
        }
        if (field.border) {
            raster::Paint line;
            line.source = 0xFF000000u | field.borderColor;
            line.colorTransform = colorTransform;
            raster::Stroke hairline;
            hairline.width = 0;
            canvas.strokePath(device, hairline, line, clip);
        }
    }
    if (!text) return;
    // Only the text is skipped when empty; the caret below is still drawn, taking its height and
    // colour from the new-text format.
    if (!field.text().empty()) {
        const TextFormat& f = field.leadingFormat();
        const std::size_t firstLine = field.scroll > 1 ? static_cast<std::size_t>(field.scroll - 1) : 0;
        drawEditText(*text, drawingDef(field), shownText(field), f.font.value_or(u"_serif"), f.bold.value_or(false),
                     f.italic.value_or(false), toDevice, colorTransform, firstLine);
    }
    drawCaret(canvas, field, toDevice, colorTransform, clip, *text);
}

}  // namespace player
