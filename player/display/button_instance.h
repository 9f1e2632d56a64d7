// A placed button: its state, the child objects of the records that state shows, and the hit test
// of its hit-test records. Entering a state removes the children the new state lacks and makes the
// ones it gains (a sprite among them starts at its first frame); children in both states stay and
// keep playing. Children are charged to the memory budget like any display object; a child the
// budget refuses is left out. Buttons inside buttons stay in their up state.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "player/display/button_handle.h"
#include "player/display/button_state.h"
#include "player/display/timeline.h"

namespace script {
class Engine;
}

namespace player {

class ButtonInstance {
public:
    ButtonInstance(Stage& stage, TimelineInstance& owner, const ButtonDef& def, int nesting);
    ~ButtonInstance();
    ButtonInstance(const ButtonInstance&) = delete;
    ButtonInstance& operator=(const ButtonInstance&) = delete;

    const ButtonDef& def() const { return def_; }
    TimelineInstance& owner() const { return owner_; }
    ButtonState state() const { return machine_.state(); }

    // The pointer now (inside the hit area or not, pressed or not): takes the transitions, shows
    // the new state's children and returns what it took, for the caller to run their actions.
    ButtonSteps pointer(bool over, bool pressed);

    // The current state's children, by (PlaceDepth, record index): the order they are drawn in.
    using Children = std::map<std::pair<std::uint16_t, std::size_t>, DisplayObject>;
    Children& children() { return children_; }
    const Children& children() const { return children_; }

    // The sprites among the children (and inside child buttons), for the step that advances them.
    void collectSprites(std::vector<std::pair<TimelineInstance*, std::uint64_t>>& out);

    // Whether the point (twips in the button's own space) lies in a filled area of a hit-test record.
    bool hitTest(CharacterLibrary& characters, double x, double y) const;

    // The script object standing for a named button, once a script reached it; the engine that
    // owns it (button_script.h).
    script::Object* object = nullptr;
    script::Engine* engine = nullptr;

private:
    void show(std::uint8_t records);

    Stage& stage_;
    TimelineInstance& owner_;
    const ButtonDef& def_;
    int nesting_;
    ButtonStateMachine machine_;
    Children children_;
};

// The instance for an object of a button character at that nesting; null when the character is no
// button or the nesting is too deep.
ButtonHandle makeButton(Stage& stage, TimelineInstance& owner, std::uint16_t characterId, int nesting);

}  // namespace player
