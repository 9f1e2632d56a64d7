/*
 * Turns font and static text tag bodies into outlines, character codes, metrics and positioned
 * glyph runs. parseFont has two paths: DefineFont holds outlines alone and takes its name, style
 * and codes from separate info tags, while the other font tags carry these in one body, with any
 * layout starting where the code table ends. Glyph i, code i and advance i belong together, so a
 * glyph with bad offsets still takes a slot.
 */
#include "player/format/font_parser.h"

#include <algorithm>

#include "player/format/shape_parser.h"

namespace player {
namespace {

// Glyph count a font may hold; 65535 is the format's own ceiling.
constexpr std::size_t MAX_GLYPHS = 65535;

// Must run after the glyphs are in place, since their number caps how many codes are read. A later
// tag replaces what an earlier one set; one that ends inside its header is skipped and changes
// nothing.
void applyFontInfo(GlyphFont& font, std::span<const TagView> fontInfo) {
    for (const TagView& info : fontInfo) {
        ByteReader in(info.body);
        in.u16();
        const auto nameBytes = in.take(in.u8());
        const std::uint8_t flags = in.u8();
        if (info.code == tag::DefineFontInfo2) in.u8();  // language
        if (!in.ok()) continue;
        font.name.assign(nameBytes.begin(), nameBytes.end());
        font.bold = (flags >> 1) & 1;
        font.italic = (flags >> 2) & 1;
        const bool wide = info.code == tag::DefineFontInfo2 || (flags & 1);
        font.codes.clear();
        for (std::size_t i = 0; i < font.glyphs.size() && in.left() > 0; ++i) font.codes.push_back(wide ? in.u16() : in.u8());
    }
}

// Ascent, descent, leading, advances, glyph bounds and kerning pairs after the code table; a layout
// that breaks off is dropped whole, except for kerning pairs, which keep those read.
void readLayout(ByteReader& in, std::size_t count, bool wideCodes, GlyphFont& font) {
    // Held in locals until advances and bounds are read in full, so a cut layout leaves hasLayout
    // false and the metrics untouched.
    const float ascent = in.u16();
    const float descent = in.u16();
    const float leading = in.s16();
    std::vector<float> advances;
    for (std::size_t i = 0; i < count && in.ok(); ++i) advances.push_back(in.s16());
    // The bounds are not kept, but only reading them leads to the kerning pairs: a rectangle's
    // size depends on the bit width it states itself.
    for (std::size_t i = 0; i < count && in.ok(); ++i) readRect(in);
    if (!in.ok()) return;
    font.hasLayout = true;
    font.ascent = ascent;
    font.descent = descent;
    font.leading = leading;
    font.advances = std::move(advances);
    const std::uint16_t pairs = in.u16();
    for (std::size_t i = 0; i < pairs && in.ok(); ++i) {
        const std::uint16_t first = wideCodes ? in.u16() : in.u8();
        const std::uint16_t second = wideCodes ? in.u16() : in.u8();
        const float adjustment = in.s16();
        if (in.ok()) font.kerning.push_back({first, second, adjustment});
    }
    std::sort(font.kerning.begin(), font.kerning.end(), [](const GlyphFont::Kerning& a, const GlyphFont::Kerning& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
}

}  // namespace

GlyphFont parseFont(std::uint16_t code, std::span<const std::uint8_t> body, std::span<const TagView> fontInfo) {
    GlyphFont font;
    ByteReader in(body);
    in.u16();
    if (code == tag::DefineFont) {
        const auto table = in.rest();
        ByteReader offsets(table);
        const std::uint16_t first = offsets.u16();
        // Offsets count from the start of this table and the first glyph follows it directly, so
        // the first offset also gives the table's size: 6 means three 16-bit entries, hence three
        // glyphs.
        const std::size_t count = std::min<std::size_t>(first / 2, table.size() / 2);
        std::vector<std::uint32_t> starts;
        starts.push_back(first);
        for (std::size_t i = 1; i < count && offsets.ok(); ++i) starts.push_back(offsets.u16());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : table.size();
            if (starts[i] >= end || end > table.size()) {
                font.glyphs.emplace_back();
                continue;
            }
            font.glyphs.push_back(parseGlyph(table.subspan(starts[i], end - starts[i])));
        }
        applyFontInfo(font, fontInfo);
        return font;
    }
    font.emSquare = code == tag::DefineFont3 ? 20480.0f : 1024.0f;
    const std::uint8_t flags = in.u8();
    in.u8();  // language
    const auto nameBytes = in.take(in.u8());
    font.name.assign(nameBytes.begin(), nameBytes.end());
    font.bold = flags & 1;
    font.italic = (flags >> 1) & 1;
    const bool wideCodes = (flags >> 2) & 1;
    const bool wideOffsets = (flags >> 3) & 1;
    const std::size_t count = std::min<std::size_t>(in.u16(), MAX_GLYPHS);
    if (!in.ok() || count == 0) return font;
    const auto table = in.rest();
    ByteReader offsets(table);
    std::vector<std::uint32_t> starts;
    // One more offset than glyphs: with two glyphs, starts[2] ends the second outline and also
    // marks where the code table begins.
    for (std::size_t i = 0; i <= count && offsets.ok(); ++i) starts.push_back(wideOffsets ? offsets.u32() : offsets.u16());
    if (!offsets.ok()) return font;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t start = starts[i], end = starts[i + 1];
        if (start >= end || end > table.size()) {
            font.glyphs.emplace_back();
            continue;
        }
        font.glyphs.push_back(parseGlyph(table.subspan(start, end - start)));
    }
    ByteReader codes(table);
    codes.seek(starts[count]);
    for (std::size_t i = 0; i < count && codes.ok(); ++i) font.codes.push_back(wideCodes ? codes.u16() : codes.u8());
    if ((flags & 0x80) && codes.ok()) readLayout(codes, count, wideCodes, font);
    return font;
}

StaticText parseText(std::uint16_t code, std::span<const std::uint8_t> body) {
    StaticText text;
    ByteReader in(body);
    in.u16();
    text.bounds = readRect(in);
    text.matrix = readMatrix(in);
    const std::uint8_t glyphBits = in.u8();
    const std::uint8_t advanceBits = in.u8();
    if (!in.ok() || glyphBits > 32 || advanceBits > 32) return text;
    TextRun state;
    float x = 0;
    while (in.ok() && in.left() > 0) {
        const std::uint8_t flags = in.u8();
        if (flags == 0) break;
        // The fields must be read in this order, the height after the position although it shares
        // the font's flag. A field left out keeps its value from the record before.
        if (flags & 0x08) state.fontId = in.u16();
        if (flags & 0x04) state.color = readColor(in, code == tag::DefineText2);
        if (flags & 0x01) x = in.s16();
        if (flags & 0x02) state.y = in.s16();
        if (flags & 0x08) state.height = in.u16();
        const std::uint8_t count = in.u8();
        if (!in.ok()) break;
        TextRun run = state;
        run.glyphs.clear();
        BitReader bits(in.all(), in.position());
        for (unsigned i = 0; i < count && bits.ok(); ++i) {
            const std::uint32_t index = bits.ub(glyphBits);
            const std::int32_t advance = bits.sb(advanceBits);
            if (!bits.ok()) break;
            run.glyphs.push_back({index, x});
            // With x at 100, advances of 40 and 60 put two glyphs at 100 and 140 and leave the pen
            // at 200, where the next record goes on unless it sets x.
            x += static_cast<float>(advance);
        }
        // Glyph entries are packed bits, but the next record starts on a whole byte, so the byte
        // reader moves to the rounded-up end. A record cut off among its glyphs is left out whole.
        const std::size_t end = bits.align();
        if (!bits.ok() || end > in.all().size()) break;
        in.seek(end);
        text.runs.push_back(std::move(run));
    }
    return text;
}

}  // namespace player
