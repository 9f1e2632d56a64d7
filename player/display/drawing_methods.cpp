// (being written)
#include "player/display/display_classes.h"

namespace player {

void openDrawingMethods(script::Engine&, ScriptBridge&) {}

}  // namespace player
