/*
 * Splits a tag's clip action bytes into handlers, stopping at zero flags, a failed read or a size
 * larger than the bytes left.
 */
#include "player/display/clip_actions.h"

#include "player/format/bit_reader.h"

namespace player {

std::vector<ClipEventHandler> parseClipActions(std::span<const std::uint8_t> bytes, int version) {
    std::vector<ClipEventHandler> handlers;
    ByteReader in(bytes);
    const bool wide = version >= 6;
    auto flags = [&] { return wide ? in.u32() : std::uint32_t{in.u16()}; };
    in.u16();  // reserved
    flags();   // the union of every record's events, which the records say again
    while (in.ok()) {
        const std::uint32_t events = flags();
        if (!in.ok() || events == 0) break;
        const std::uint32_t size = in.u32();
        if (!in.ok() || size > in.left()) break;
        // The size includes the key code: a KeyPress record of size 10 has 9 action bytes, and one
        // of size 0 ends the list.
        ByteReader record(in.take(size));
        ClipEventHandler handler;
        handler.events = events;
        if (events & clip_event::KeyPress) handler.keyCode = record.u8();
        if (!record.ok()) break;
        handler.actions = record.rest();
        handlers.push_back(handler);
    }
    return handlers;
}

}  // namespace player
