/*
 * Keeps each timeline's display list, its objects keyed by depth, in step with the frame it is on.
 * advance moves a timeline one frame and then the sprites it held before; gotoFrame replays tags
 * into a plan by depth, then discards, updates and creates objects until the list agrees with it.
 * A sprite created this way enters its own first frame at once, so the work recurses down to the
 * nesting limit. Objects marked scripted are left alone by the replay. Scripts may run when a
 * change ends and can destroy the timeline that made it, so advance checks liveness and serials
 * before it touches a sprite again.
 */
#include "player/display/timeline.h"

#include <algorithm>

#include "player/display/button_instance.h"
#include "player/display/place_record.h"
#include "player/display/script_bridge.h"
#include "player/display/text_field_script.h"
#include "player/format/records.h"

namespace player {
namespace {

// Placing more objects than this (in all timelines together) is refused: the budget charges each.
constexpr std::size_t OBJECT_COST = sizeof(DisplayObject) + 64;

// The timeline of a clip a script made empty: one frame with nothing in it.
const Timeline& emptyTimeline() {
    // It has one frame, not none, because gotoFrame returns at once for a timeline without frames
    // and would never mark it entered.
    static const Timeline empty{std::vector<std::vector<TagView>>(1), {}};
    return empty;
}

}  // namespace

// What the tags put at one depth by the frame being reached.
struct TimelineInstance::Planned {
    // False in an entry means the tags left the depth empty, so its object goes. A depth with no
    // entry was not touched: going forward its object stays, going back it is discarded.
    bool present = false;
    std::uint16_t characterId = 0;
    raster::Matrix matrix;
    raster::ColorTransform colorTransform;
    std::uint16_t ratio = 0, clipDepth = 0;
    std::string name;
    // Unset leaves an existing object's visibility alone and makes a new object visible.
    std::optional<bool> visible;
    DisplayEffects effects;
    // Address of the body of the tag that placed the object. It serves as the object's identity
    // across replays, so the tag data must stay where it is while objects refer to it.
    const std::uint8_t* placedBy = nullptr;
    std::span<const std::uint8_t> clipActions;
    // Fields the replayed tags gave (the others stay as the object has them).
    bool matrixSet = false, colorSet = false, ratioSet = false, nameSet = false, clipDepthSet = false;
    // Counts from 1 within one gotoFrame; entries copied from objects already there keep 0.
    std::uint64_t order = 0;  // when it became a new object, for the order of creation
};

// Characters are looked up in the library given, else in the parent's, else in the stage's, so
// sprites inside a loaded movie find that movie's characters. The serial tells this instance from
// a later one that happens to get the same address.
TimelineInstance::TimelineInstance(Stage& s, const Timeline& t, TimelineInstance* p, int n, CharacterLibrary* c)
    : stage(s),
      timeline(t),
      parent(p),
      nesting(n),
      characters(c ? *c : p ? p->characters : s.characters),
      serial(s.nextSerial++) {
    stage.live.insert(this);
}

TimelineInstance::~TimelineInstance() {
    // Children go first, while this timeline is still registered and whole; left to member
    // destruction, they would go after timelineGone.
    displayList.clear();
    stage.live.erase(this);
    // A mask pair is dropped whichever side this timeline is on, so no entry keeps a dangling
    // pointer.
    std::erase_if(stage.masks, [this](const auto& entry) { return entry.first == this || entry.second == this; });
    if (stage.scripts) stage.scripts->timelineGone(*this);
}

// Only objects holding a sprite are considered, so a text field or button of the same name is
// passed over.
TimelineInstance* TimelineInstance::child(std::string_view name) {
    for (auto& [depth, object] : displayList) {
        if (object.sprite && object.name == name) return object.sprite.get();
    }
    return nullptr;
}

DisplayObject* TimelineInstance::objectAt(std::int32_t depth) {
    const auto found = displayList.find(depth);
    return found == displayList.end() ? nullptr : &found->second;
}

// Puts a loaded movie, or with a null movie an empty clip, in place of the object's content and
// enters its first frame. Beyond the nesting limit it returns null, and the object then has no
// sprite but keeps the movie.
TimelineInstance* TimelineInstance::replaceContent(DisplayObject& object, std::unique_ptr<LoadedMovie> movie) {
    // The old sprite may play the old movie's timeline and use its characters, so it must go
    // before the assignment below frees that movie.
    object.sprite.reset();
    object.loaded = std::move(movie);
    if (nesting + 1 > MAX_SPRITE_NESTING) return nullptr;
    const Timeline& definition = object.loaded ? object.loaded->movie->timeline : emptyTimeline();
    object.sprite = std::make_unique<TimelineInstance>(stage, definition, this, nesting + 1,
                                                       object.loaded ? &object.loaded->characters : nullptr);
    TimelineInstance* content = object.sprite.get();
    // The placement and address are set before the first frame is entered, since entering it may
    // run scripts.
    content->placement = &object;
    if (object.loaded) content->movieUrl = &object.loaded->url;
    content->gotoFrame(0);
    return content;
}

// Makes the object's sprite from its character and enters the first frame. Id 0 stands for an
// empty clip; an id that is unknown or not a sprite, or nesting too deep, returns false with the
// old sprite already gone.
bool TimelineInstance::buildSprite(DisplayObject& object) {
    object.sprite.reset();
    const Timeline* definition = &emptyTimeline();
    if (object.characterId != 0) {
        Character* character = characters.find(object.characterId);
        auto* def = character ? std::get_if<SpriteDef>(character) : nullptr;
        if (!def) return false;
        definition = &def->timeline;
    }
    if (nesting + 1 > MAX_SPRITE_NESTING) return false;
    object.sprite = std::make_unique<TimelineInstance>(stage, *definition, this, nesting + 1);
    object.sprite->placement = &object;
    object.sprite->gotoFrame(0);
    return true;
}

void TimelineInstance::discard(std::int32_t depth) {
    const auto found = displayList.find(depth);
    if (found == displayList.end()) return;
    // The bridge is told while the object still exists, so it must come before the erase.
    if (stage.scripts) stage.scripts->removing(found->second);
    displayList.erase(found);
}

// Replaces whatever is at the depth with a blank object that the tags will not touch. The old
// object goes first, so a refusal by the budget returns null and leaves the depth empty.
DisplayObject* TimelineInstance::placeScripted(std::int32_t depth) {
    discard(depth);
    if (!stage.budget.reserve(OBJECT_COST)) return nullptr;
    DisplayObject fresh;
    fresh.ticket = BudgetTicket(stage.budget, OBJECT_COST);
    fresh.depth = depth;
    fresh.scripted = true;
    return &displayList.emplace(depth, std::move(fresh)).first->second;
}

// Exchanges two depths, or just moves the object when the target is empty; false means nothing was
// at from, and to is then untouched. Both objects become scripted, so later tags neither move nor
// remove them.
bool TimelineInstance::swapDepths(std::int32_t from, std::int32_t to) {
    auto first = displayList.extract(from);
    if (first.empty()) return false;
    // Nodes move between keys without moving the objects, so clips keep their placement.
    auto second = displayList.extract(to);
    // Both nodes are out before either goes back, because inserting at a key still in use would
    // fail. With 5 and 9, the object from 5 goes in at 9 first, then the one from 9 at 5. If from
    // equals to, the second extract finds nothing and the object returns to its place.
    first.key() = to;
    first.mapped().depth = to;
    first.mapped().scripted = true;
    displayList.insert(std::move(first));
    if (!second.empty()) {
        second.key() = from;
        second.mapped().depth = from;
        second.mapped().scripted = true;
        displayList.insert(std::move(second));
    }
    return true;
}

void TimelineInstance::reset() {
    std::vector<std::int32_t> depths;
    // The depths are copied first because discard erases from the list being walked.
    for (const auto& [depth, object] : displayList) depths.push_back(depth);
    for (const std::int32_t depth : depths) discard(depth);
    drawing.reset();
    // With this false, the next gotoFrame or advance enters from scratch, even for frame 0; reset
    // itself places nothing.
    entered = false;
    frame = 0;
    playing = true;
}

// Makes the object for one arriving entry and whatever its kind of character needs. If the depth
// is taken or the budget refuses, nothing is made and the tag's placement is lost.
void TimelineInstance::createPlanned(std::int32_t depth, const Planned& planned) {
    if (objectAt(depth) || !stage.budget.reserve(OBJECT_COST)) return;
    DisplayObject fresh;
    fresh.ticket = BudgetTicket(stage.budget, OBJECT_COST);
    fresh.depth = depth;
    fresh.characterId = planned.characterId;
    fresh.matrix = planned.matrix;
    fresh.colorTransform = planned.colorTransform;
    fresh.ratio = planned.ratio;
    fresh.clipDepth = planned.clipDepth;
    fresh.name = planned.name;
    fresh.visible = planned.visible.value_or(true);
    fresh.effects = planned.effects;
    fresh.placedBy = planned.placedBy;
    DisplayObject& placed = displayList.emplace(depth, std::move(fresh)).first->second;
    Character* character = characters.find(planned.characterId);
    if (auto* edit = character ? std::get_if<EditTextChar>(character) : nullptr) {
        placeEditText(stage.scripts, *this, placed, *edit);  // its variable is bound once the change ends
        return;
    }
    if (character && std::holds_alternative<ButtonDef>(*character)) {
        placed.button = makeButton(stage, *this, planned.characterId, nesting + 1);
        return;
    }
    // Other characters, and ids not in the library, stay in the list with just the fields set
    // above.
    if (!character || !std::holds_alternative<SpriteDef>(*character)) return;
    // Clip actions belong to sprite instances; on anything else they are read past.
    placed.clipActions = parseClipActions(planned.clipActions, version());
    // By now the clip actions are in place, and instancePlaced is called only for a sprite that
    // was really built.
    if (buildSprite(placed) && stage.scripts) stage.scripts->instancePlaced(*placed.sprite);
}

// Brings the display list to a frame, counted from 0. A target past the end means the last frame:
// 20 in a timeline of 10 frames goes to 9.
void TimelineInstance::gotoFrame(std::uint32_t target) {
    const std::uint32_t count = frameCount();
    if (count == 0) return;
    if (target >= count) target = count - 1;
    // Going to the current frame changes nothing and does not queue its actions again.
    if (entered && target == frame) return;
    // Scripts the change sets off (init actions, new instances' events) run once it is complete.
    ScriptBridge* scripts = stage.scripts;
    // From here to endDisplayChange there must be no early return, or the change would stay open.
    const std::size_t mark = scripts ? scripts->beginDisplayChange() : 0;

    // Going back replays the tags from frame 1 onto nothing; going on replays the frames between
    // onto what is there now.
    const bool fromScratch = !entered || target < frame;
    // From frame 4, going to 7 replays 5, 6 and 7; going to 2 replays 0, 1 and 2.
    const std::uint32_t first = fromScratch ? 0 : frame + 1;
    entered = true;
    frame = target;
    std::map<std::int32_t, Planned> plan;
    std::uint64_t order = 0;
    // Gives the plan's entry for a depth. Going forward, the first touch copies the object already
    // there, so a move that carries only a matrix keeps the other fields. A scripted object is not
    // copied, so to the tags its depth looks empty.
    auto entryAt = [&](std::int32_t depth) -> Planned& {
        auto [it, added] = plan.try_emplace(depth);
        if (added && !fromScratch) {
            if (const DisplayObject* o = objectAt(depth); o && !o->scripted) {
                Planned& p = it->second;
                p.present = true;
                p.characterId = o->characterId;
                p.effects = o->effects;
                p.matrix = o->matrix;
                p.colorTransform = o->colorTransform;
                p.ratio = o->ratio;
                p.clipDepth = o->clipDepth;
                p.name = o->name;
                p.placedBy = o->placedBy;
            }
        }
        return it->second;
    };
    for (std::uint32_t f = first; f <= target; ++f) {
        for (const TagView& view : timeline.frames[f]) {
            switch (view.code) {
            case tag::PlaceObject: case tag::PlaceObject2: case tag::PlaceObject3: {
                const auto record = readPlaceRecord(view.code, view.body);
                if (!record) break;
                Planned& p = entryAt(record->depth);
                // Without the move flag a tag starts a new object even on an occupied depth; its
                // placedBy differs from the old one's, so the old object is discarded below.
                if (!record->move || !p.present) {
                    // A new object; a move onto an empty depth with a character places one too.
                    if (!record->characterId) break;
                    p = Planned{};
                    p.present = true;
                    p.characterId = *record->characterId;
                    p.placedBy = view.body.data();
                    p.order = ++order;
                    // These count as given even when the tag omits them, so an object kept while
                    // going back returns to the tag's values or the defaults instead of holding
                    // those of a later frame. The name is not among them and stays unless a tag
                    // gives one.
                    p.matrixSet = p.colorSet = p.ratioSet = p.clipDepthSet = true;
                    p.clipActions = record->clipActions;
                } else if (record->characterId && *record->characterId != p.characterId) {
                    // Another character at the depth is another object, with the fields kept.
                    p.characterId = *record->characterId;
                    // placedBy stays the same here; the changed id alone makes same fail, so the
                    // old object is discarded and a new one made in this turn.
                    p.order = ++order;
                }
                if (record->matrix) {
                    p.matrix = *record->matrix;
                    p.matrixSet = true;
                }
                if (record->colorTransform) {
                    p.colorTransform = *record->colorTransform;
                    p.colorSet = true;
                }
                if (record->ratio) {
                    p.ratio = *record->ratio;
                    p.ratioSet = true;
                }
                if (record->name) {
                    p.name = *record->name;
                    p.nameSet = true;
                }
                if (record->clipDepth) {
                    p.clipDepth = *record->clipDepth;
                    p.clipDepthSet = true;
                }
                if (record->visible) p.visible = record->visible;
                record->effects.applyTo(p.effects);
                break;
            }
            case tag::RemoveObject: case tag::RemoveObject2: {
                ByteReader in(view.body);
                // The older tag has a character id before the depth; it is read only to get past
                // it.
                if (view.code == tag::RemoveObject) in.u16();
                const std::uint16_t depth = in.u16();
                // The blank entry is what removes the object; a body too short to hold a depth is
                // ignored.
                if (in.ok()) entryAt(depth) = Planned{};
                break;
            }
            case tag::DoAction:
                // A script that keeps going to frames cannot queue without end.
                if (f == target && stage.queue.size() < MAX_QUEUED_ACTIONS) stage.queue.push_back({this, serial, view.body});
                break;
            case tag::DoInitAction:
                if (scripts) scripts->initAction(view.body);
                break;
            case tag::ScriptLimits:
                // Only the main movie's limits count.
                if (scripts && !parent) scripts->scriptLimits(view.body);
                break;
            default:
                break;
            }
        }
    }

    // What the plan does not keep goes first, then what stays takes the tags' changes, then the
    // new objects are made in the order their tags came.
    auto same = [](const DisplayObject& o, const Planned& p) {
        // A timeline that loops to its first frame keeps an object placed there, because the same
        // tag places it again with the same character.
        return p.present && o.placedBy == p.placedBy && o.characterId == p.characterId;
    };
    std::vector<std::int32_t> leaving;
    // From scratch the plan is the whole list, so objects it does not mention go too. Going
    // forward it holds only the depths touched, so only those are checked.
    if (fromScratch) {
        for (const auto& [depth, object] : displayList) {
            const auto planned = plan.find(depth);
            if (!object.scripted && (planned == plan.end() || !same(object, planned->second))) leaving.push_back(depth);
        }
    } else {
        for (const auto& [depth, planned] : plan) {
            const DisplayObject* o = objectAt(depth);
            if (o && !o->scripted && !same(*o, planned)) leaving.push_back(depth);
        }
    }
    for (const std::int32_t depth : leaving) discard(depth);

    std::vector<std::pair<std::uint64_t, std::int32_t>> arriving;
    for (const auto& [depth, p] : plan) {
        if (!p.present) continue;
        DisplayObject* o = objectAt(depth);
        if (!o) {
            arriving.emplace_back(p.order, depth);
            continue;
        }
        // A scripted object holds its depth against the tags: their placement there is dropped,
        // not put off.
        if (o->scripted || !same(*o, p)) continue;
        // A locked matrix or colour stays as it is; the tags still change the other fields.
        if (p.matrixSet && !o->matrixLocked) {
            o->matrix = p.matrix;
            // Dropped together with the old matrix, so that it cannot outlast it.
            o->geometry.reset();
        }
        if (p.colorSet && !o->colorLocked) o->colorTransform = p.colorTransform;
        if (p.ratioSet) o->ratio = p.ratio;
        if (p.clipDepthSet) o->clipDepth = p.clipDepth;
        if (p.nameSet) o->name = p.name;
        if (p.visible) o->visible = *p.visible;
        // Needs no flag, because going forward the entry began with the object's own effects.
        o->effects = p.effects;
    }
    // If the tags place depth 5 and then depth 2, the pairs are (1, 5) and (2, 2), so depth 5 is
    // made first.
    std::sort(arriving.begin(), arriving.end());
    for (const auto& [ignored, depth] : arriving) createPlanned(depth, plan.find(depth)->second);

    if (scripts) scripts->endDisplayChange(mark);  // may run scripts: nothing of `this` is used after it
}

// Moves this timeline and the sprites under it one step. The first call only enters frame 0. A
// stopped timeline stays on its frame but still steps its sprites.
void TimelineInstance::advance() {
    if (!entered) {
        gotoFrame(0);
        return;
    }
    // Sprites placed before this step move on after it; those it places start at their first frame.
    std::vector<std::pair<TimelineInstance*, std::uint64_t>> sprites;
    for (auto& [depth, object] : displayList) {
        // The serial is noted now, since the pointer may no longer be valid when the sprite's turn
        // comes.
        if (object.sprite) sprites.emplace_back(object.sprite.get(), object.sprite->serial);
        if (object.button) object.button->collectSprites(sprites);
    }
    Stage& shared = stage;  // scripts run by the goto may remove this timeline
    // The last frame wraps to the first: with 3 frames, 1 goes to 2 and 2 to 0. A single frame is
    // never entered again, so its actions are not repeated.
    if (playing && frameCount() > 1) gotoFrame(frame + 1 < frameCount() ? frame + 1 : 0);
    for (const auto& [sprite, serial] : sprites) {
        // Liveness is checked by address before the pointer is followed; the serial then rules out
        // a new timeline at that address. An earlier sprite's scripts may have removed this one,
        // so the check is made on each pass.
        if (shared.isLive(sprite) && sprite->serial == serial) sprite->advance();
    }
}

}  // namespace player
