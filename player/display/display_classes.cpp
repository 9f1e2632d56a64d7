/*
 * Fans out to the display's script classes: installation hands one engine and one bridge to each
 * opener in turn, and two hooks enclose a step's scripts, with sound answers before them and bound
 * variables and stage resizes after.
 */
#include "player/display/display_classes.h"

#include "player/display/script_bridge.h"
#include "player/display/text_field_script.h"

namespace player {

void installDisplayClasses(script::Engine& engine, ScriptBridge& bridge) {
    // MovieClip first: the drawing methods live on its prototype.
    openMovieClip(engine, bridge);
    // Run earlier, this would find no prototype and make a bare one.
    openDrawingMethods(engine, bridge);
    openTextField(engine, bridge);
    openButton(engine, bridge);
    openColor(engine, bridge);
    openStageAndSystem(engine, bridge);
    openInputClasses(engine, bridge);
    openSound(engine, bridge);
    openHostData(engine, bridge);
    openMovieClipLoader(engine, bridge);
}

void displayClassesBeforeStep(ScriptBridge& bridge) { answerSoundLoads(bridge); }

void displayClassesAfterStep(ScriptBridge& bridge) {
    showBoundVariables(bridge);
    noticeStageResize(bridge);
}

}  // namespace player
