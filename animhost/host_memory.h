// The host's large blocks: the player's memory, the frame buffer and the player's BI_Malloc blocks.
// They come from malloc (the player frees its blocks through a C interface), through one seam that
// tests may replace to see the sizes asked for or to make an allocation fail.
#pragma once

#include <cstddef>
#include <memory>

// Allocates `size` bytes, or gives null. Thread-safe.
void* hostAllocate(std::size_t size);
// Releases a block from hostAllocate; null is ignored. Thread-safe.
void hostRelease(void* block);

// Replaces the allocator behind hostAllocate (null restores malloc). The replacement must return
// blocks that free() accepts, or null. For tests: set it only while no host is being created or
// stepped on another thread.
using HostAllocator = void* (*)(std::size_t size);
void setHostAllocatorForTesting(HostAllocator allocator);

struct HostBlockDeleter {
    void operator()(void* block) const { hostRelease(block); }
};
template <typename T>
using HostBlock = std::unique_ptr<T, HostBlockDeleter>;
