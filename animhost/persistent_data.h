// Per-host shared-object state: the persistent-data request queue and the store, both made on first
// use, and the host operations the step and the callbacks use on them.
// Everything here runs on the thread that steps the player; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "animhost/owning_list.h"
#include "animhost/persist_request.h"
#include "animhost/shared_object_store.h"

struct HostInstance;

struct PersistentData {
    // The queue is declared first so that the store goes first when a host is torn down.
    std::unique_ptr<OwningList<PersistRequest>> queue;
    std::unique_ptr<SharedObjectStore> store;
};

// Creates the queue on first use and appends the request; the queue owns it from then on.
void QueuePersistRequest(HostInstance& host, std::unique_ptr<PersistRequest> request);

// Removes and destroys the oldest queued request with this id, without a completion. False if none.
bool CancelPersistRequest(HostInstance& host, std::int32_t requestId);

// How many requests wait in the queue (0 when there is no queue); the step traces it.
std::size_t PendingPersistRequests(HostInstance& host);

// Works off the whole queue, oldest first, reporting each request once through the player's
// PersistentDataReply; requests queued from inside the reply are worked off in the same run.
void ProcessPersistRequests(HostInstance& host);

// The host's store, created on first use with the root from the environment and the host's limits;
// null only when it cannot be allocated.
SharedObjectStore* GetStore(HostInstance& host);

// Calls the player's PersistentDataReply; nothing happens without a player, reply table or entry.
void NotifyPersistResult(HostInstance& host, std::int32_t requestId, std::int32_t value, std::int32_t status);

// For host destruction, after the player is gone: deletes the store, then the queue with every
// pending request, unanswered.
void ReleasePersistentData(HostInstance& host);
