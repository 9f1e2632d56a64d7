// Display lists and the timelines that change them: the main movie's and every placed sprite's.
// A timeline enters frames by applying their place and remove tags to its display list, queues the
// frame's actions to run once the whole frame is built, and goes to any frame by working out what
// the tags put on the list there and changing only what differs: objects present in both frames
// stay (their sprites keep playing), the others go, new ones are made. Objects placed or moved by
// scripts are the scripts' own; the tags never touch them. Objects and nesting are bounded
// (MAX_SPRITE_NESTING, the memory budget); nothing here trusts the tags it applies.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "player/display/button_handle.h"
#include "player/display/character_library.h"
#include "player/display/clip_actions.h"
#include "player/display/clip_drawing.h"
#include "player/display/loaded_movie.h"
#include "player/display/stage_layout.h"
#include "player/display/text_field.h"
#include "player/display/video_object.h"
#include "player/format/effect_records.h"
#include "player/memory_budget.h"
#include "player/raster/raster.h"

namespace script {
class Object;
}

namespace player {

class ScriptBridge;

// Sprites inside sprites deeper than this get no timeline of their own (and draw nothing).
inline constexpr int MAX_SPRITE_NESTING = 64;

// Depths: a display list is keyed by internal depth, which for tags is their UI16 depth. Scripts
// count from 16384 lower (script depth = internal - 16384) and may use -16384 ... 1048575.
inline constexpr std::int32_t SCRIPT_DEPTH_OFFSET = 16384;
inline constexpr std::int32_t MIN_SCRIPT_DEPTH = -16384;
inline constexpr std::int32_t MAX_SCRIPT_DEPTH = 1048575;

struct TimelineInstance;

// Scale and rotation as a script wrote them; they read back exactly (the matrix holds floats).
struct ScriptGeometry {
    double xscale = 100, yscale = 100, rotation = 0;
};

struct DisplayObject {
    std::int32_t depth = 0;  // internal
    std::uint16_t characterId = 0;  // 0 with a sprite: an empty clip made by a script
    raster::Matrix matrix;
    raster::ColorTransform colorTransform;
    std::uint16_t clipDepth = 0;  // nonzero: a mask over the depths above it up to this one
    std::uint16_t ratio = 0;
    std::string name;
    bool visible = true;
    // A movie loaded into the clip, which its sprite plays (declared first: it outlives the sprite).
    std::unique_ptr<LoadedMovie> loaded;
    std::unique_ptr<TimelineInstance> sprite;  // for sprite characters
    std::unique_ptr<TextField> field;          // for edit text and the text fields scripts make
    ButtonHandle button;                       // for button characters
    std::unique_ptr<VideoInstance> video;      // for video characters, once drawn
    DisplayEffects effects;                    // filters, blend mode, background
    std::vector<ClipEventHandler> clipActions;  // the placing tag's, for sprites
    BudgetTicket ticket;

    // The tag that placed it: an object stays across a goto while the same tag placed it with the
    // same character. Null for objects scripts made.
    const std::uint8_t* placedBy = nullptr;
    // Made by a script or moved by swapDepths: the timeline's tags leave it alone.
    bool scripted = false;
    // A script set the matrix (or the colour): the tags' moves no longer change it.
    bool matrixLocked = false;
    bool colorLocked = false;
    std::optional<ScriptGeometry> geometry;
};

class Stage;

struct TimelineInstance {
    // characters: those of the movie the timeline comes from; null takes the parent's (or, for a
    // root, the stage's).
    TimelineInstance(Stage& stage, const Timeline& timeline, TimelineInstance* parent, int nesting,
                     CharacterLibrary* characters = nullptr);
    ~TimelineInstance();
    TimelineInstance(const TimelineInstance&) = delete;
    TimelineInstance& operator=(const TimelineInstance&) = delete;

    Stage& stage;
    const Timeline& timeline;
    TimelineInstance* parent;
    int nesting;
    // What its tags name: a movie loaded into a clip or a level brings its own characters.
    CharacterLibrary& characters;
    // The root of a loaded movie (or of the main one) knows where that movie came from.
    const std::string* movieUrl = nullptr;
    int level = 0;  // the level a root timeline is (0 for the main movie)
    const std::uint64_t serial;  // never reused, unlike addresses
    DisplayObject* placement = nullptr;  // the object in the parent's list that holds it; null for a root
    std::map<std::int32_t, DisplayObject> displayList;  // by internal depth, drawn lowest first
    std::uint32_t frame = 0;
    bool entered = false;  // frame 0 applied
    bool playing = true;
    script::Object* scriptObject = nullptr;  // the clip object, once scripts have reached this timeline
    std::unique_ptr<ClipDrawing> drawing;    // what its drawing methods drew, under all its children

    std::uint32_t frameCount() const { return static_cast<std::uint32_t>(timeline.frames.size()); }
    // The version of the movie the timeline comes from, which its code runs under.
    int version() const { return characters.movie().version; }
    // Goes to frame `target` (clamped), running only that frame's actions. Scripts may run inside
    // (init actions, the events of new instances); the display list is consistent whenever they do.
    void gotoFrame(std::uint32_t target);
    // One step: this timeline moves on if it plays (looping at its end), then the sprites that
    // were there before it moved, by increasing depth.
    void advance();
    // A child sprite by instance name, or null.
    TimelineInstance* child(std::string_view name);
    DisplayObject* objectAt(std::int32_t depth);

    // For scripts. A new empty object at `depth` (internal), replacing what is there; null when the
    // budget refuses it. The caller fills it in and then calls buildSprite.
    DisplayObject* placeScripted(std::int32_t depth);
    // Gives a sprite character (or an empty clip, for character 0) its timeline at frame 1; false
    // when the object is no sprite or nesting is too deep. Events are the caller's business.
    bool buildSprite(DisplayObject& object);
    // Gives a clip of this list new content: the main timeline of `movie`, or an empty one when
    // movie is null. Its old content must have left (ScriptBridge::removing). Frame 1 is entered.
    TimelineInstance* replaceContent(DisplayObject& object, std::unique_ptr<LoadedMovie> movie);
    // Removes the object at `depth`; its clips are unloaded.
    void discard(std::int32_t depth);
    // Moves the object at `from` to `to`, exchanging places with one there. Both become the scripts'.
    bool swapDepths(std::int32_t from, std::int32_t to);
    // Back to before frame 1, the display list empty.
    void reset();

private:
    struct Planned;
    void createPlanned(std::int32_t depth, const Planned& planned);
};

// Frame action lists waiting to run at most; gotos past that queue nothing more.
inline constexpr std::size_t MAX_QUEUED_ACTIONS = 65536;

struct QueuedActions {
    TimelineInstance* timeline;
    std::uint64_t serial;  // the timeline's, so that one made at the same address later is not taken for it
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
    // Clips masked by another clip (setMask): the masked one -> its mask, which is not drawn.
    std::map<const TimelineInstance*, TimelineInstance*> masks;
    StageLayout layout;  // how the stage fits the frame buffer (the scripts' Stage.scaleMode, align)
    std::size_t fieldsToBind = 0;  // text fields placed and not yet bound to their variables
    std::uint64_t nextSerial = 1;
    bool isLive(const TimelineInstance* t) const { return t && live.count(t) != 0; }
};

}  // namespace player
