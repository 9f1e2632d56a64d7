// The script classes that belong to the display (MovieClip, the drawing methods, TextField and
// TextFormat, Color, Stage, System, Key, Mouse, Selection, Sound) and to the host's data services
// (SharedObject, LoadVars, XML), one file each, installed into a movie's engine when it is made.
// Their natives reach the display through the engine's ClipHost, which is the ScriptBridge.
#pragma once

namespace script {
class Engine;
}

namespace player {

class ScriptBridge;

void installDisplayClasses(script::Engine& engine, ScriptBridge& bridge);

void openMovieClip(script::Engine& engine, ScriptBridge& bridge);       // movieclip_class.cpp
void openDrawingMethods(script::Engine& engine, ScriptBridge& bridge);  // drawing_methods.cpp
void openTextField(script::Engine& engine, ScriptBridge& bridge);       // textfield_class.cpp
void openColor(script::Engine& engine, ScriptBridge& bridge);           // color_class.cpp
void openStageAndSystem(script::Engine& engine, ScriptBridge& bridge);  // stage_system_classes.cpp
void openInputClasses(script::Engine& engine, ScriptBridge& bridge);    // input_classes.cpp
void openSound(script::Engine& engine, ScriptBridge& bridge);           // sound_class.cpp
void openHostData(script::Engine& engine, ScriptBridge& bridge);        // host_data_classes.cpp

}  // namespace player
