/*
 * Lays out a field's text as positioned glyph outlines and underlines, and later fills them on a
 * canvas. layOutGlyphText gives every character a format, cuts the text at line breaks and
 * measures each paragraph's characters; a Layouter then wraps them into lines and places those.
 * The Layouter carries the baseline from one paragraph to the next, so paragraphs must reach it in
 * text order. The finished layout points into the fonts' glyph outlines, so the fonts must outlive
 * it until drawGlyphText has run.
 */
#include "player/display/glyph_text.h"

#include <algorithm>
#include <cmath>

#include "player/display/edit_text.h"
#include "player/display/text_field_layout.h"

namespace player {
namespace {

constexpr float GUTTER = 40;          // twips kept free inside the box on each side
constexpr float TAB_EVERY = 40 * 20;  // tab stops beyond those given, every 40 px

bool isBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
// A no-break space counts too, so a line may also wrap after one.
bool isSpace(char16_t c) { return c == u' ' || c == u'\u00A0'; }

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// One character of a paragraph with what drawing it takes.
struct Item {
    char16_t c = 0;
    // Borrowed from the field's runs or its new-text format, so the field must not change during
    // layout.
    const TextFormat* format = nullptr;
    const GlyphFont* font = nullptr;
    int glyph = -1;      // index into the font's glyphs; -1 draws nothing
    float advance = 0;   // twips, letter spacing and kerning included
    float scale = 0;     // font units to twips
    float ascent = 0, descent = 0;
};

// Points to twips: the default 12 gives 240. A negative size counts as 0.
float sizeOf(const TextFormat& f) { return static_cast<float>(std::max(0.0, f.size.value_or(12)) * 20); }
float px(const std::optional<double>& v) { return static_cast<float>(v.value_or(0) * 20); }

int glyphOf(const GlyphFont& font, char16_t c) {
    for (std::size_t i = 0; i < font.codes.size() && i < font.glyphs.size(); ++i) {
        if (font.codes[i] == c) return static_cast<int>(i);
    }
    return -1;
}

// The index must be a real glyph, not the -1 of glyphOf, because it is used unchecked on the
// outlines.
float glyphAdvance(const GlyphFont& font, int glyph, float scale) {
    if (font.hasLayout && static_cast<std::size_t>(glyph) < font.advances.size()) return font.advances[std::size_t(glyph)] * scale;
    // Without layout: the outline's right edge, or a quarter em for an empty one.
    const raster::Path& outline = font.glyphs[std::size_t(glyph)];
    if (outline.points.empty()) return font.emSquare * scale / 4;
    float right = outline.points.front().x;
    for (const raster::Point& p : outline.points) right = std::max(right, p.x);
    return right * scale;
}

// The binary search needs the pairs sorted by first, then second character. The result is in font
// units, so the caller scales it.
float kerningOf(const GlyphFont& font, char16_t first, char16_t second) {
    const GlyphFont::Kerning key{first, second, 0};
    const auto it = std::lower_bound(font.kerning.begin(), font.kerning.end(), key, [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    return it != font.kerning.end() && it->first == first && it->second == second ? it->adjustment : 0.0f;
}

// Measures one character in twips. At size 12 with an em square of 1024 the scale is 240 / 1024,
// about 0.234; a font without layout gets ascent 192 and descent 48. With no usable font the
// ascent and descent are still set, so the line keeps its height though nothing is drawn.
Item itemOf(char16_t c, const TextFormat& format, const GlyphFontFinder& findFont) {
    Item item;
    item.c = c;
    item.format = &format;
    item.font = findFont(format);
    const float size = sizeOf(format);
    if (item.font && item.font->emSquare > 0) {
        item.scale = size / item.font->emSquare;
        if (item.font->hasLayout) {
            item.ascent = item.font->ascent * item.scale;
            item.descent = item.font->descent * item.scale;
        } else {
            item.ascent = 0.8f * size;
            item.descent = 0.2f * size;
        }
        // A no-break space borrows the glyph of the ordinary space.
        item.glyph = glyphOf(*item.font, isSpace(c) ? u' ' : c);
        if (item.glyph >= 0) {
            item.advance = glyphAdvance(*item.font, item.glyph, item.scale);
        } else if (isSpace(c)) {
            item.advance = size / 4;
        }
    } else {
        item.ascent = 0.8f * size;
        item.descent = 0.2f * size;
    }
    // Letter spacing goes only to characters that take room, so one missing from the font keeps an
    // advance of 0.
    if (item.glyph >= 0 || isSpace(c) || c == u'\t') item.advance += px(format.letterSpacing);
    return item;
}

struct Line {
    std::size_t begin = 0, end = 0;  // items [begin, end) of the paragraph, trailing spaces included
    std::size_t contentEnd = 0;      // end without trailing spaces
    float start = 0;                 // x of the first item before alignment
    bool wrapped = false;            // ended by word wrap, not by the paragraph's end
};

// Breaks paragraphs into lines and appends their glyphs to the layout. The margins and tab stops
// belong to the current paragraph, while the baseline, line count and horizontal extent run
// through the whole text, so one instance serves exactly one layout.
class Layouter {
public:
    Layouter(const TextField& field, GlyphTextLayout& out) : field_(field), out_(out) {}

    // Sets the margins and tab stops first, since tabStop and place read them, then breaks all
    // lines before placing any. The format is that of the paragraph's first character and governs
    // margins, indent, alignment and leading.
    void paragraph(const std::vector<Item>& items, const TextFormat& format) {
        const Rect& r = field_.bounds;
        const float left = float(r.xMin) + GUTTER + px(format.leftMargin) + px(format.blockIndent);
        right_ = float(r.xMax) - GUTTER - px(format.rightMargin);
        left_ = left;
        tabStops_ = format.tabStops ? &*format.tabStops : nullptr;
        std::vector<Line> lines;
        std::size_t i = 0;
        bool first = true;
        do {
            Line line;
            line.begin = i;
            line.start = first ? left + px(format.indent) : left;
            first = false;
            float x = line.start;
            std::size_t lastBreak = 0;  // item index after the last space run of the line, 0 for none
            while (i < items.size()) {
                const Item& item = items[i];
                const float next = item.c == u'\t' ? tabStop(x) : x + item.advance;
                // Spaces never cause a wrap; they may hang past the right edge. Requiring i >
                // line.begin gives each line at least one item, so the loop advances even in a box
                // narrower than a character.
                if (field_.wordWrap && !isSpace(item.c) && next > right_ && i > line.begin) {
                    // Goes back to the start of the word that did not fit; a word with no space
                    // before it on the line is split here instead. With 400 twips of room and 100
                    // per character, "ab cd" overflows at "d", returns to item 3 and puts "cd" on
                    // the next line.
                    if (lastBreak > line.begin) {
                        i = lastBreak;
                    }
                    line.wrapped = true;
                    break;
                }
                x = next;
                ++i;
                if (isSpace(item.c)) {
                    while (i < items.size() && isSpace(items[i].c)) x += items[i++].advance;
                    // The whole run of spaces has been taken, so a wrapped line starts with a word
                    // and not with leftover spaces.
                    lastBreak = i;
                }
            }
            line.end = i;
            line.contentEnd = i;
            while (line.contentEnd > line.begin && isSpace(items[line.contentEnd - 1].c)) --line.contentEnd;
            lines.push_back(line);
        } while (i < items.size());
        for (const Line& line : lines) place(items, line, format);
    }

    // Gives a blank line the height of its format by measuring a space. It adds no glyphs and
    // leaves the horizontal extent alone.
    void emptyParagraph(const TextFormat& format, const GlyphFontFinder& findFont) {
        const Item probe = itemOf(u' ', format, findFont);
        advanceBaseline(probe.ascent, probe.descent, px(format.leading));
    }

private:
    // Takes the first listed stop strictly beyond x, so a tab that starts on a stop moves to a
    // later one. Past the list, stops repeat from the left margin: with left_ 40 and x 900,
    // floor(860 / 800) + 1 is 2, giving 1640.
    float tabStop(float x) const {
        if (tabStops_) {
            for (const double stop : *tabStops_) {
                const float at = left_ + static_cast<float>(stop * 20);
                if (at > x) return at;
            }
        }
        return left_ + (std::floor((x - left_) / TAB_EVERY) + 1) * TAB_EVERY;
    }

    // Leading is added below its own line, so it shows up only when another line follows. With the
    // box top at 0, ascent 192, descent 48 and no leading, the baselines are 232 and then 232 + 48
    // + 192 = 472. The line count must rise last, as the tests for the first line depend on it.
    void advanceBaseline(float ascent, float descent, float leading) {
        baseline_ = lines_ == 0 ? float(field_.bounds.yMin) + GUTTER + ascent : baseline_ + lastDescent_ + lastLeading_ + ascent;
        if (lines_ == 0) out_.yMin = baseline_ - ascent;
        out_.yMax = lines_ == 0 ? baseline_ + descent : std::max(out_.yMax, baseline_ + descent);
        lastDescent_ = descent;
        lastLeading_ = leading;
        ++lines_;
    }

    // Measures the line, moves the baseline, then aligns and emits it. The width stops at
    // contentEnd, so trailing spaces do not push right-aligned or centred text away from its edge,
    // while the height also counts those spaces.
    void place(const std::vector<Item>& items, const Line& line, const TextFormat& format) {
        float ascent = 0, descent = 0, width = 0;
        std::size_t spaces = 0;
        float x = line.start;
        for (std::size_t i = line.begin; i < line.contentEnd; ++i) {
            x = items[i].c == u'\t' ? tabStop(x) : x + items[i].advance;
            if (isSpace(items[i].c)) ++spaces;
        }
        width = x - line.start;
        for (std::size_t i = line.begin; i < std::max(line.end, line.begin + 1) && i < items.size(); ++i) {
            ascent = std::max(ascent, items[i].ascent);
            descent = std::max(descent, items[i].descent);
        }
        if (line.begin >= items.size()) {
            const float size = sizeOf(format);
            ascent = 0.8f * size;
            descent = 0.2f * size;
        }
        advanceBaseline(ascent, descent, px(format.leading));

        float offset = 0, extraPerSpace = 0;
        const TextAlign align = format.align.value_or(TextAlign::Left);
        if (align == TextAlign::Right) {
            // With the right edge at 1960, a start of 40 and a width of 920, the offset is 1000;
            // centring halves it to 500.
            offset = right_ - (line.start + width);
        } else if (align == TextAlign::Center) {
            offset = (right_ - (line.start + width)) / 2;
        } else if (align == TextAlign::Justify && line.wrapped && spaces > 0) {
            // Only wrapped lines are stretched, so a paragraph's last line keeps its natural
            // spacing. 300 spare twips over 3 spaces add 100 to each, and the clamp keeps an
            // overlong line from being squeezed.
            extraPerSpace = std::max(0.0f, right_ - (line.start + width)) / float(spaces);
        }
        float pen = line.start + offset;
        const float lineStart = pen;
        const std::size_t skipLines = field_.scroll > 1 ? static_cast<std::size_t>(field_.scroll - 1) : 0;
        const bool shown = std::size_t(lines_) > skipLines;
        for (std::size_t i = line.begin; i < line.contentEnd; ++i) {
            const Item& item = items[i];
            const float before = pen;
            if (item.c == u'\t') {
                pen = tabStop(pen);
            } else {
                if (shown && item.glyph >= 0) {
                    // The alpha is forced to opaque and only the low 24 bits of the format's
                    // colour are used; without a colour the text is black.
                    out_.glyphs.push_back({&item.font->glyphs[std::size_t(item.glyph)], pen, baseline_, item.scale,
                                           0xFF000000u | (item.format->color.value_or(0) & 0xFFFFFFu)});
                }
                pen += item.advance + (isSpace(item.c) ? extraPerSpace : 0);
                // Kerning applies between neighbours of the same font only, and not after the
                // line's last visible character.
                if (i + 1 < line.contentEnd && item.format->kerning.value_or(false) && item.font &&
                    item.font == items[i + 1].font) {
                    pen += kerningOf(*item.font, item.c, items[i + 1].c) * item.scale;
                }
            }
            // Each character adds its own piece, from the pen before it to the pen after it, so
            // neighbouring pieces meet, across spaces too. At size 12 the bar lies 24 twips below
            // the baseline and is 12 thick.
            if (shown && item.format->underline.value_or(false)) {
                const float size = sizeOf(*item.format);
                out_.underlines.push_back({before, pen, baseline_ + size / 10, std::max(size / 20, 1.0f),
                                           0xFF000000u | (item.format->color.value_or(0) & 0xFFFFFFu)});
            }
        }
        // The first line sets the extent outright; a minimum against the initial 0 would stretch
        // it to the origin.
        out_.xMin = placedAny_ ? std::min(out_.xMin, lineStart) : lineStart;
        out_.xMax = placedAny_ ? std::max(out_.xMax, pen) : pen;
        placedAny_ = true;
    }

    const TextField& field_;
    GlyphTextLayout& out_;
    float left_ = 0, right_ = 0;
    const std::vector<double>* tabStops_ = nullptr;
    float baseline_ = 0, lastDescent_ = 0, lastLeading_ = 0;
    int lines_ = 0;
    bool placedAny_ = false;
};

}  // namespace

// The fonts come from findFont, asked once per character, so it should be cheap to call.
GlyphTextLayout layOutGlyphText(const TextField& field, const GlyphFontFinder& findFont) {
    GlyphTextLayout layout;
    const std::u16string text = shownText(field);
    const auto& runs = field.runs();
    // The format of every character: its run's, or the field's new-text format past the runs.
    std::vector<const TextFormat*> formats;
    formats.reserve(text.size());
    // Runs reaching past the shown text are cut off, which keeps formats exactly as long as the
    // text.
    for (const FormatRun& run : runs) {
        for (std::size_t i = 0; i < run.length && formats.size() < text.size(); ++i) formats.push_back(&run.format);
    }
    while (formats.size() < text.size()) formats.push_back(&field.newFormat);

    Layouter layouter(field, layout);
    std::vector<Item> items;
    std::size_t i = 0;
    // The inclusive bound lets an empty text through once, so it still gets one line's height.
    while (i <= text.size()) {
        const std::size_t begin = i;
        items.clear();
        while (i < text.size() && !isBreak(text[i])) {
            items.push_back(itemOf(text[i], *formats[i], findFont));
            ++i;
        }
        const TextFormat& format = begin < text.size() ? *formats[begin] : field.leadingFormat();
        if (items.empty()) {
            if (i < text.size() || begin == 0) layouter.emptyParagraph(format, findFont);
        } else {
            layouter.paragraph(items, format);
        }
        if (i >= text.size()) break;
        // CR LF is one break.
        i += text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
        // A break at the very end opens one more blank line: "a" followed by CR yields two lines.
        // It takes the format of the break character, as no later character exists.
        if (i == text.size()) {
            layouter.emptyParagraph(*formats[i - 1], findFont);
            break;
        }
    }
    return layout;
}

// An exact match of name, bold and italic wins at once; otherwise the first font of that name in
// dictionary order serves.
const GlyphFont* findEmbeddedFont(CharacterLibrary& characters, const TextFormat& format) {
    if (!format.font) return nullptr;
    const std::u16string& wanted = *format.font;
    const bool bold = format.bold.value_or(false), italic = format.italic.value_or(false);
    const GlyphFont* byName = nullptr;
    const bool utf8 = characters.movie().version >= 6;
    for (const auto& [id, view] : characters.movie().dictionary) {
        if (view.code != tag::DefineFont && view.code != tag::DefineFont2 && view.code != tag::DefineFont3) continue;
        Character* character = characters.find(id);
        const auto* font = character ? std::get_if<GlyphFont>(character) : nullptr;
        if (!font || font->glyphs.empty()) continue;
        // Trailing NULs would make the lengths differ and the name comparison fail.
        std::string name = font->name;
        while (!name.empty() && name.back() == '\0') name.pop_back();
        // Names before version 6 are in the system's code page; their ASCII letters compare alike.
        const std::u16string name16 = utf8 ? utf8ToUtf16(name) : std::u16string(name.begin(), name.end());
        if (!sameName(name16, wanted)) continue;
        if (font->bold == bold && font->italic == italic) return font;
        if (!byName) byName = font;
    }
    return byName;
}

void drawGlyphText(raster::Canvas& canvas, const TextField& field, const GlyphTextLayout& layout,
                   const raster::Matrix& toDevice, const raster::ColorTransform& colorTransform, const raster::Mask* clip) {
    if (layout.glyphs.empty() && layout.underlines.empty()) return;
    const Rect& r = field.bounds;
    // Text shows only inside the box: a mask of it when the lines reach beyond.
    std::optional<raster::Mask> box;
    if (layout.xMin < float(r.xMin) || layout.xMax > float(r.xMax) || layout.yMin < float(r.yMin) ||
        layout.yMax > float(r.yMax)) {
        raster::Path rect;
        rect.moveTo({float(r.xMin), float(r.yMin)});
        rect.lineTo({float(r.xMax), float(r.yMin)});
        rect.lineTo({float(r.xMax), float(r.yMax)});
        rect.lineTo({float(r.xMin), float(r.yMax)});
        rect.close();
        // The box mask lives outside this block because clip points at it during all the fills
        // below. The caller's clip goes into fillMask, since from then on only the new mask is
        // used.
        box.emplace(canvas.width(), canvas.height());
        canvas.fillMask(rect.transformed(toDevice), raster::FillRule::NonZero, *box, clip);
        clip = &*box;
    }
    raster::Paint paint;
    paint.colorTransform = colorTransform;
    for (const PlacedGlyph& glyph : layout.glyphs) {
        paint.source = glyph.color;
        // Scales font units to twips and moves the outline to its pen position; toDevice then
        // applies to the result.
        const raster::Matrix place{glyph.scale, 0, 0, glyph.scale, glyph.x, glyph.y};
        canvas.fillPath(glyph.outline->transformed(toDevice * place), raster::FillRule::NonZero, paint, clip);
    }
    for (const auto& line : layout.underlines) {
        raster::Path bar;
        bar.moveTo({line.x0, line.y});
        bar.lineTo({line.x1, line.y});
        bar.lineTo({line.x1, line.y + line.thickness});
        bar.lineTo({line.x0, line.y + line.thickness});
        bar.close();
        paint.source = line.color;
        canvas.fillPath(bar.transformed(toDevice), raster::FillRule::NonZero, paint, clip);
    }
}

}  // namespace player
