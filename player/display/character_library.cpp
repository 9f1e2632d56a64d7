/*
 * Parses a character the first time its id is asked for and answers later calls from the stored
 * result. find() looks in the cache, then in the movie's dictionary, picks the parser by tag code,
 * and charges the result to the budget at the size costOf estimates. A null entry in the cache
 * stands for a character that failed, so the callers see the same null on each call. The movie
 * must outlive the library, since video characters point into its frame tables.
 */
#include "player/display/character_library.h"

namespace player {
namespace {

std::size_t pathBytes(const raster::Path& path) {
    return path.points.size() * sizeof(raster::Point) + path.verbs.size();
}

// An estimate from element counts, not from vector capacity, on top of a flat 64 bytes. A bitmap
// of 10 by 10 pixels costs 64 + 400 = 464.
std::size_t costOf(const Character& character) {
    constexpr std::size_t BASE = 64;
    return BASE + std::visit(
        [](const auto& c) -> std::size_t {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Shape>) {
                std::size_t bytes = 0;
                for (const auto& layer : c.layers) {
                    for (const auto& fill : layer.fills) bytes += sizeof(fill) + pathBytes(fill.path);
                    for (const auto& line : layer.lines) bytes += sizeof(line) + pathBytes(line.path);
                }
                return bytes;
            } else if constexpr (std::is_same_v<T, Bitmap>) {
                return c.pixels.size() * 4;
            } else if constexpr (std::is_same_v<T, GlyphFont>) {
                std::size_t bytes = c.codes.size() * 2;
                for (const auto& glyph : c.glyphs) bytes += sizeof(glyph) + pathBytes(glyph);
                return bytes;
            } else if constexpr (std::is_same_v<T, StaticText>) {
                std::size_t bytes = 0;
                for (const auto& run : c.runs) bytes += sizeof(run) + run.glyphs.size() * sizeof(TextRun::Glyph);
                return bytes;
            } else if constexpr (std::is_same_v<T, EditTextChar>) {
                return c.def.text.size() * 3;
            } else if constexpr (std::is_same_v<T, MorphChar>) {
                // Both sides' edges, and as much again for the blended shape kept beside them.
                const std::size_t edges = (c.def.startEdges.size() + c.def.endEdges.size()) * sizeof(ShapeEdge);
                const std::size_t styles = c.def.fills.size() * sizeof(MorphFillStyle) + c.def.lines.size() * sizeof(MorphLineStyle);
                return 2 * (edges + styles);
            } else if constexpr (std::is_same_v<T, VideoChar>) {
                // The frames are views into the movie; decoding is charged by each placed object.
                return sizeof(c) + (c.frames ? c.frames->size() * 48 : 0);
            } else if constexpr (std::is_same_v<T, ButtonDef>) {
                std::size_t bytes = c.conditions.size() * sizeof(ButtonCondition);
                for (const auto& record : c.records) bytes += sizeof(record) + record.effects.filters.size() * sizeof(raster::Filter);
                return bytes;
            } else {
                // This branch takes what the others leave, which is SpriteDef; a new variant type
                // without a timeline would fail to compile here. Only the tag views are counted,
                // not the bytes they refer to.
                std::size_t bytes = 0;
                for (const auto& frame : c.timeline.frames) bytes += 32 + frame.size() * sizeof(TagView);
                return bytes;
            }
        },
        character);
}

}  // namespace

