// Text fields drawn with the glyphs of the movie's embedded fonts (edit text with UseOutlines):
// their text laid out in lines (paragraph breaks, word wrap, margins, indent, leading, alignment,
// tabs, letter spacing and kerning) with the fonts' own advances and ascents, and drawn as filled
// shapes through the field's matrix, so the text scales, turns and takes colour transforms like any
// shape. Lengths are twips of the field's own space.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "player/display/character_library.h"
#include "player/display/text_field.h"
#include "player/raster/raster.h"

namespace player {

struct PlacedGlyph {
    const raster::Path* outline = nullptr;  // in font units, y down
    float x = 0, y = 0;  // pen position on the baseline
    float scale = 1;     // font units to twips
    std::uint32_t color = 0xFF000000u;
};

struct GlyphTextLayout {
    std::vector<PlacedGlyph> glyphs;
    struct Underline {
        float x0, x1, y, thickness;
        std::uint32_t color;
    };
    std::vector<Underline> underlines;
    // The box the laid-out lines take (x from each line's start to its end, y from the first
    // line's top to the last one's bottom).
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// The font of a run's format, or null when the movie has none with glyphs by that name.
using GlyphFontFinder = std::function<const GlyphFont*(const TextFormat&)>;

// Lays out the text the field shows with the fonts `findFont` gives. A character the font lacks
// draws nothing and takes no room (a missing space takes a quarter em).
GlyphTextLayout layOutGlyphText(const TextField& field, const GlyphFontFinder& findFont);

// The movie's font with glyphs for a format: its name (without regard to case) with its bold and
// italic, then the name alone; null when there is none.
const GlyphFont* findEmbeddedFont(CharacterLibrary& characters, const TextFormat& format);

// Draws the laid-out glyphs and underlines through `toDevice`, inside the field's box.
void drawGlyphText(raster::Canvas& canvas, const TextField& field, const GlyphTextLayout& layout,
                   const raster::Matrix& toDevice, const raster::ColorTransform& colorTransform, const raster::Mask* clip);

}  // namespace player
