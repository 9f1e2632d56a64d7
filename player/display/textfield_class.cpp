// (being written)
#include "player/display/display_classes.h"

namespace player {

void openTextField(script::Engine&, ScriptBridge&) {}

}  // namespace player
