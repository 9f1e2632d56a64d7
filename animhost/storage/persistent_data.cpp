/*
 * Queues storage requests and later works them off one at a time, oldest first, on a store that is
 * made when first needed. Each request leaves the queue, is performed, and its outcome goes to the
 * reply, which may change the queue before the next round.
 */
#include "animhost/storage/persistent_data.h"

#include <new>

#include "animhost/storage/storage_paths.h"

namespace zarp::animhost {

void QueuePersistRequest(PersistentData& data, std::unique_ptr<PersistRequest> request) {
    if (!request) return;
    if (!data.queue) data.queue = std::make_unique<OwningList<PersistRequest>>();
    data.queue->append(std::move(request));
}

CancelStatus CancelPersistRequest(PersistentData& data, std::int32_t requestId) {
    if (!data.queue) return CancelStatus::NotQueued;
    for (PersistRequest& request : *data.queue) {
        if (request.requestId == requestId) {
            // Returning at once matters: the loop's iterator stands on the destroyed element and
            // must not be advanced.
            data.queue->remove(request);  // the returned owner destroys it
            return CancelStatus::Cancelled;
        }
    }
    return CancelStatus::NotQueued;
}

std::size_t PendingPersistRequests(const PersistentData& data) { return data.queue ? data.queue->count() : 0; }

SharedObjectStore* GetStore(PersistentData& data, const StorageSettings& settings) {
    if (!data.store) {
        try {
            data.store = std::make_unique<SharedObjectStore>(StorageRootFromEnvironment(), settings.totalLimit,
                                                             settings.perLocationLimit);
        } catch (const std::bad_alloc&) {
            // The store pointer stays null here, so the next call tries again.
            return nullptr;
        }
    }
    return data.store.get();
}

void ProcessPersistRequests(PersistentData& data, const StorageSettings& settings, const PersistReply& reply) {
    // The queue is looked up afresh each round: the reply may queue or cancel requests.
    while (data.queue && !data.queue->empty()) {
        // Taken out before it runs, so a cancel from inside the reply cannot destroy the request
        // in use.
        std::unique_ptr<PersistRequest> request = data.queue->remove(*data.queue->first());
        // Starts as the failure, which stands if there is no store or memory runs out.
        PersistOutcome outcome = PersistFailure(request->kind);
        try {
            if (SharedObjectStore* store = GetStore(data, settings))
                outcome = PerformPersistRequest(*store, *request, settings.perLocationLimit);
        } catch (const std::bad_alloc&) {
            // Out of memory part-way: the request fails with its kind's status; the queue goes on.
        }
        if (reply) reply(request->requestId, outcome);
    }
}

void ReleasePersistentData(PersistentData& data) {
    data.store.reset();
    data.queue.reset();
}

}  // namespace zarp::animhost
