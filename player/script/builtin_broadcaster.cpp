// (being written)
#include "player/script/builtins.h"
#include "player/script/engine.h"

namespace script {

void openBroadcaster(Engine&) {}

}  // namespace script
