// Pointer and keyboard input for the movie, passed to the player's input operations. The original
// player took no input, so a player may lack any of them; the host then passes nothing.
// Same threading rule as host_lifecycle.h: one host is entered from one thread at a time.
#pragma once

#include <cstdint>

#include "animhost/core/host_instance.h"

namespace zarp::animhost {

// What an input call did. The values are what the native methods answer Java.
enum class InputOutcome : std::int32_t {
    NoOperation = -1,  // the player has no operation for this input
    Taken = 0,         // the movie took it and the frame is unchanged
    Redrawn = 1,       // the frame buffer holds a new frame
};

// Coordinates are frame-buffer pixels, the point (0, 0) the top left pixel; any value is passed on,
// also outside the buffer (a pointer that left it).
InputOutcome sendMouseMove(HostInstance& host, std::int32_t x, std::int32_t y);
// The primary button pressed (down) or released at (x, y).
InputOutcome sendMouseButton(HostInstance& host, std::int32_t x, std::int32_t y, bool down);
// delta: lines scrolled, positive away from the user.
InputOutcome sendMouseWheel(HostInstance& host, std::int32_t delta);
// keyCode: a Key class code (a Windows virtual-key code); character: the UTF-16 unit typed, or 0.
InputOutcome sendKey(HostInstance& host, std::int32_t keyCode, std::int32_t character, bool down);

}  // namespace zarp::animhost
