// The effect fields of placements (PlaceObject3) and button records: filter lists, blend mode,
// bitmap caching, visibility and the opaque background. Untrusted input: every read is
// bounds-checked; a filter list with an unknown filter id keeps the filters before it and stops
// the record there, since filter records carry no length to skip by.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "player/format/bit_reader.h"
#include "player/raster/effects.h"

namespace player {

// How an object is drawn besides its matrix and colour transform. A new object has none of them.
struct DisplayEffects {
    std::vector<raster::Filter> filters;
    raster::BlendMode blendMode = raster::BlendMode::Normal;
    bool cacheAsBitmap = false;  // no visible difference: the object is drawn as usual
    std::optional<std::uint32_t> background;  // opaque ARGB filling its bounds under the content

    // Drawn through an offscreen layer: filters or a blend mode other than normal.
    bool needsLayer() const { return !filters.empty() || blendMode != raster::BlendMode::Normal; }
};

// The effect fields one placement gives; an object keeps what the placement leaves out.
struct EffectChanges {
    std::optional<std::vector<raster::Filter>> filters;
    std::optional<raster::BlendMode> blendMode;
    std::optional<bool> cacheAsBitmap;
    std::optional<bool> visible;
    std::optional<std::uint32_t> background;

    void applyTo(DisplayEffects& effects) const;
};

struct FilterList {
    std::vector<raster::Filter> filters;
    bool complete = true;  // false: an unknown filter or the bytes ended; nothing after it is readable
};

// A FILTERLIST at the reader's position.
FilterList readFilterList(ByteReader& in);

// The PlaceObject3 fields after ClipDepth that flags2 announces (filters, blend mode, bitmap cache,
// visibility, background), each kept as soon as it is read. False when the rest of the tag cannot
// be read (an unknown filter or the bytes ended): what was read before still counts.
bool readEffectChanges(ByteReader& in, std::uint8_t flags2, EffectChanges& changes);

}  // namespace player
