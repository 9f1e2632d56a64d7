// (being written)
#include "player/display/display_classes.h"

namespace player {

void openMovieClip(script::Engine&, ScriptBridge&) {}

}  // namespace player
