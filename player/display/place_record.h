// What one PlaceObject, PlaceObject2 or PlaceObject3 tag says: the depth, whether it moves the
// object there or places a new one, and each field it gives. Reading trusts nothing; a field cut
// short ends the record there (the fields before it still count, the ones after are absent).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "player/format/effect_records.h"
#include "player/raster/raster.h"

namespace player {

struct PlaceRecord {
    std::uint16_t depth = 0;
    bool move = false;  // changes the object at the depth instead of placing a new one
    std::optional<std::uint16_t> characterId;
    std::optional<raster::Matrix> matrix;
    std::optional<raster::ColorTransform> colorTransform;
    std::optional<std::uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<std::uint16_t> clipDepth;
    std::optional<bool> visible;  // PlaceObject3's visibility byte
    EffectChanges effects;        // PlaceObject3's filters, blend mode, bitmap cache and background
    std::span<const std::uint8_t> clipActions;  // the CLIPACTIONS record, empty without one
};

// code: PlaceObject, PlaceObject2 or PlaceObject3; body: the tag body. Null when not even the depth
// (and for PlaceObject the character) could be read.
std::optional<PlaceRecord> readPlaceRecord(std::uint16_t code, std::span<const std::uint8_t> body);

}  // namespace player
