// (being written)
#include "player/display/display_classes.h"

namespace player {

void openStageAndSystem(script::Engine&, ScriptBridge&) {}

}  // namespace player