Character* CharacterLibrary::find(std::uint16_t id) {
    // A remembered failure is found here as well and returns its null pointer.
    if (const auto found = parsed_.find(id); found != parsed_.end()) return found->second.get();
    const auto definition = movie_.dictionary.find(id);
    // An id without a definition is not remembered, so each call looks it up again.
    if (definition == movie_.dictionary.end()) return nullptr;
    const TagView& view = definition->second;
    std::unique_ptr<Character> made;
    switch (view.code) {
    case tag::DefineShape: case tag::DefineShape2: case tag::DefineShape3: case tag::DefineShape4:
        made = std::make_unique<Character>(parseShape(view.code, view.body));
        break;
    case tag::DefineBits: case tag::DefineBitsJpeg2: case tag::DefineBitsJpeg3: case tag::DefineBitsJpeg4:
    case tag::DefineBitsLossless: case tag::DefineBitsLossless2: {
        bool overBudget = false;
        // costOf counts 4 bytes a pixel, so a quarter of the budget left is the number of pixels
        // it can pay for, the flat charge aside: 4000 bytes left give 1000.
        if (auto bitmap = decodeBitmap(view.code, view.body, movie_.jpegTables, budget_.left() / 4, &overBudget)) {
            made = std::make_unique<Character>(std::move(*bitmap));
        } else if (overBudget) {
            // No bitmap was made, so the reservation below is never tried and the refusal has to
            // be noted here.
            budget_.noteRefusal();
        }
        break;
    }
    case tag::DefineFont: case tag::DefineFont2: case tag::DefineFont3: {
        const auto info = movie_.fontInfo.find(id);
        const std::span<const TagView> infoTags =
            info == movie_.fontInfo.end() ? std::span<const TagView>{} : std::span<const TagView>(info->second);
        made = std::make_unique<Character>(parseFont(view.code, view.body, infoTags));
        break;
    }
    case tag::DefineText: case tag::DefineText2:
        made = std::make_unique<Character>(parseText(view.code, view.body));
        break;
    case tag::DefineEditText:
        // The text and face stay unset, as they are converted later.
        made = std::make_unique<Character>(EditTextChar{parseEditText(view.body), std::nullopt, std::nullopt, false, false});
        break;
    case tag::DefineMorphShape: case tag::DefineMorphShape2: {
        MorphChar morph;
        morph.def = parseMorphShape(view.code, view.body);
        made = std::make_unique<Character>(std::move(morph));
        break;
    }
    case tag::DefineButton: case tag::DefineButton2: {
        const auto cxform = movie_.buttonCxforms.find(id);
        const std::span<const std::uint8_t> cxformBody =
            cxform == movie_.buttonCxforms.end() ? std::span<const std::uint8_t>{} : cxform->second;
        made = std::make_unique<Character>(parseButton(view.code, view.body, cxformBody, movie_.version));
        break;
    }
    case tag::DefineVideoStream: {
        if (const auto def = parseVideoStream(view.body)) {
            const auto frames = movie_.videoFrames.find(id);
            // The frames are pointed to, not copied; a stream without any still makes a character,
            // with a null pointer.
            made = std::make_unique<Character>(
                VideoChar{*def, frames == movie_.videoFrames.end() ? nullptr : &frames->second});
        }
        break;
    }
    case tag::DefineSprite: {
        ByteReader in(view.body);
        // Two 16-bit fields come before the sprite's own tags. A body shorter than these 4 bytes
        // fails the check and leaves the character missing.
        in.u16();
        in.u16();
        if (in.ok()) made = std::make_unique<Character>(SpriteDef{indexTimeline(in.rest())});
        break;
    }
    default:
        break;
    }
    if (made) {
        // The size is known only once the character is parsed, so the memory is already in use
        // when the budget is asked; a refused character is freed at once.
        const std::size_t cost = costOf(*made);
        if (budget_.reserve(cost)) {
            // The ticket takes over the reservation just made, and is kept under the same id as
            // the character.
            tickets_.emplace(id, BudgetTicket(budget_, cost));
        } else {
            made.reset();
        }
    }
    // Read before the move empties made. The character itself stays at its heap address, and no
    // entry is ever erased, so the pointer holds as long as the library does.
    Character* result = made.get();
    parsed_.emplace(id, std::move(made));  // a failure is remembered too: the tag is not parsed again
    return result;
}

}  // namespace player
