/*
 * Reads one placement tag body front to back into a PlaceRecord. PlaceObject has a fixed layout;
 * the two later tags start with flag bits that say which fields follow, in one set order. Most
 * fields go into a local first and reach the record only if the reader is still ok, so a cut field
 * stays absent while the earlier ones count. The clip actions stay a span, so the bytes they view
 * must outlive the record.
 */
#include "player/display/place_record.h"

#include "player/format/movie_index.h"
#include "player/format/records.h"

namespace player {

std::optional<PlaceRecord> readPlaceRecord(std::uint16_t code, std::span<const std::uint8_t> body) {
    ByteReader in(body);
    PlaceRecord record;
    if (code == tag::PlaceObject) {
        // The character comes before the depth here, so a body too short for both gives null, not
        // a record without a depth.
        const std::uint16_t id = in.u16();
        record.depth = in.u16();
        if (!in.ok()) return std::nullopt;
        record.characterId = id;
        const raster::Matrix matrix = readMatrix(in);
        if (!in.ok()) return record;
        record.matrix = matrix;
        // No flag announces the colour transform in this tag; bytes left after the matrix are the
        // only sign of it.
        if (in.left() > 0) {
            const raster::ColorTransform transform = readColorTransform(in, false);
            if (in.ok()) record.colorTransform = transform;
        }
        return record;
    }
    const std::uint8_t flags = in.u8();
    const std::uint8_t flags2 = code == tag::PlaceObject3 ? in.u8() : 0;
    record.depth = in.u16();
    if (!in.ok()) return std::nullopt;
    record.move = flags & 0x01;
    const bool hasCharacter = flags & 0x02;
    // Read only to step over it, since the fields behind it have no offsets of their own. With
    // flags2 0x10 but not 0x08 it is there only when a character is given too.
    if (code == tag::PlaceObject3 && ((flags2 & 0x08) || ((flags2 & 0x10) && hasCharacter))) in.string();
    if (hasCharacter) {
        const std::uint16_t id = in.u16();
        if (!in.ok()) return record;
        record.characterId = id;
    }
    if (flags & 0x04) {
        const raster::Matrix matrix = readMatrix(in);
        if (!in.ok()) return record;
        record.matrix = matrix;
    }
    if (flags & 0x08) {
        const raster::ColorTransform transform = readColorTransform(in, true);
        if (!in.ok()) return record;
        record.colorTransform = transform;
    }
    if (flags & 0x10) {
        const std::uint16_t ratio = in.u16();
        if (!in.ok()) return record;
        record.ratio = ratio;
    }
    if (flags & 0x20) {
        std::string name = in.string();
        if (!in.ok()) return record;
        record.name = std::move(name);
    }
    if (flags & 0x40) {
        const std::uint16_t clipDepth = in.u16();
        if (!in.ok()) return record;
        record.clipDepth = clipDepth;
    }
    if (code == tag::PlaceObject3) {
        // The clip actions lie behind the effects, so they can be found only if the effects were
        // read to their end.
        const bool readable = readEffectChanges(in, flags2, record.effects);
        record.visible = record.effects.visible;
        if (!readable) return record;
    }
    if (flags & 0x80) record.clipActions = in.rest();
    return record;
}

}  // namespace player
