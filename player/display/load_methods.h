// The loading members LoadVars and XML share: load, send, sendAndLoad, getBytesLoaded,
// getBytesTotal, addRequestHeader and contentType. A load's answer goes to the object's onData
// (the text, or undefined when the load failed) at a later step; the default onData of each class
// decodes it and calls onLoad.
#pragma once

namespace script {
class Engine;
class Object;
}  // namespace script

namespace player {

void defineLoadMethods(script::Engine& e, script::Object* prototype);

}  // namespace player
