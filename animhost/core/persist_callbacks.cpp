// The five persistent-data callbacks of the player's SystemInterface. The three that need the disk
// only queue a request; the step works it off later. No exception may leave these: the player is C.
#include "animhost/core/persist_callbacks.h"

#include <memory>
#include <new>

#include "animhost/core/entry_guard.h"
#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_trace.h"
#include "animhost/storage/persistent_data.h"

namespace zarp::animhost {

namespace {

// The host that may take a request, or null when the callback must refuse it.
HostInstance* AcceptingHost(PlayerInstance* instance, const char* location, const char* name) {
    if (!instance || !location || !name) return nullptr;
    HostInstance* host = hostOf(instance);
    if (!host || !host->storageSettings.storageEnabled) return nullptr;
    return host;
}

// Queues a request; when memory runs out nothing is queued and no completion will come, yet the
// player is told the request was taken.
std::uint16_t Queue(HostInstance& host, std::unique_ptr<PersistRequest> request) {
    guardedEntry([&] { QueuePersistRequest(host.persistent, std::move(request)); });
    return 1;
}

}  // namespace

void NotifyPersistResult(HostInstance& host, std::int32_t requestId, std::int32_t value, std::int32_t status) {
    PlayerInstance* player = host.player;
    if (!player || !player->descriptor) return;
    auto reply = tableSlot<PersistentDataReplyFn>(player->descriptor->replies, REPLY_PERSISTENT_DATA);
    if (reply) reply(player, requestId, value, status);
}

void ProcessPersistRequests(HostInstance& host) {
    ProcessPersistRequests(host.persistent, host.storageSettings, [&host](std::int32_t requestId, PersistOutcome outcome) {
        NotifyPersistResult(host, requestId, outcome.value, outcome.status);
    });
}

extern "C" {

std::uint16_t SI_SetPersistentData(PlayerInstance* instance, const char* location, const char* name,
                                   const void* data, std::uint32_t length, std::int32_t requestId) {
    HostTrace("SI_SetPersistentData");
    HostTrace("SetPersistentData");
    HostInstance* host = AcceptingHost(instance, location, name);
    if (!host) return 0;
    std::unique_ptr<PersistRequest> request;
    try {
        request = std::make_unique<PersistRequest>(PersistKind::Write, requestId, location, name);
    } catch (...) {
        return 1;  // nothing queued and no completion will come; the player is told it was taken
    }
    if (data) {
        request->length = length;
        try {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            request->data.emplace(bytes, bytes + length);
        } catch (...) {
            request->dataCopyFailed = true;  // completes with status 5, the stored object untouched
        }
    }
    Queue(*host, std::move(request));
    HostTrace("%s  %s", location, name);
    return 1;
}

std::uint16_t SI_GetPersistentDataSize(PlayerInstance* instance, const char* location, const char* name,
                                       std::int32_t requestId) {
    HostTrace("SI_GetPersistentDataSize");
    HostInstance* host = AcceptingHost(instance, location, name);
    if (!host) return 0;
    return guardedEntry<std::uint16_t>(1, [&]() -> std::uint16_t {
        return Queue(*host, std::make_unique<PersistRequest>(PersistKind::SizeQuery, requestId, location, name));
    });
}

std::uint16_t SI_ReadPersistentData(PlayerInstance* instance, const char* location, const char* name,
                                    void* buffer, std::uint32_t bufferSize, std::int32_t requestId) {
    HostTrace("SI_GetPersistentDataSize");  // the read shares the size query's trace text
    HostInstance* host = AcceptingHost(instance, location, name);
    if (!host) return 0;
    return guardedEntry<std::uint16_t>(1, [&]() -> std::uint16_t {
        auto request = std::make_unique<PersistRequest>(PersistKind::Read, requestId, location, name);
        request->buffer = static_cast<std::uint8_t*>(buffer);
        request->length = bufferSize;
        return Queue(*host, std::move(request));
    });
}

std::uint16_t SI_GetMaxPersistentStorage(PlayerInstance* instance, void* /*unused*/, std::int32_t* out) {
    HostTrace("SI_GetMaxPersistentStorage");
    HostInstance* host = hostOf(instance);
    const bool available = host && host->storageSettings.storageSupported && host->storageSettings.storageEnabled;
    if (out) *out = available ? static_cast<std::int32_t>(host->storageSettings.perLocationLimit) : 0;
    return 1;
}

void SI_CancelSharedObjectRequest(PlayerInstance* instance, std::int32_t requestId) {
    HostTrace("SI_CancelSharedObjectRequest");
    if (HostInstance* host = hostOf(instance)) CancelPersistRequest(host->persistent, requestId);
}

}  // extern "C"

}  // namespace zarp::animhost
