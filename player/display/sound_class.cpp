// (being written)
#include "player/display/display_classes.h"

namespace player {

void openSound(script::Engine&, ScriptBridge&) {}

}  // namespace player
