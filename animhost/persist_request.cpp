/*
 * Carries out one queued request against the shared-object store and turns the result into a value
 * and a status for the player. PerformPersistRequest picks the operation by kind; each operation
 * first makes an entry from location and name and fails with its own kind's status if that gives
 * null. Nothing here changes the queue or calls the player.
 */
#include "animhost/persist_request.h"

#include <span>

#include "animhost/shared_object_store.h"

namespace {

PersistOutcome SizeQuery(SharedObjectStore& store, const PersistRequest& request) {
    auto entry = store.MakeEntry(request.location.c_str(), request.name.c_str());
    if (!entry) return {0, PERSIST_SIZE_FAILED};
    std::uint32_t size = 0;
    store.EntrySize(entry.get(), size);
    return {static_cast<std::int32_t>(size), PERSIST_SIZE_DONE};
}

PersistOutcome Read(SharedObjectStore& store, const PersistRequest& request) {
    auto entry = store.MakeEntry(request.location.c_str(), request.name.c_str());
    if (!entry) return {0, PERSIST_READ_FAILED};
    std::uint32_t size = 0;
    store.EntrySize(entry.get(), size);
    // A size mismatch tells the player what to allocate; its buffer stays as it was.
    if (size != request.length) return {static_cast<std::int32_t>(size), PERSIST_READ_DONE};
    // A null buffer is accepted only for an empty object, where the span has length 0.
    if (!request.buffer && request.length > 0) return {0, PERSIST_READ_FAILED};
    std::uint32_t got = 0;
    const bool ok = store.ReadEntry(entry.get(), std::span<std::uint8_t>(request.buffer, request.length), got);
    // The byte count is passed on even when the read fails.
    return {static_cast<std::int32_t>(got), ok ? PERSIST_READ_DONE : PERSIST_READ_FAILED};
}

PersistOutcome WriteOrDelete(SharedObjectStore& store, const PersistRequest& request, std::uint32_t perLocationLimit) {
    auto entry = store.MakeEntry(request.location.c_str(), request.name.c_str());
    // The copy failure must be tested before the data: such a request has no data either and would
    // otherwise be taken for a delete.
    if (!entry || request.dataCopyFailed) return {0, PERSIST_WRITE_FAILED};
    // Absent data means delete, while data that is present but empty goes on and is written as an
    // object of length 0.
    if (!request.data) return {0, store.DeleteEntry(entry.get()) ? PERSIST_WRITE_DONE : PERSIST_WRITE_FAILED};

    std::uint32_t old = 0;
    store.EntrySize(entry.get(), old);
    std::uint32_t directorySize = 0;
    // A location whose size cannot be told cannot be shown to stay within its limit.
    if (!store.LocationSize(request.location, directorySize)) return {0, PERSIST_WRITE_FAILED};
    // Signed: the old file may lie outside the location directory (a name with ':' or '/').
    const std::int64_t after = static_cast<std::int64_t>(request.data->size()) + directorySize - old;
    // The old size is taken off because the write replaces that object: with a limit of 4096, 1000
    // new bytes in a location of 3500 that holds 600 old ones give 3900 and pass.
    if (after > static_cast<std::int64_t>(perLocationLimit)) return {0, PERSIST_WRITE_FAILED};

    const bool ok = store.WriteEntry(entry.get(), request.data->data(), static_cast<std::uint32_t>(request.data->size()));
    return {0, ok ? PERSIST_WRITE_DONE : PERSIST_WRITE_FAILED};
}

}  // namespace

PersistOutcome PersistFailure(PersistKind kind) {
    switch (kind) {
    case PersistKind::SizeQuery:
        return {0, PERSIST_SIZE_FAILED};
    case PersistKind::Read:
        return {0, PERSIST_READ_FAILED};
    case PersistKind::Write:
        break;
    }
    return {0, PERSIST_WRITE_FAILED};
}

PersistOutcome PerformPersistRequest(SharedObjectStore& store, const PersistRequest& request,
                                     std::uint32_t perLocationLimit) {
    switch (request.kind) {
    case PersistKind::SizeQuery:
        return SizeQuery(store, request);
    case PersistKind::Read:
        return Read(store, request);
    case PersistKind::Write:
        break;
    }
    return WriteOrDelete(store, request, perLocationLimit);
}
