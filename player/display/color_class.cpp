// (being written)
#include "player/display/display_classes.h"

namespace player {

void openColor(script::Engine&, ScriptBridge&) {}

}  // namespace player
