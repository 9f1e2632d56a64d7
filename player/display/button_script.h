// Where buttons meet the scripts (version 6 on): the object of a named button instance
// (Button.prototype), found by its name on its timeline (ScriptBridge::childNamed), which holds
// the handlers the pointer runs (onPress ... onDragOut) and `enabled`. The object stays valid once
// the button goes, but is dead.
#pragma once

#include "player/script/engine.h"

namespace player {

class ButtonInstance;
class ScriptBridge;

// The object of the button, made on first use (a root while the button lives); null without an
// engine, before version 6, or when the memory for it is refused.
script::Object* buttonObject(ScriptBridge& bridge, ButtonInstance& button);
// Called by the button's destructor: its script object is dead from now on.
void buttonGone(ButtonInstance& button);

}  // namespace player
