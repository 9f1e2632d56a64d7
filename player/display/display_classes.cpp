#include "player/display/display_classes.h"

namespace player {

void installDisplayClasses(script::Engine& engine, ScriptBridge& bridge) {
    // MovieClip first: the drawing methods live on its prototype.
    openMovieClip(engine, bridge);
    openDrawingMethods(engine, bridge);
    openTextField(engine, bridge);
    openColor(engine, bridge);
    openStageAndSystem(engine, bridge);
    openInputClasses(engine, bridge);
    openSound(engine, bridge);
    openHostData(engine, bridge);
}

}  // namespace player
