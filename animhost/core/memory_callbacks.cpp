// Memory callbacks of the player and the allocation seam behind every large host block.
#include <atomic>
#include <cstdlib>

#include "animhost/core/entry_guard.h"
#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_instance.h"
#include "animhost/core/host_memory.h"
#include "animhost/core/host_trace.h"

namespace zarp::animhost {

namespace {

void* mallocBlock(std::size_t size) { return std::malloc(size); }
void freeBlock(void* block) { std::free(block); }

// Atomic because hosts on different threads read these while allocating. The two are swapped one
// after the other, and a block goes to whichever release function is current when it is freed, so
// blocks still live at a swap reach the new one.
std::atomic<void* (*)(std::size_t)> currentAllocate{&mallocBlock};
std::atomic<void (*)(void*)> currentRelease{&freeBlock};

}  // namespace

void* hostAllocate(std::size_t size) { return currentAllocate.load()(size); }

void hostRelease(void* block) {
    // Null is filtered here, so a replacement release function is not called with it.
    if (block) currentRelease.load()(block);
}

void setHostAllocatorForTesting(HostAllocator allocator) {
    // Each member falls back on its own: giving only allocate still restores free for releases.
    currentAllocate.store(allocator.allocate ? allocator.allocate : &mallocBlock);
    currentRelease.store(allocator.release ? allocator.release : &freeBlock);
}

extern "C" {

void BI_Free(PlayerInstance* /*instance*/, void* block) {
    // The instance is not consulted, so a block can be freed without a host.
    guardedEntry([&] { hostRelease(block); });
}

std::int32_t SI_GetMaxAvailablePlayerMemory(PlayerInstance* /*instance*/) { return -1; }

void* BI_Malloc(PlayerInstance* instance, std::uint16_t units) {
    // size_t arithmetic: 65535 units are 2147450880 bytes, which an int would overflow.
    void* block = guardedEntry<void*>(nullptr, [&]() -> void* {
        return hostAllocate(static_cast<std::size_t>(units) * PLAYER_MEMORY_UNIT);
    });
    if (!block) {
        HostTrace("BI_Malloc: Out of memory!");
        // The code lasts until the next stepHost clears it; without a host the player just gets
        // null.
        if (HostInstance* host = hostOf(instance)) host->errorCode = 1;
    }
    return block;
}

void SI_SetSlowFrameInterval(PlayerInstance* instance) {
    // Loading another movie does not reset this; the interval stays 300 for the life of the host.
    if (HostInstance* host = hostOf(instance)) host->frameInterval = 300;
}

}  // extern "C"

}  // namespace zarp::animhost
