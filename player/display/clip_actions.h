// The event handlers a PlaceObject2/3 tag gives a sprite instance (its CLIPACTIONS record): which
// events each record handles and the action bytes it runs. The parser trusts nothing: every record
// is bounded by its own size field and by the tag, and a record that breaks off ends the list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace player {

// Event bits as the 32-bit flags read (version 5 files store only the low 16 bits).
namespace clip_event {
inline constexpr std::uint32_t Load = 0x00000001;
inline constexpr std::uint32_t EnterFrame = 0x00000002;
inline constexpr std::uint32_t Unload = 0x00000004;
inline constexpr std::uint32_t MouseMove = 0x00000008;
inline constexpr std::uint32_t MouseDown = 0x00000010;
inline constexpr std::uint32_t MouseUp = 0x00000020;
inline constexpr std::uint32_t KeyDown = 0x00000040;
inline constexpr std::uint32_t KeyUp = 0x00000080;
inline constexpr std::uint32_t Data = 0x00000100;
inline constexpr std::uint32_t Initialize = 0x00000200;
inline constexpr std::uint32_t Press = 0x00000400;
inline constexpr std::uint32_t Release = 0x00000800;
inline constexpr std::uint32_t ReleaseOutside = 0x00001000;
inline constexpr std::uint32_t RollOver = 0x00002000;
inline constexpr std::uint32_t RollOut = 0x00004000;
inline constexpr std::uint32_t DragOver = 0x00008000;
inline constexpr std::uint32_t DragOut = 0x00010000;
inline constexpr std::uint32_t KeyPress = 0x00020000;
inline constexpr std::uint32_t Construct = 0x00040000;
// The events that make a clip act as a button.
inline constexpr std::uint32_t ButtonEvents =
    Press | Release | ReleaseOutside | RollOver | RollOut | DragOver | DragOut;
}  // namespace clip_event

struct ClipEventHandler {
    std::uint32_t events = 0;  // one or more clip_event bits
    std::uint8_t keyCode = 0;  // with KeyPress
    std::span<const std::uint8_t> actions;  // a view into the movie's bytes
};

// The records of a CLIPACTIONS record that starts at `bytes` (it runs to the end of the tag), in
// record order. Version 5 files have 16-bit event flags, later ones 32-bit.
std::vector<ClipEventHandler> parseClipActions(std::span<const std::uint8_t> bytes, int version);

}  // namespace player
