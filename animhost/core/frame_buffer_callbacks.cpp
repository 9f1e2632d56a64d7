// Frame-buffer callbacks: the player draws into the pixels registered with PlayerSetFrameBuffer,
// so there is nothing to lock.
#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_trace.h"

namespace zarp::animhost {

extern "C" {

void* SI_GetLockedFrameBuff(PlayerInstance* /*instance*/) {
    HostTrace("SI_GetLockedFrameBuff");
    return nullptr;
}

void SI_UnlockFrameBuff(PlayerInstance* /*instance*/) { HostTrace("SI_UnlockFrameBuff"); }

}  // extern "C"

}  // namespace zarp::animhost
