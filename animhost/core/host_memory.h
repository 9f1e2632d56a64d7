// The host's large blocks: the player's memory, the frame buffer and the player's BI_Malloc blocks.
// They come from malloc (the player frees its blocks through a C interface), through one seam that
// tests may replace to see the sizes asked for or to make an allocation fail.
#pragma once

#include <cstddef>
#include <memory>

namespace zarp::animhost {

// Allocates `size` bytes, or gives null. Thread-safe.
void* hostAllocate(std::size_t size);
// Releases a block from hostAllocate; null is ignored. Thread-safe.
void hostRelease(void* block);

// Replaces the pair behind hostAllocate / hostRelease (null members restore malloc and free), so a
// test can see every size asked for, count live blocks or refuse an allocation. For tests only:
// set it while no host is being created, stepped or destroyed on another thread.
struct HostAllocator {
    void* (*allocate)(std::size_t size) = nullptr;
    void (*release)(void* block) = nullptr;
};
void setHostAllocatorForTesting(HostAllocator allocator);

struct HostBlockDeleter {
    void operator()(void* block) const { hostRelease(block); }
};
template <typename T>
using HostBlock = std::unique_ptr<T, HostBlockDeleter>;

}  // namespace zarp::animhost
