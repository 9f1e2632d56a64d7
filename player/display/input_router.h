// The host's pointer and keys, taken to the movie. The pointer drives the buttons and the clips
// that act as buttons: the top-most one under it (hit-test records for buttons, drawn shapes for
// clips, through every clip's matrix) is the one it is over, and every button that is not idle
// follows it too, so that rollOut, dragOut and releaseOutside reach the one left. Then every clip
// hears the mouse event and the Mouse listeners after them. Keys set what Key reports, run the key
// clip events of every clip and the Key listeners, the key-press actions of buttons and clips, and
// edit the focused input field. Points are stage twips. Used by one thread at a time, like its
// runtime; targets are checked to be on the display before each use, since handlers may remove
// anything.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "player/display/button_state.h"
#include "player/display/timeline.h"
#include "player/script/value.h"

namespace player {

class ButtonInstance;
class ScriptBridge;

class InputRouter {
public:
    InputRouter(TimelineInstance& root, ScriptBridge& scripts) : root_(root), scripts_(scripts) {}

    // Each answers whether anything shown may have changed (a button's state, a handler that ran,
    // typed text).
    bool pointerMoved(double x, double y) { return pointer(x, y, pressed_); }
    bool pointerButton(double x, double y, bool down) { return pointer(x, y, down); }
    bool wheel(int delta);
    // code: the Key code (0 ... 255; others are refused); character: the UTF-16 unit typed, or 0.
    bool key(int code, char16_t character, bool down);

private:
    // A button on a timeline's display list, or a clip acting as one (button null).
    struct Target {
        TimelineInstance* owner = nullptr;  // the button's timeline, or the clip
        std::uint64_t serial = 0;
        ButtonInstance* button = nullptr;
        bool operator==(const Target&) const = default;
    };
    struct Hit {
        Target target;              // owner null: none
        TextField* field = nullptr;  // an input field on top instead
    };

    bool pointer(double x, double y, bool pressed);
    Hit hitAt(double x, double y);
    bool hitIn(TimelineInstance& t, double x, double y, Hit& out);
    bool live(const Target& t) const;
    bool idle(const Target& t) const;
    void feed(const Target& t, bool over, bool pressed);
    // The clip event (and for the mouse, the handler) of every clip, then the source's listeners.
    void broadcast(std::uint32_t clipEvent, std::string_view handler, script::Object* source,
                   std::span<const script::Value> args = {});
    void keyPress(std::uint8_t code);
    void focusOn(TextField* field);
    void type(int code, char16_t character);

    TimelineInstance& root_;
    ScriptBridge& scripts_;
    bool pressed_ = false;
    double x_ = 0, y_ = 0;
    bool seen_ = false;                   // a pointer position arrived
    std::vector<Target> tracked_;         // the targets that are not idle
    std::map<std::pair<const TimelineInstance*, std::uint64_t>, ButtonStateMachine> clipStates_;
    bool changed_ = false;                // during one event
};

}  // namespace player
