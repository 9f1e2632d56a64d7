#include "player/script/builtins.h"

#include "player/script/engine.h"

namespace script {

void installBuiltins(Engine& engine) {
    // Object and Function first: every other prototype links to theirs.
    openObject(engine);
    openFunction(engine);
    openArray(engine);
    openString(engine);
    openNumber(engine);
    openMath(engine);
    openDate(engine);
    openError(engine);
    openGlobals(engine);
    openBroadcaster(engine);
}

}  // namespace script
