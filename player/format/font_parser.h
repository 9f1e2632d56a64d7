// Glyph fonts (DefineFont, DefineFont2, DefineFont3, with DefineFontInfo/2 for the names and code
// tables of DefineFont) and static text (DefineText, DefineText2). Untrusted input: every offset is
// checked against the tag, and a font or text that breaks off keeps what was read before.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "player/format/movie_index.h"
#include "player/raster/raster.h"

namespace player {

struct GlyphFont {
    std::string name;        // as stored (system code page before version 6)
    bool bold = false;
    bool italic = false;
    float emSquare = 1024;   // 20480 for DefineFont3
    std::vector<raster::Path> glyphs;  // in font units, y down
    std::vector<std::uint16_t> codes;
    // The layout of DefineFont2/3 (HasLayout), in font units.
    bool hasLayout = false;
    float ascent = 0, descent = 0, leading = 0;
    std::vector<float> advances;  // per glyph
    struct Kerning {
        std::uint16_t first, second;
        float adjustment;
    };
    std::vector<Kerning> kerning;  // sorted by (first, second)
};

// fontInfo: the DefineFontInfo/2 tags of this font id, in movie order.
GlyphFont parseFont(std::uint16_t code, std::span<const std::uint8_t> body, std::span<const TagView> fontInfo);

struct TextRun {
    std::uint16_t fontId = 0;
    std::uint32_t color = 0xFF000000u;
    float height = 0;  // twips
    struct Glyph {
        std::uint32_t index;
        float x;  // pen position of the glyph, twips
    };
    float y = 0;
    std::vector<Glyph> glyphs;
};

struct StaticText {
    Rect bounds;  // in the text's own coordinates, before its matrix
    raster::Matrix matrix;
    std::vector<TextRun> runs;
};

StaticText parseText(std::uint16_t code, std::span<const std::uint8_t> body);

}  // namespace player
