// The movie's characters, parsed from their definition tags on first use and kept (each tag is
// parsed once). Parsing costs are charged to the player's memory budget; a character refused for
// its size or malformed beyond use is remembered as missing and draws nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "player/display/edit_text.h"
#include "player/format/bitmap_decoder.h"
#include "player/format/button_parser.h"
#include "player/format/font_parser.h"
#include "player/format/morph_shape.h"
#include "player/format/movie_index.h"
#include "player/format/shape_parser.h"
#include "player/format/video_stream.h"
#include "player/memory_budget.h"

namespace player {

struct SpriteDef {
    Timeline timeline;
};

struct EditTextChar {
    EditTextDef def;
    // Converted on first draw (they may need the host's code page), then kept.
    std::optional<std::u16string> text;
    std::optional<std::u16string> face;
    bool bold = false, italic = false;
};

// A morph shape and the shape of the ratio drawn last: a tween shows each ratio for a frame or more.
struct MorphChar {
    MorphShape def;
    std::optional<std::uint16_t> ratio;
    Shape shape;

    const Shape& at(std::uint16_t r) {
        if (ratio != r) {
            shape = blendMorphShape(def, r);
            ratio = r;
        }
        return shape;
    }
};

// A video stream and its frames; each placed object decodes them itself (video_object.h).
struct VideoChar {
    VideoStreamDef def;
    const VideoFrames* frames = nullptr;  // the movie's, null when the stream has none
};

using Character = std::variant<Shape, Bitmap, GlyphFont, StaticText, EditTextChar, SpriteDef, MorphChar, ButtonDef, VideoChar>;

class CharacterLibrary {
public:
    CharacterLibrary(const Movie& movie, MemoryBudget& budget) : movie_(movie), budget_(budget) {}
    // Null for an id without definition or one that could not be parsed within the budget.
    Character* find(std::uint16_t id);
    const Movie& movie() const { return movie_; }
    // The player's budget, for what drawing needs besides characters (offscreen layers).
    MemoryBudget& budget() { return budget_; }

private:
    const Movie& movie_;
    MemoryBudget& budget_;
    std::map<std::uint16_t, std::unique_ptr<Character>> parsed_;
    std::map<std::uint16_t, BudgetTicket> tickets_;
};

}  // namespace player
