// Per-host shared-object state: the persistent-data request queue and the store, both made on first
// use, and the operations the step and the callbacks use on them. Knows nothing of the player: a
// finished request is handed to the caller's reply function.
// Everything here runs on the thread that steps the player; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "animhost/storage/owning_list.h"
#include "animhost/storage/persist_request.h"
#include "animhost/storage/shared_object_store.h"

namespace zarp::animhost {

// Fixed when a host is made; nothing changes them afterwards.
struct StorageSettings {
    std::uint32_t perLocationLimit = 4096;
    std::uint32_t totalLimit = 262144;
    bool storageSupported = true;
    bool storageEnabled = true;
};

struct PersistentData {
    // The queue is declared first so that the store goes first when a host is torn down.
    std::unique_ptr<OwningList<PersistRequest>> queue;
    std::unique_ptr<SharedObjectStore> store;
};

// What the caller does with one finished request (the host tells its player). It may queue or
// cancel requests of the same PersistentData; those are seen by the same run.
using PersistReply = std::function<void(std::int32_t requestId, PersistOutcome outcome)>;

// Creates the queue on first use and appends the request; the queue owns it from then on.
// Throws std::bad_alloc only when the queue itself cannot be made (the request is dropped then).
void QueuePersistRequest(PersistentData& data, std::unique_ptr<PersistRequest> request);

enum class CancelStatus { Cancelled, NotQueued };

// Removes and destroys the oldest queued request with this id, without a completion.
CancelStatus CancelPersistRequest(PersistentData& data, std::int32_t requestId);

// How many requests wait in the queue (0 when there is no queue); the step traces it.
std::size_t PendingPersistRequests(const PersistentData& data);

// Works off the whole queue, oldest first, reporting each request once through reply; requests
// queued from inside the reply are worked off in the same run. Never throws: a request that runs
// out of memory part-way is reported with its kind's failure.
void ProcessPersistRequests(PersistentData& data, const StorageSettings& settings, const PersistReply& reply);

// The store, created on first use with the root from the environment and the settings' limits;
// null only when it cannot be allocated.
SharedObjectStore* GetStore(PersistentData& data, const StorageSettings& settings);

// For host destruction, after the player is gone: deletes the store, then the queue with every
// pending request, unanswered.
void ReleasePersistentData(PersistentData& data);

}  // namespace zarp::animhost
