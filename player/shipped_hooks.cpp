// The shipped player has no test hooks.
#include "player/test_hooks.h"

namespace player {

TestHooks* testHooks() { return nullptr; }

}  // namespace player
