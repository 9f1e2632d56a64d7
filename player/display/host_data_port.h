// What a movie's scripts ask of the host outside the display: the bytes of URLs and the stored
// shared objects. Every request is answered later, never inside the call that makes it: the port
// collects the answers as the host delivers them, and the scripts take them, in arrival order, at
// the start of the next step. A refused or failed request is answered too (not ok), so a load never
// just goes quiet. The player's glue implements it; one port serves one player on one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace player {

using DataTicket = std::uint32_t;

struct DataAnswer {
    enum class Kind : std::uint8_t {
        Url,          // the bytes of a URL (ok: all of it arrived)
        Stored,       // a stored object's bytes (ok with no bytes: nothing was stored)
        StoreResult,  // a write or a delete was done (ok) or refused
    };
    Kind kind = Kind::Url;
    DataTicket ticket = 0;
    bool ok = false;
    std::vector<std::uint8_t> bytes;
    std::uint64_t announced = 0;  // Url: the total the host announced (or what arrived)
    bool movie = false;           // Url: the host delivered the bytes as a movie file
};

struct LoadProgress {
    std::uint64_t loaded = 0;
    std::uint64_t total = 0;
};

class HostDataPort {
public:
    virtual ~HostDataPort() = default;

    // An absolute URL's bytes. Nullopt only when not even the request could be kept (memory).
    virtual std::optional<DataTicket> loadUrl(std::string_view url) = 0;
    // Bytes received so far for a URL request still open, and the announced total.
    virtual LoadProgress progress(DataTicket ticket) const = 0;

    // The stored object of (location, name).
    virtual std::optional<DataTicket> loadStored(std::string_view location, std::string_view name) = 0;
    // Replaces the stored object with `bytes` (not empty).
    virtual std::optional<DataTicket> store(std::string_view location, std::string_view name,
                                            std::span<const std::uint8_t> bytes) = 0;
    virtual std::optional<DataTicket> removeStored(std::string_view location, std::string_view name) = 0;
    // The most bytes one location may hold; 0 when the host stores nothing.
    virtual std::uint32_t storageLimit() = 0;

    // The answers that arrived since the last call, oldest first.
    virtual std::vector<DataAnswer> takeAnswers() = 0;
};

}  // namespace player
