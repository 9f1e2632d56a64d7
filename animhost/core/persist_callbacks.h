// The host's side of the persistent-data requests: working off the queue with the replies going to
// the player. The five SI_ callbacks themselves are in host_callbacks.h.
#pragma once

#include <cstdint>

#include "animhost/core/host_instance.h"

namespace zarp::animhost {

// Works off the host's whole queue, each request answered through NotifyPersistResult.
void ProcessPersistRequests(HostInstance& host);

// Calls the player's PersistentDataReply; nothing happens without a player, reply table or entry.
void NotifyPersistResult(HostInstance& host, std::int32_t requestId, std::int32_t value, std::int32_t status);

}  // namespace zarp::animhost
