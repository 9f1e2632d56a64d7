/*
 * Keeps a host's persistent-data requests queued until ProcessPersistRequests takes them from the
 * front, runs each against the store and reports the outcome to the player. Queue and store are
 * made when first needed and belong to the host. Replies run inside the processing loop, so
 * requests they add are worked off in the same call.
 */
#include "animhost/persistent_data.h"

#include <new>

#include "animhost/host_instance.h"
#include "animhost/storage_paths.h"

void QueuePersistRequest(HostInstance& host, std::unique_ptr<PersistRequest> request) {
    if (!request) return;
    PersistentData& data = host.persistent;
    if (!data.queue) data.queue = std::make_unique<OwningList<PersistRequest>>();
    data.queue->append(std::move(request));
}

bool CancelPersistRequest(HostInstance& host, std::int32_t requestId) {
    if (!host.persistent.queue) return false;
    for (PersistRequest& request : *host.persistent.queue) {
        if (request.requestId == requestId) {
            // Removal ends the loop at once, since the iterator stood on the removed element; only
            // the first request with this id is cancelled.
            host.persistent.queue->remove(request);  // the returned owner destroys it
            return true;
        }
    }
    return false;
}

std::size_t PendingPersistRequests(HostInstance& host) {
    return host.persistent.queue ? host.persistent.queue->count() : 0;
}

SharedObjectStore* GetStore(HostInstance& host) {
    PersistentData& data = host.persistent;
    if (!data.store) {
        try {
            data.store = std::make_unique<SharedObjectStore>(StorageRootFromEnvironment(),
                                                             host.storageSettings.totalLimit,
                                                             host.storageSettings.perLocationLimit);
        } catch (const std::bad_alloc&) {
            // The store stays null, so the next call tries again.
            return nullptr;
        }
    }
    return data.store.get();
}

void NotifyPersistResult(HostInstance& host, std::int32_t requestId, std::int32_t value, std::int32_t status) {
    PlayerInstance* player = host.player;
    if (!player || !player->descriptor) return;
    auto reply = tableSlot<PersistentDataReplyFn>(player->descriptor->replies, REPLY_PERSISTENT_DATA);
    if (reply) reply(player, requestId, value, status);
}

void ProcessPersistRequests(HostInstance& host) {
    // The queue is looked up afresh each round: the reply may queue or cancel requests.
    while (host.persistent.queue && !host.persistent.queue->empty()) {
        // Taken out of the queue before it runs, so a cancel from the reply cannot destroy the
        // request in use.
        std::unique_ptr<PersistRequest> request = host.persistent.queue->remove(*host.persistent.queue->first());
        // Starts as a failure of the right kind, which stands if there is no store or memory runs
        // out.
        PersistOutcome outcome = PersistFailure(request->kind);
        try {
            if (SharedObjectStore* store = GetStore(host))
                outcome = PerformPersistRequest(*store, *request, host.storageSettings.perLocationLimit);
        } catch (const std::bad_alloc&) {
            // Out of memory part-way: the request fails with its kind's status; the queue goes on.
        }
        NotifyPersistResult(host, request->requestId, outcome.value, outcome.status);
    }
}

// Requests still waiting are dropped without a reply; a later request would make queue and store
// afresh.
void ReleasePersistentData(HostInstance& host) {
    host.persistent.store.reset();
    host.persistent.queue.reset();
}
