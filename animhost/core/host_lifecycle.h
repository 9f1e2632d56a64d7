// Creating, loading, stepping, reading and destroying a host and its player, with every call into
// the player in its fixed order. One host must not be entered from two threads at once; different
// hosts may run on different threads.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "animhost/core/host_instance.h"

namespace zarp::animhost {

void destroyHost(HostInstance* host);

struct HostDestroyer {
    void operator()(HostInstance* host) const { destroyHost(host); }
};
using HostPointer = std::unique_ptr<HostInstance, HostDestroyer>;

// Largest frame the player's 16-bit width, height and row stride (bytes) can describe.
inline constexpr std::int32_t MAX_FRAME_WIDTH = 65535 / 4;
inline constexpr std::int32_t MAX_FRAME_HEIGHT = 65535;
// Largest player memory whose size in bytes fits the player's 32-bit size.
inline constexpr std::int32_t MAX_PLAYER_MEMORY_KB = 4194303;

// Loads the player library (by name, through the normal library search path), creates the player
// and registers a frame buffer of opaque white. Null on any failure, with nothing left allocated;
// sizes outside 1..MAX_FRAME_* or memory outside 1..MAX_PLAYER_MEMORY_KB fail.
// libraryName exists for tests; the host always uses the default.
HostPointer createHost(std::int32_t width, std::int32_t height, std::int32_t memoryKB,
                       const char* libraryName = PLAYER_LIBRARY_NAME);

// Hands a movie to the player; true when it was accepted. Does not trust the data; the player holds
// no reference to it afterwards. A failure leaves frameCount as it was.
bool loadMovie(HostInstance& host, std::span<const std::uint8_t> data, const char* name);

// One step: pending persistent-data requests, then one frame, then one pass over the URL requests.
// Returns the player's 16-bit status (0 without PlayerAdvance).
std::uint32_t stepHost(HostInstance& host);

void rewindHost(HostInstance& host);

// Gives the player a new frame buffer of that size, opaque white until the player draws into it; the
// old one is released once the player holds the new one. False, with the old buffer kept, for a size
// outside 1..MAX_FRAME_*, without memory for it, or when the player refuses it.
bool resizeFrameBuffer(HostInstance& host, std::int32_t width, std::int32_t height);

// Copies min(destination size, width × height) pixels, unchanged; false without a frame buffer.
bool copyPixels(const HostInstance& host, std::span<std::uint32_t> destination);

std::int32_t frameCount(const HostInstance& host);     // -1 before a movie loads
std::int32_t frameInterval(const HostInstance& host);  // 100, or 300 after the player's request
std::int16_t errorCode(const HostInstance& host);      // recorded since the start of the last step
bool isPlaying(HostInstance& host);                    // false without a player or operation
// The frame the movie shows, from 1; 0 before its first step; -1 when the player cannot tell.
std::int32_t currentFrame(HostInstance& host);

}  // namespace zarp::animhost
