/*
 * Carries out one shared-object request on the store and turns the result into the value and
 * status pair to report. PerformPersistRequest picks a helper by kind, and each helper first asks
 * the store for an entry made from location and name; without one it reports its own kind's
 * failure. Sizes and byte counts travel in the value, while writes and deletes report 0 there.
 */
#include "animhost/storage/persist_request.h"

#include <span>

#include "animhost/storage/shared_object_store.h"

namespace zarp::animhost {
namespace {

PersistOutcome SizeQuery(SharedObjectStore& store, const PersistRequest& request) {
    auto entry = store.MakeEntry(request.location.c_str(), request.name.c_str());
    if (!entry) return {0, PERSIST_SIZE_FAILED};
    return {static_cast<std::int32_t>(store.EntrySize(*entry).size), PERSIST_SIZE_DONE};
}

// A caller can learn the size first: for a 120-byte object, a request with length 0 reports 120 as
// done and copies nothing, and a second one with length 120 gets the bytes.
PersistOutcome Read(SharedObjectStore& store, const PersistRequest& request) {
    auto entry = store.MakeEntry(request.location.c_str(), request.name.c_str());
    if (!entry) return {0, PERSIST_READ_FAILED};
    const std::uint32_t size = store.EntrySize(*entry).size;
    // A size mismatch tells the player what to allocate; its buffer stays as it was.
    if (size != request.length) return {static_cast<std::int32_t>(size), PERSIST_READ_DONE};
    if (!request.buffer && request.length > 0) return {0, PERSIST_READ_FAILED};
    const StoreRead read = store.ReadEntry(*entry, std::span<std::uint8_t>(request.buffer, request.length));
    return {static_cast<std::int32_t>(read.bytesRead),
            read.status == StoreStatus::Ok ? PERSIST_READ_DONE : PERSIST_READ_FAILED};
}

PersistOutcome WriteOrDelete(SharedObjectStore& store, const PersistRequest& request, std::uint32_t perLocationLimit) {
    auto entry = store.MakeEntry(request.location.c_str(), request.name.c_str());
    // The failed copy is tested before the missing data, because otherwise a write that lost its
    // bytes would be taken for a delete. An empty but present vector is still a write.
    if (!entry || request.dataCopyFailed) return {0, PERSIST_WRITE_FAILED};
    if (!request.data) {
        return {0, store.DeleteEntry(*entry) == StoreStatus::Ok ? PERSIST_WRITE_DONE : PERSIST_WRITE_FAILED};
    }

    const std::uint32_t old = store.EntrySize(*entry).size;
    const StoreSize directory = store.LocationSize(request.location);
    // A location whose size cannot be told cannot be shown to stay within its limit.
    if (directory.status != StoreStatus::Ok) return {0, PERSIST_WRITE_FAILED};
    // Signed: the old file may lie outside the location directory (a name with ':' or '/').
    const std::int64_t after = static_cast<std::int64_t>(request.data->size()) + directory.size - old;
    // With a limit of 4096, a directory of 4000 and an old file of 500, 600 new bytes give 4100
    // and are refused; 596 give exactly 4096 and pass.
    if (after > static_cast<std::int64_t>(perLocationLimit)) return {0, PERSIST_WRITE_FAILED};

    const StoreStatus written = store.WriteEntry(*entry, *request.data);
    return {0, written == StoreStatus::Ok ? PERSIST_WRITE_DONE : PERSIST_WRITE_FAILED};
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

}  // namespace zarp::animhost
