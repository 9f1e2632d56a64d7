// The loading members LoadVars and XML share: load, send, sendAndLoad, getBytesLoaded,
// getBytesTotal, addRequestHeader and contentType. A load's answer goes to the object's onData
// (the text, or undefined when the load failed) at a later step; the default onData of each class
// decodes it and calls onLoad.
#pragma once

#include <string_view>

#include "player/script/engine.h"

namespace player {

void defineLoadMethods(script::Engine& e, script::Object* prototype);

// The default onData: undefined calls this.onLoad(false); text goes to this[parseMethod] ("decode",
// "parseXML"), then loaded is true and this.onLoad(true) runs.
script::Value defaultOnData(script::Engine& e, script::CallArgs& c, std::string_view parseMethod);

}  // namespace player
