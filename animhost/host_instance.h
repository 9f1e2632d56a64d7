// The host's per-player state. Its address is the player's host data (word 1 of PlayerInstance);
// Java sees it through a handle table.
// HostInstance stays default-constructible and destructible wherever this header is included:
// every member is a complete type here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "animhost/persistent_data.h"
#include "animhost/player_interface.h"
#include "animhost/text_services.h"
#include "animhost/url_requests.h"

struct StorageSettings {
    std::uint32_t perLocationLimit = 4096;
    std::uint32_t totalLimit = 262144;
    bool storageSupported = true;
    bool storageEnabled = true;
};

struct HostInstance {
    PlayerInstance* player = nullptr;
    TextServices text;                // drawing context: current font, default and previous font
    std::uint16_t codePageClass = 1;
    std::uint32_t codePage = 1252;
    std::uint16_t textEncoding = TEXT_ENCODING_UTF16;
    StorageSettings storageSettings;
    PersistentData persistent;        // request queue and shared-object store, both made on first use
    UrlRequestManager urls;
    std::string movieUrl;
    std::int32_t width = 0;
    std::int32_t height = 0;
    void* library = nullptr;          // dlopen handle of the player library
    std::vector<std::uint32_t> frameBuffer;  // ARGB, top-down rows, no gaps
    std::uint32_t* pixels = nullptr;
    std::uint32_t rowStride = 0;
    std::int32_t frameInterval = -1;
    std::int32_t frameCount = -1;
    std::int16_t errorCode = 0;
    std::vector<std::uint8_t> playerMemory;  // handed to the player at creation
    std::uint32_t playerMemorySize = 0;
};

// The host behind a player instance, or null.
inline HostInstance* hostOf(PlayerInstance* instance) {
    return instance ? static_cast<HostInstance*>(instance->hostData) : nullptr;
}
