#include "animhost/core/handle_table.h"

#include <limits>
#include <map>

namespace zarp::animhost {

struct HostSlot {
    std::mutex mutex;   // held by every lease and by the unregistering thread
    HostPointer host;   // null once unregistered
};

namespace {

struct HandleTable {
    std::mutex mutex;  // guards the map only; never held while waiting for a host's lock
    std::map<std::int32_t, std::shared_ptr<HostSlot>> hosts;
    std::int32_t next = 1;
};

HandleTable& table() {
    static HandleTable instance;
    return instance;
}

std::shared_ptr<HostSlot> slotOf(std::int32_t handle, bool remove) {
    if (handle == 0) return nullptr;
    auto& handles = table();
    std::lock_guard lock(handles.mutex);
    const auto found = handles.hosts.find(handle);
    if (found == handles.hosts.end()) return nullptr;
    std::shared_ptr<HostSlot> slot = found->second;
    if (remove) handles.hosts.erase(found);
    return slot;
}

}  // namespace

HostLease::~HostLease() = default;

std::int32_t registerHost(HostPointer host) {
    if (!host) return 0;
    auto slot = std::make_shared<HostSlot>();
    slot->host = std::move(host);
    auto& handles = table();
    std::lock_guard lock(handles.mutex);
    // Handles count up from 1 and wrap past the largest int, skipping live ones; 0 never appears.
    for (std::int64_t tries = 0; tries < std::numeric_limits<std::int32_t>::max(); ++tries) {
        const std::int32_t handle = handles.next;
        handles.next = handle == std::numeric_limits<std::int32_t>::max() ? 1 : handle + 1;
        if (handles.hosts.find(handle) == handles.hosts.end()) {
            handles.hosts.emplace(handle, std::move(slot));
            return handle;
        }
    }
    return 0;
}

HostLease findHost(std::int32_t handle) {
    HostLease lease;
    std::shared_ptr<HostSlot> slot = slotOf(handle, false);
    if (!slot) return lease;
    std::unique_lock lock(slot->mutex);
    // Unregistered between the lookup and the lock: the host is gone or going.
    if (!slot->host) return lease;
    lease.host_ = slot->host.get();
    lease.lock_ = std::move(lock);
    lease.slot_ = std::move(slot);
    return lease;
}

HostPointer unregisterHost(std::int32_t handle) {
    std::shared_ptr<HostSlot> slot = slotOf(handle, true);
    if (!slot) return nullptr;
    std::lock_guard lock(slot->mutex);  // the running calls end first
    return std::move(slot->host);
}

}  // namespace zarp::animhost
