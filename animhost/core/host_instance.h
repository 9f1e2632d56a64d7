// The host's per-player state. Its address is the player's host data (word 1 of PlayerInstance);
// Java sees it through a handle table.
// HostInstance stays default-constructible and destructible wherever this header is included:
// every member is a complete type here. The ordered teardown (player first, library last) is
// destroyHost in host_lifecycle.h; member destructors only release what that left behind.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <string>

#include "animhost/core/host_memory.h"
#include "animhost/storage/persistent_data.h"
#include "animhost/text/text_services.h"
#include "animhost/url/url_requests.h"
#include "player_interface/player_interface.h"

namespace zarp::animhost {

// Owns a dlopen handle.
struct LibraryCloser {
    void operator()(void* handle) const {
        if (handle) ::dlclose(handle);
    }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

struct HostInstance {
    PlayerInstance* player = nullptr;  // null until FI_CreatePlayer succeeds
    TextServices text;                 // drawing context: current, default and previous font
    std::uint16_t codePageClass = 1;
    std::uint32_t codePage = 1252;
    std::uint16_t textEncoding = TEXT_ENCODING_UTF16;
    StorageSettings storageSettings;
    PersistentData persistent;  // request queue and shared-object store, both made on first use
    UrlRequestManager urls;
    std::string movieUrl;  // "file://" URL of the current movie, empty before the first load
    std::int32_t width = 0;
    std::int32_t height = 0;
    LibraryHandle library;                   // the player library
    HostBlock<std::uint32_t> frameBuffer;    // width × height ARGB words, top-down rows, no gaps
    std::uint32_t* pixels = nullptr;         // first pixel of frameBuffer
    std::uint32_t rowStride = 0;             // bytes per row: width × 4
    std::int32_t frameInterval = -1;         // -1 until the player asks for the slow interval
    std::int32_t frameCount = -1;            // -1 until a movie loads
    std::int16_t errorCode = 0;              // last recorded error, 0 = none
    HostBlock<void> playerMemory;            // handed to the player at creation
    std::uint32_t playerMemorySize = 0;      // memory in KB × 1024
};

// The host behind a player instance, or null.
inline HostInstance* hostOf(PlayerInstance* instance) {
    return instance ? static_cast<HostInstance*>(instance->hostData) : nullptr;
}

// The player's operation in that slot, or null without a player, table or operation.
template <typename Fn>
Fn playerOperation(const HostInstance& host, int slot) {
    if (!host.player || !host.player->descriptor) return nullptr;
    return tableSlot<Fn>(host.player->descriptor->operations, slot);
}

}  // namespace zarp::animhost
