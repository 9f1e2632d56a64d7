// Java handles for hosts. A Java int cannot hold an address, so each host gets a number from a
// process-wide table: 0 is never used (the null handle), and an unknown or destroyed handle finds
// nothing. Thread-safe. A host found through its handle is leased: the lease holds the host's own
// lock, so calls on one host run one at a time, and a host being unregistered is handed back only
// once every lease on it has ended (close() on one thread while step() runs on another is safe).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "animhost/core/host_lifecycle.h"

namespace zarp::animhost {

struct HostSlot;  // a registered host and its lock

// The host behind a handle for the length of one call; empty when the handle names no host.
class HostLease {
public:
    HostLease() = default;
    HostLease(HostLease&&) noexcept = default;
    HostLease& operator=(HostLease&&) = delete;  // the lock must go before the slot it lives in
    ~HostLease();

    explicit operator bool() const { return host_ != nullptr; }
    HostInstance& operator*() const { return *host_; }
    HostInstance* operator->() const { return host_; }
    HostInstance* get() const { return host_; }

private:
    friend HostLease findHost(std::int32_t handle);
    std::shared_ptr<HostSlot> slot_;
    std::unique_lock<std::mutex> lock_;
    HostInstance* host_ = nullptr;
};

// Takes the host and returns its new handle; 0 (and the host destroyed) when no handle is free.
std::int32_t registerHost(HostPointer host);
// Leases the host behind a handle; waits while another call holds it.
HostLease findHost(std::int32_t handle);
// Removes the handle at once (later lookups find nothing), waits until the calls running on its
// host have ended, and gives the host back (null for 0 or an unknown handle). Must not be called
// by a thread that holds a lease on the same host.
HostPointer unregisterHost(std::int32_t handle);

}  // namespace zarp::animhost
