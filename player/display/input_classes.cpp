// (being written)
#include "player/display/display_classes.h"

namespace player {

void openInputClasses(script::Engine&, ScriptBridge&) {}

}  // namespace player
