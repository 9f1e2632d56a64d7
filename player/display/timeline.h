// Display lists and the timelines that change them: the main movie's and every placed sprite's.
// A timeline enters frames by applying their place and remove tags to its display list, queues the
// frame's actions to run once the whole frame is built, and goes back by rebuilding from frame 1.
// Objects and nesting are bounded (MAX_SPRITE_NESTING, the memory budget); nothing here trusts
// the tags it applies.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "player/display/character_library.h"
#include "player/memory_budget.h"
#include "player/raster/raster.h"

namespace script {
class Object;
}

namespace player {

class ScriptBridge;

// Sprites inside sprites deeper than this get no timeline of their own (and draw nothing).
inline constexpr int MAX_SPRITE_NESTING = 64;

struct TimelineInstance;

struct DisplayObject {
    std::uint16_t characterId = 0;
    raster::Matrix matrix;
    raster::ColorTransform colorTransform;
    std::uint16_t clipDepth = 0;  // nonzero: a mask over the depths above it up to this one
    std::uint16_t ratio = 0;
    std::string name;
    std::unique_ptr<TimelineInstance> sprite;  // for sprite characters
    BudgetTicket ticket;
};

class Stage;

struct TimelineInstance {
    TimelineInstance(Stage& stage, const Timeline& timeline, TimelineInstance* parent, int nesting);
    ~TimelineInstance();
    TimelineInstance(const TimelineInstance&) = delete;
    TimelineInstance& operator=(const TimelineInstance&) = delete;

    Stage& stage;
    const Timeline& timeline;
    TimelineInstance* parent;
    int nesting;
    std::map<std::uint16_t, DisplayObject> displayList;  // by depth, drawn lowest first
    std::uint32_t frame = 0;
    bool entered = false;  // frame 0 applied
    bool playing = true;
    script::Object* scriptObject = nullptr;  // the clip object, once scripts have reached this timeline

    std::uint32_t frameCount() const { return static_cast<std::uint32_t>(timeline.frames.size()); }
    // Goes to frame `target` (clamped), running only that frame's actions.
    void gotoFrame(std::uint32_t target);
    // One step: sprites below advance first, then this timeline if it plays (looping at its end).
    void advance();
    // A child sprite by instance name, or null.
    TimelineInstance* child(std::string_view name);

private:
    void applyFrame(std::uint32_t index, bool queueActions);
    void place(std::uint16_t code, std::span<const std::uint8_t> body);
    void remove(std::uint16_t depth);
    void makeSprite(DisplayObject& object);
};

struct QueuedActions {
    TimelineInstance* timeline;
    std::span<const std::uint8_t> actions;
};

// What the timelines of one movie share: its characters, the budget, the queue of frame actions
// and the set of live timelines (an action list checks its timeline is still there).
class Stage {
public:
    Stage(CharacterLibrary& characters, MemoryBudget& budget) : characters(characters), budget(budget) {}
    CharacterLibrary& characters;
    MemoryBudget& budget;
    std::vector<QueuedActions> queue;
    ScriptBridge* scripts = nullptr;  // runs init actions and knows the timelines' clip objects
    std::unordered_set<const TimelineInstance*> live;
    bool isLive(const TimelineInstance* t) const { return t && live.count(t) != 0; }
};

}  // namespace player
