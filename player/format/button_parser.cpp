/*
 * Turns the body of a button tag into a ButtonDef. Both tag versions share readRecords, whose
 * result decides whether the actions behind the records are read at all. A DefineButton takes its
 * colour transform from a separate tag and treats the remaining bytes as one action list; the
 * newer form finds its condition records through an offset. The actions are views into body, so
 * those bytes must outlive the ButtonDef.
 */
#include "player/format/button_parser.h"

#include "player/format/movie_index.h"
#include "player/format/records.h"

namespace player {
namespace {

// No button needs more children than a display list has depths.
constexpr std::size_t MAX_BUTTON_RECORDS = 65536;

// Records up to the 0 flags byte; false when the list breaks off (the records before it are kept).
bool readRecords(ByteReader& in, bool version2, int movieVersion, std::vector<ButtonRecord>& out) {
    while (in.ok() && out.size() < MAX_BUTTON_RECORDS) {
        const std::uint8_t flags = in.u8();
        if (!in.ok()) return false;
        if (flags == 0) return true;
        ButtonRecord record;
        record.states = flags & 0x0F;
        record.characterId = in.u16();
        record.depth = in.u16();
        record.matrix = readMatrix(in);
        if (version2) {
            record.colorTransform = readColorTransform(in, true);
            if (movieVersion >= 8 && (flags & 0x10)) {
                FilterList list = readFilterList(in);
                record.effects.filters = std::move(list.filters);
                // Without the end of the filter list the next field cannot be found, so this
                // record is dropped and reading stops.
                if (!list.complete) return false;
            }
            if (movieVersion >= 8 && (flags & 0x20)) record.effects.blendMode = raster::blendModeOf(in.u8());
        }
        if (!in.ok()) return false;
        out.push_back(std::move(record));
    }
    return false;
}

void readConditions(std::span<const std::uint8_t> body, std::size_t at, std::vector<ButtonCondition>& out) {
    while (at < body.size()) {
        ByteReader in(body);
        in.seek(at);
        const std::uint16_t size = in.u16();
        const std::uint8_t first = in.u8();
        const std::uint8_t second = in.u8();
        if (!in.ok()) return;
        ButtonCondition condition;
        // The low bit of the second byte is the ninth transition bit and the other seven are the
        // key: bytes 0x08 and 0x1B give transitions 0x108 and key 13.
        condition.transitions = static_cast<std::uint16_t>(first | ((second & 1) << 8));
        condition.keyCode = second >> 1;
        const std::size_t actionsAt = in.position();
        // The last record (size 0) runs to the end of the tag; a size past it is cut there.
        const std::size_t end = size == 0 ? body.size() : std::min(body.size(), at + size);
        // A size of 1 to 3 would end inside the four header bytes; stopping here also means that
        // at moves on by at least 4.
        if (end < actionsAt) return;
        condition.actions = body.subspan(actionsAt, end - actionsAt);
        out.push_back(condition);
        if (size == 0) return;
        at += size;
    }
}

}  // namespace

ButtonDef parseButton(std::uint16_t code, std::span<const std::uint8_t> body, std::span<const std::uint8_t> cxform,
                      int movieVersion) {
    ButtonDef button;
    ByteReader in(body);
    in.u16();
    if (code == tag::DefineButton) {
        const bool complete = readRecords(in, false, movieVersion, button.records);
        if (cxform.size() > 2) {
            ByteReader transform(cxform);
            transform.u16();
            const raster::ColorTransform ct = readColorTransform(transform, false);
            if (transform.ok()) {
                for (auto& record : button.records) record.colorTransform = ct;
            }
        }
        // After a list that broke off, the position is not the start of the actions, so none are
        // taken.
        if (complete && in.left() > 0) {
            // Its one action list runs when a click is released over the button.
            ButtonCondition click;
            click.transitions = button_transition::OverDownToOverUp;
            click.actions = in.rest();
            button.conditions.push_back(click);
        }
        return button;
    }
    button.trackAsMenu = in.u8() & 1;
    const std::size_t offsetField = in.position();
    const std::uint16_t actionOffset = in.u16();
    if (!in.ok()) return button;
    const bool complete = readRecords(in, true, movieVersion, button.records);
    // The offset counts from its own field, which sits at byte 3: a value of 20 puts the first
    // condition at byte 23.
    if (complete && actionOffset != 0) readConditions(body, offsetField + actionOffset, button.conditions);
    return button;
}

}  // namespace player
