// The script classes that belong to the display (MovieClip, the drawing methods, TextField and
// TextFormat, Button, Color, Stage, System, Key, Mouse, Selection, Sound) and to the host's data services
// (SharedObject, LoadVars, XML, MovieClipLoader), one file each, installed into a movie's engine when it is made.
// Their natives reach the display through the engine's ClipHost, which is the ScriptBridge.
#pragma once

#include <string_view>

namespace script {
class Engine;
}

namespace player {

class ScriptBridge;

void installDisplayClasses(script::Engine& engine, ScriptBridge& bridge);

void openMovieClip(script::Engine& engine, ScriptBridge& bridge);       // movieclip_class.cpp
void openDrawingMethods(script::Engine& engine, ScriptBridge& bridge);  // drawing_methods.cpp
void openTextField(script::Engine& engine, ScriptBridge& bridge);       // textfield_class.cpp
void openButton(script::Engine& engine, ScriptBridge& bridge);          // button_class.cpp
void openColor(script::Engine& engine, ScriptBridge& bridge);           // color_class.cpp
void openStageAndSystem(script::Engine& engine, ScriptBridge& bridge);  // stage_system_classes.cpp
void openInputClasses(script::Engine& engine, ScriptBridge& bridge);    // input_classes.cpp
void openSound(script::Engine& engine, ScriptBridge& bridge);           // sound_class.cpp
void openHostData(script::Engine& engine, ScriptBridge& bridge);        // host_data_classes.cpp
void openMovieClipLoader(script::Engine& engine, ScriptBridge& bridge); // movieclip_loader_class.cpp

// What the display classes do in a step: at its start, before the timers (the answers to Sound's
// loads), and once its scripts have run (bound text fields show their variables, Stage's
// onResize).
void displayClassesBeforeStep(ScriptBridge& bridge);
void displayClassesAfterStep(ScriptBridge& bridge);
void answerSoundLoads(ScriptBridge& bridge);  // sound_class.cpp
void noticeStageResize(ScriptBridge& bridge); // stage_system_classes.cpp

// Gives the focus to the input field (null: takes it away) from outside any script, with the
// focus events of the fields and Selection's listeners (input_classes.cpp).
class TextField;
void focusField(ScriptBridge& bridge, TextField* field);

// fscommand (GetURL "FSCommand:command", window = its arguments): true when url is one; the
// command is logged and does nothing else (fscommand.cpp).
struct ScriptServices;
bool fsCommand(const ScriptServices& services, std::u16string_view url, std::u16string_view arguments);

}  // namespace player
