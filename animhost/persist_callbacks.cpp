// The five persistent-data callbacks of the player's SystemInterface. The three that need the disk
// only queue a request; the step works it off later. No exception may leave these: the player is C.
#include <cstring>
#include <new>

#include "animhost/host_callbacks.h"
#include "animhost/host_instance.h"
#include "animhost/host_trace.h"
#include "animhost/persistent_data.h"

namespace {

// The host that may take a request, or null when the callback must refuse it.
HostInstance* AcceptingHost(PlayerInstance* instance, const char* location, const char* name) {
    if (!instance || !location || !name) return nullptr;
    HostInstance* host = hostOf(instance);
    if (!host || !host->storageSettings.storageEnabled) return nullptr;
    return host;
}

}  // namespace

extern "C" {

std::uint16_t SI_SetPersistentData(PlayerInstance* instance, const char* location, const char* name,
                                   const void* data, std::uint32_t length, std::int32_t requestId) {
    HostTrace("SI_SetPersistentData");
    HostTrace("SetPersistentData");
    HostInstance* host = AcceptingHost(instance, location, name);
    if (!host) return 0;
    try {
        auto request = std::make_unique<PersistRequest>(PersistKind::Write, requestId, location, name);
        if (data) {
            request->length = length;
            try {
                const auto* bytes = static_cast<const std::uint8_t*>(data);
                request->data.emplace(bytes, bytes + length);
            } catch (const std::bad_alloc&) {
                request->dataCopyFailed = true;  // completes with status 5, the stored object untouched
            }
        }
        QueuePersistRequest(*host, std::move(request));
    } catch (const std::bad_alloc&) {
        return 1;  // nothing queued and no completion will come; the player is told it was taken
    }
    HostTrace("%s  %s", location, name);
    return 1;
}

std::uint16_t SI_GetPersistentDataSize(PlayerInstance* instance, const char* location, const char* name,
                                       std::int32_t requestId) {
    HostTrace("SI_GetPersistentDataSize");
    HostInstance* host = AcceptingHost(instance, location, name);
    if (!host) return 0;
    try {
        QueuePersistRequest(*host, std::make_unique<PersistRequest>(PersistKind::SizeQuery, requestId, location, name));
    } catch (const std::bad_alloc&) {
    }
    return 1;
}

std::uint16_t SI_ReadPersistentData(PlayerInstance* instance, const char* location, const char* name,
                                    void* buffer, std::uint32_t bufferSize, std::int32_t requestId) {
    HostTrace("SI_GetPersistentDataSize");  // the read shares the size query's trace text
    HostInstance* host = AcceptingHost(instance, location, name);
    if (!host) return 0;
    try {
        auto request = std::make_unique<PersistRequest>(PersistKind::Read, requestId, location, name);
        request->buffer = static_cast<std::uint8_t*>(buffer);
        request->length = bufferSize;
        QueuePersistRequest(*host, std::move(request));
    } catch (const std::bad_alloc&) {
    }
    return 1;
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
    if (HostInstance* host = hostOf(instance)) CancelPersistRequest(*host, requestId);
}

}  // extern "C"
