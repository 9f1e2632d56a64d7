// The two functions the host looks up by name; everything else goes through the tables.
#include <cstdio>
#include <string>

#include "player/format/movie_parser.h"
#include "player/player_state.h"
#include "player/player_test_control.h"

#define PLAYER_EXPORT extern "C" __attribute__((visibility("default")))

using namespace player;

// No C++ exception may cross this C boundary, so a throw from the hooks or from createPlayer ends
// as null, like a refused argument.
PLAYER_EXPORT PlayerInstance* FI_CreatePlayer(void* memory, std::uint32_t memorySize, void* hostData,
                                              const SystemInterface* systemInterface, std::uint32_t flags) {
    TestHooks* hooks = testHooks();
    try {
        if (hooks) {
            // Reported before the arguments are checked, so calls that end in null are seen as
            // well.
            hooks->entered(nullptr, PTC_CALL_CREATE_PLAYER);
            hooks->event("FI_CreatePlayer memory=" + std::to_string(memorySize) + " flags=0x" +
                         [flags] {
                             char hex[16];
                             std::snprintf(hex, sizeof hex, "%x", flags);
                             return std::string(hex);
                         }());
            if (hooks->refuseCreate()) return nullptr;
        }
        // systemInterface is dereferenced in the call below, so null has to stop here; hostData is
        // passed on unchecked.
        if (!memory || memorySize == 0 || !systemInterface) return nullptr;
        Player* self = createPlayer(memory, memorySize, hostData, *systemInterface, hooks);
        if (self && hooks) hooks->created(*self);
        return self;
    } catch (...) {
        return nullptr;
    }
}

PLAYER_EXPORT std::uint16_t FI_CheckSWFDataBufferValidity(const std::uint8_t* data, std::uint32_t length,
                                                          void* /*memory*/, std::uint16_t /*memorySize*/) {
    if (TestHooks* hooks = testHooks()) {
        // A throwing hook is swallowed on its own, so it cannot change the answer given below.
        try {
            hooks->entered(nullptr, PTC_CALL_CHECK_VALIDITY);
        } catch (...) {
        }
    }
    // A null buffer is no movie whatever length says; the memory arguments play no part in the
    // answer.
    if (!data) return 0;
    return hasMovieHeader({data, length}) ? 1 : 0;
}
