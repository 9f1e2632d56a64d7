// One queued shared-object request of the player and how it is carried out on the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "animhost/storage/owning_list.h"

namespace zarp::animhost {

class SharedObjectStore;

enum class PersistKind : std::uint16_t { SizeQuery = 0, Read = 1, Write = 2 };

// The last argument of PersistentDataReply.
enum PersistStatus : std::int32_t {
    PERSIST_SIZE_FAILED = 0,
    PERSIST_SIZE_DONE = 1,
    PERSIST_READ_DONE = 2,
    PERSIST_READ_FAILED = 3,
    PERSIST_WRITE_DONE = 4,
    PERSIST_WRITE_FAILED = 5,
};

struct PersistRequest : ListNode {
    PersistRequest(PersistKind requestKind, std::int32_t id, std::string objectLocation, std::string objectName)
        : kind(requestKind), requestId(id), location(std::move(objectLocation)), name(std::move(objectName)) {}

    PersistKind kind;
    std::int32_t requestId;
    std::string location;
    std::string name;
    std::optional<std::vector<std::uint8_t>> data;  // Write: the bytes to store; absent means delete
    bool dataCopyFailed = false;                   // Write: the bytes could not be copied; never a delete
    std::uint8_t* buffer = nullptr;                // Read: the player's memory, not owned
    std::uint32_t length = 0;                      // Write: data bytes; Read: the buffer's size
};

struct PersistOutcome {
    std::int32_t value = 0;
    std::int32_t status = 0;
};

// The failure outcome of a request's kind, for when it cannot even be attempted.
PersistOutcome PersistFailure(PersistKind kind);

// Carries out one request on the store and says what to report. The per-location limit is checked
// here for writes. A Read writes into request.buffer, which the player keeps valid for length bytes.
PersistOutcome PerformPersistRequest(SharedObjectStore& store, const PersistRequest& request,
                                     std::uint32_t perLocationLimit);

}  // namespace zarp::animhost
