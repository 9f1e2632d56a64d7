// Java handles for hosts. A Java int cannot hold an address, so each host gets a number from a
// process-wide table: 0 is never used (the null handle), and an unknown or destroyed handle finds
// nothing. Thread-safe; the caller still must not use one handle from two threads at once.
#pragma once

#include <cstdint>

#include "animhost/host_lifecycle.h"

// Takes the host and returns its new handle; 0 (and the host destroyed) when no handle is free.
std::int32_t registerHost(HostPointer host);
// The host behind a handle, or null.
HostInstance* findHost(std::int32_t handle);
// Removes the handle and gives its host back (null for 0 or an unknown handle).
HostPointer unregisterHost(std::int32_t handle);
