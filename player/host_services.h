// The host's callbacks as the player reaches them: a copy of the SystemInterface tables taken at
// creation (the host's record lives only during FI_CreatePlayer), with typed calls. A missing table
// or slot makes a call do nothing and report failure. Used by one thread at a time, like its player.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player_interface/player_interface.h"

namespace player {

class HostServices {
public:
    // Copies the tables (slot counts as the host defines them); false for an unusable record.
    bool copy(const SystemInterface& systemInterface);
    std::span<const AnyFunction> table(int number) const;

    bool requestUrl(PlayerInstance* self, const char* scheme, const char* path, std::uint16_t requestId) const;
    void reportError(PlayerInstance* self, std::int16_t code) const;

    // Shared objects on the host's disk. The three requests are answered later through the reply
    // table; `buffer` must stay valid until its answer comes or the request is cancelled.
    bool setPersistentData(PlayerInstance* self, const char* location, const char* name,
                           std::span<const std::uint8_t> data, bool remove, std::int32_t requestId) const;
    bool getPersistentDataSize(PlayerInstance* self, const char* location, const char* name,
                               std::int32_t requestId) const;
    bool readPersistentData(PlayerInstance* self, const char* location, const char* name, std::span<std::uint8_t> buffer,
                            std::int32_t requestId) const;
    // Bytes one location may hold; 0 when the host stores nothing.
    std::uint32_t maxPersistentStorage(PlayerInstance* self) const;
    void cancelPersistentRequest(PlayerInstance* self, std::int32_t requestId) const;
    // Text in the system's code page to UTF-16 through the host; nullopt when the host cannot.
    std::optional<std::u16string> multiByteToUnicode(PlayerInstance* self, const std::string& text) const;

    // Device fonts; a font is the host's handle, null when none was made.
    void* createFont(PlayerInstance* self, std::u16string_view face, std::uint16_t sizePixels, bool bold,
                     bool italic) const;
    bool selectFont(PlayerInstance* self, void* font) const;
    void deleteFont(PlayerInstance* self, void* font) const;
    struct Metrics {
        std::int16_t ascent = 0, descent = 0, spaceWidth = 0;
    };
    std::optional<Metrics> fontMetrics(PlayerInstance* self) const;
    std::optional<std::int32_t> textWidth(PlayerInstance* self, std::u16string_view text) const;
    void beginTextDraw(PlayerInstance* self) const;
    void endTextDraw(PlayerInstance* self) const;
    bool drawText(PlayerInstance* self, std::uint16_t ascent, std::u16string_view text, const TextStyle& style) const;

    std::array<std::vector<AnyFunction>, SYSTEM_TABLE_COUNT> tables;

private:
    template <typename Fn>
    Fn slot(int table, int index) const {
        const auto& t = tables[static_cast<std::size_t>(table)];
        return static_cast<std::size_t>(index) < t.size() ? reinterpret_cast<Fn>(t[static_cast<std::size_t>(index)]) : nullptr;
    }
};

}  // namespace player
