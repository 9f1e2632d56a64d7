#include "player/display/text_field_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "player/display/text_field_layout.h"

namespace player {
namespace {

template <typename T>
T clampTo(double v) {
    return static_cast<T>(std::clamp(std::round(v), static_cast<double>(std::numeric_limits<T>::min()),
                                     static_cast<double>(std::numeric_limits<T>::max())));
}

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
    def.fontHeight = clampTo<std::uint16_t>(f.size.value_or(12) * 20);
    def.color = 0xFF000000u | (f.color.value_or(0) & 0xFFFFFFu);
    def.align = tagAlign(f.align.value_or(TextAlign::Left));
    def.leftMargin = clampTo<std::uint16_t>(f.leftMargin.value_or(0) * 20);
    def.rightMargin = clampTo<std::uint16_t>(f.rightMargin.value_or(0) * 20);
    def.indent = clampTo<std::uint16_t>(f.indent.value_or(0) * 20);
    def.leading = clampTo<std::int16_t>(f.leading.value_or(0) * 20);
    return def;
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
    if (!text || field.text().empty()) return;
    const TextFormat& f = field.leadingFormat();
    const std::size_t firstLine = field.scroll > 1 ? static_cast<std::size_t>(field.scroll - 1) : 0;
    drawEditText(*text, drawingDef(field), shownText(field), f.font.value_or(u"_serif"), f.bold.value_or(false),
                 f.italic.value_or(false), toDevice, colorTransform, firstLine);
}

}  // namespace player
