/*
 * Maps integer handles to the hosts they own, in one table shared by the process. Registering
 * moves a host in, finding lends a plain pointer, and unregistering moves the host out again. The
 * mutex covers the table alone, so a lent pointer stays valid only until its handle is
 * unregistered.
 */
#include "animhost/handle_table.h"

#include <limits>
#include <map>
#include <mutex>

namespace {

struct HandleTable {
    std::mutex mutex;
    std::map<std::int32_t, HostPointer> hosts;
    std::int32_t next = 1;
};

HandleTable& table() {
    static HandleTable instance;
    return instance;
}

}  // namespace

std::int32_t registerHost(HostPointer host) {
    if (!host) return 0;
    auto& handles = table();
    std::lock_guard lock(handles.mutex);
    // Handles count up from 1 and wrap past the largest int, skipping live ones; 0 never appears.
    for (std::int64_t tries = 0; tries < std::numeric_limits<std::int32_t>::max(); ++tries) {
        const std::int32_t handle = handles.next;
        // The counter moves on even when the handle is taken; after 2147483647 it restarts at 1.
        handles.next = handle == std::numeric_limits<std::int32_t>::max() ? 1 : handle + 1;
        if (handles.hosts.find(handle) == handles.hosts.end()) {
            handles.hosts.emplace(handle, std::move(host));
            return handle;
        }
    }
    return 0;
}

HostInstance* findHost(std::int32_t handle) {
    if (handle == 0) return nullptr;
    auto& handles = table();
    std::lock_guard lock(handles.mutex);
    const auto found = handles.hosts.find(handle);
    return found == handles.hosts.end() ? nullptr : found->second.get();
}

HostPointer unregisterHost(std::int32_t handle) {
    if (handle == 0) return nullptr;
    auto& handles = table();
    std::lock_guard lock(handles.mutex);
    const auto found = handles.hosts.find(handle);
    if (found == handles.hosts.end()) return nullptr;
    // Moved out before the erase, so the host is destroyed by the caller, after the lock is
    // released.
    HostPointer host = std::move(found->second);
    handles.hosts.erase(found);
    return host;
}
