// (being written)
#include "player/display/display_classes.h"

namespace player {

void openHostData(script::Engine&, ScriptBridge&) {}

}  // namespace player
