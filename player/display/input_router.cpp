/*
 * Turns pointer, wheel and key input into what a movie's buttons, clips, listeners and text fields
 * hear. A pointer event finds the topmost target under the point, feeds it and the targets still
 * tracked through their button states, and then broadcasts the mouse events; a key press
 * broadcasts, runs key-press actions and then types into the focused field. Script may remove
 * clips and buttons between these steps, so pointer targets are named by owner, serial and button
 * and tested with live before they are fed. changed_ gathers whether anything happened, and
 * afterInput is then called once at the end.
 */
#include "player/display/input_router.h"

#include <algorithm>

#include "player/display/button_instance.h"
#include "player/display/clip_geometry.h"
#include "player/display/display_classes.h"
#include "player/display/script_bridge.h"
#include "player/display/text_field_script.h"

namespace player {
namespace {

// The clip event and handler a button transition stands for, on a clip acting as a button.
struct ClipTransition {
    std::uint16_t transition;
    std::uint32_t event;
    std::string_view handler;
};
// Searched by transition and not by event, since two transitions stand for DragOver and two for
// DragOut. Buttons use the handler name, clips the event as well.
constexpr ClipTransition CLIP_TRANSITIONS[] = {
    {button_transition::IdleToOverUp, clip_event::RollOver, "onRollOver"},
    {button_transition::OverUpToIdle, clip_event::RollOut, "onRollOut"},
    {button_transition::OverUpToOverDown, clip_event::Press, "onPress"},
    {button_transition::OverDownToOverUp, clip_event::Release, "onRelease"},
    {button_transition::OverDownToOutDown, clip_event::DragOut, "onDragOut"},
    {button_transition::OutDownToOverDown, clip_event::DragOver, "onDragOver"},
    {button_transition::OutDownToIdle, clip_event::ReleaseOutside, "onReleaseOutside"},
    {button_transition::IdleToOverDown, clip_event::DragOver, "onDragOver"},
    {button_transition::OverDownToIdle, clip_event::DragOut, "onDragOut"},
};

// Key codes of the keys that have a key-press code of their own (button conditions and clip
// actions name keys by these).
constexpr std::pair<int, std::uint8_t> KEY_PRESS_CODES[] = {
    {37, 1}, {39, 2}, {36, 3}, {35, 4}, {45, 5}, {46, 6}, {8, 8}, {13, 13},
    {38, 14}, {40, 15}, {33, 16}, {34, 17}, {9, 18}, {27, 19},
};

// 0 means no key-press code. The table goes first, so a listed key ignores its character: code 37
// gives 1, while an unlisted key with 'a' gives 97.
std::uint8_t keyPressCode(int code, char16_t character) {
    for (const auto& [key, press] : KEY_PRESS_CODES) {
        if (key == code) return press;
    }
    return character >= 32 && character <= 126 ? static_cast<std::uint8_t>(character) : 0;
}

constexpr int KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_END = 35, KEY_HOME = 36, KEY_LEFT = 37, KEY_RIGHT = 39,
              KEY_DELETE = 46;

// Every button on the display lists under t (buttons inside buttons stay up and take no input).
void collectButtons(TimelineInstance& t, std::vector<std::pair<TimelineInstance*, ButtonInstance*>>& out) {
    for (auto& [depth, object] : t.displayList) {
        if (object.button) out.emplace_back(&t, object.button.get());
        if (object.sprite) collectButtons(*object.sprite, out);
    }
}

}  // namespace

// isLive is asked before the owner is read, since the owner may be gone; a differing serial means
// another clip now has that address. The button pointer is merely compared with those on the
// display list, so it may be stale.
bool InputRouter::live(const Target& t) const {
    if (!root_.stage.isLive(t.owner) || t.owner->serial != t.serial) return false;
    if (!t.button) return true;
    return std::any_of(t.owner->displayList.begin(), t.owner->displayList.end(),
                       [&](const auto& entry) { return entry.second.button.get() == t.button; });
}

// Reads the button itself, so the target has to be live. A clip without an entry is idle, because
// feed erases the entry on return to Idle.
bool InputRouter::idle(const Target& t) const {
    if (t.button) return t.button->state() == ButtonState::Idle;
    const auto found = clipStates_.find({t.owner, t.serial});
    return found == clipStates_.end() || found->second.state() == ButtonState::Idle;
}

// Searches t from the top down for what takes the point, given in stage coordinates, and goes into
// clips that do not act as buttons. On true, out has either a target or a field; on false, the
// caller goes on to what lies below.
bool InputRouter::hitIn(TimelineInstance& t, double x, double y, Hit& out) {
    CharacterLibrary& characters = t.characters;  // a loaded movie's clips name their own
    const Affine toStage = clipToStage(t);
    // What a mask hides where it does not cover the point is not there for the pointer either.
    std::vector<std::pair<std::int32_t, std::int32_t>> hidden;  // masked depths (first, last]
    for (const auto& [depth, object] : t.displayList) {
        if (object.clipDepth > 0 && !objectCoversPoint(object, toStage * Affine::of(object.matrix), characters, x, y)) {
            // A mask at depth 3 with clipDepth 7 that misses the point hides depths 4 to 7.
            hidden.emplace_back(depth, object.clipDepth);
        }
    }
    for (auto it = t.displayList.rbegin(); it != t.displayList.rend(); ++it) {
        DisplayObject& object = it->second;
        if (!object.visible || object.clipDepth > 0) continue;
        if (std::any_of(hidden.begin(), hidden.end(),
                        [&](const auto& mask) { return it->first > mask.first && it->first <= mask.second; })) {
            continue;
        }
        if (object.sprite) {
            TimelineInstance& clip = *object.sprite;
            // A clip that setMask masks is there only where its mask is.
            const auto mask = root_.stage.masks.find(&clip);
            if (mask != root_.stage.masks.end() && root_.stage.isLive(mask->second) &&
                !clipCoversPoint(*mask->second, x, y)) {
                continue;
            }
            // A clip acting as a button takes the pointer for everything inside it.
            if (scripts_.actsAsButton(clip)) {
                if (clipCoversPoint(clip, x, y)) {
                    out.target = {&clip, clip.serial, nullptr};
                    return true;
                }
                // Missed as a whole: what is inside the clip is not tried on its own.
                continue;
            }
            if (hitIn(clip, x, y, out)) return true;
            continue;
        }
        // Shapes and fields that take no input do not block the pointer; the search goes on
        // beneath them.
        if (!object.button && !(object.field && object.field->input)) continue;
        Affine back;
        // A matrix without an inverse, such as a scale of zero, leaves no area to hit.
        if (!(toStage * Affine::of(object.matrix)).invert(back)) continue;
        double lx = x, ly = y;
        back.apply(lx, ly);
        if (object.button) {
            if (scripts_.enabled(object.button->object) && object.button->hitTest(characters, lx, ly)) {
                out.target = {&t, t.serial, object.button.get()};
                return true;
            }
            continue;
        }
        const Rect& box = object.field->bounds;
        if (lx >= box.xMin && lx <= box.xMax && ly >= box.yMin && ly <= box.yMax) {
            out.field = object.field.get();
            return true;
        }
    }
    return false;
}

// The first root that takes the point ends the search; a root that acts as a button but misses it
// leaves the lower levels to be tried. When nothing is found, the target has no owner, which
// pointer tests for.
InputRouter::Hit InputRouter::hitAt(double x, double y) {
    Hit hit;
    // The highest level is on top. A root with button handlers is a button as any clip is.
    const std::vector<TimelineInstance*> roots = scripts_.roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        TimelineInstance& root = **it;
        if (!scripts_.actsAsButton(root)) {
            if (hitIn(root, x, y, hit)) break;
        } else if (clipCoversPoint(root, x, y)) {
            hit.target = {&root, root.serial, nullptr};
            break;
        }
    }
    return hit;
}

// Moves the target's button state on and runs what each resulting transition calls for. The steps
// are taken before the first script runs, so a script that removes the target does not alter them.
void InputRouter::feed(const Target& t, bool over, bool pressed) {
    ButtonSteps steps;
    if (t.button) {
        steps = t.button->pointer(over, pressed);
    } else {
        auto state = clipStates_.try_emplace({t.owner, t.serial}).first;
        steps = state->second.update(over, pressed);
        // An idle clip keeps no entry, which idle counts on; `state` must not be used after this.
        if (state->second.state() == ButtonState::Idle) clipStates_.erase(state);
    }
    // The definition lives as long as the movie, whatever the actions do to the button.
    const ButtonDef* def = t.button ? &t.button->def() : nullptr;
    for (std::size_t i = 0; i < steps.count; ++i) {
        changed_ = true;
        // A button's condition actions, then its object's handler; a clip's clip actions, then its
        // handler.
        if (def) {
            for (const auto& actions : actionsFor(*def, steps.transitions[i])) {
                // An action may have removed the button or its clip; the remaining actions and
                // steps are then dropped.
                if (!live(t)) return;
                scripts_.runButtonActions(actions, *t.owner);
            }
        }
        const auto* found = std::find_if(std::begin(CLIP_TRANSITIONS), std::end(CLIP_TRANSITIONS),
                                         [&](const ClipTransition& c) { return c.transition == steps.transitions[i]; });
        script::Engine* e = scripts_.existingEngine();
        if (!e || found == std::end(CLIP_TRANSITIONS) || !live(t)) continue;
        script::Rooted<script::String*> name(e->heap(), e->intern(found->handler));
        if (t.button) {
            scripts_.callHandler(t.button->object, name.get());
        } else {
            scripts_.clipHandlers(*t.owner, found->event, name.get());
        }
    }
}

bool InputRouter::pointer(double x, double y, bool pressed) {
    changed_ = false;
    // The first event counts as a move whatever its position, as there is none before it to
    // compare.
    const bool moved = !seen_ || x != x_ || y != y_;
    const bool press = pressed && !pressed_, release = !pressed && pressed_;
    seen_ = true;
    x_ = x;
    y_ = y;
    pressed_ = pressed;
    scripts_.setPointer(x / 20, y / 20);
    if (moved && scripts_.dragToPointer()) changed_ = true;
    // Comes after the drag, which may change what lies under the pointer.
    const Hit hit = hitAt(x, y);
    if (press) focusOn(hit.field);

    // The targets that were not idle first, so that the one left hears of it before the one entered.
    std::vector<Target> targets;
    for (const Target& t : tracked_) {
        if (live(t)) targets.push_back(t);
    }
    // The new target goes last and is not added twice. Leaving A for B gives the targets A, B: A
    // is fed with over false first, then B with over true.
    if (hit.target.owner && std::find(targets.begin(), targets.end(), hit.target) == targets.end()) {
        targets.push_back(hit.target);
    }
    for (const Target& t : targets) {
        if (live(t)) feed(t, t == hit.target, pressed);
    }
    tracked_.clear();
    for (const Target& t : targets) {
        // Targets that are not idle are kept even without the pointer over them, so a button
        // pressed and dragged away still hears the release outside it.
        if (live(t) && !idle(t)) tracked_.push_back(t);
    }
    // A clip that went while pressed leaves no state behind.
    std::erase_if(clipStates_, [&](const auto& entry) {
        return std::none_of(tracked_.begin(), tracked_.end(), [&](const Target& t) {
            return !t.button && t.owner == entry.first.first && t.serial == entry.first.second;
        });
    });

    script::Object* mouse = scripts_.input().mouse;
    // Mouse events come after the buttons' own handlers, and one call can send a move along with a
    // press or a release.
    if (press) broadcast(clip_event::MouseDown, "onMouseDown", mouse);
    if (moved) broadcast(clip_event::MouseMove, "onMouseMove", mouse);
    if (release) broadcast(clip_event::MouseUp, "onMouseUp", mouse);
    if (changed_) scripts_.afterInput();
    return changed_;
}

bool InputRouter::wheel(int delta) {
    changed_ = false;
    const script::Value args[] = {script::Value::number(delta)};
    if (scripts_.broadcastInput(scripts_.input().mouse, "onMouseWheel", args)) changed_ = true;
    if (changed_) scripts_.afterInput();
    return changed_;
}

void InputRouter::broadcast(std::uint32_t clipEvent, std::string_view handler, script::Object* source,
                            std::span<const script::Value> args) {
    script::Engine* e = scripts_.existingEngine();
    if (!e) return;
    // A clip's own onKeyDown and onKeyUp wait for a focus that clips never get (a clip that
    // listens to Key hears them as a listener); its key clip events run.
    const bool clipHandler = clipEvent != clip_event::KeyDown && clipEvent != clip_event::KeyUp;
    script::Rooted<script::String*> name(e->heap(), clipHandler ? e->intern(handler) : nullptr);
    // Handlers may remove clips later in the list, so each is checked again before its turn.
    for (const auto& [t, serial] : scripts_.clipsInDisplayOrder()) {
        if (!root_.stage.isLive(t) || t->serial != serial) continue;
        if (scripts_.clipHandlers(*t, clipEvent, name.get(), args)) changed_ = true;
    }
    if (scripts_.broadcastInput(source, handler, args)) changed_ = true;
}

// Buttons get the key first, level by level, then clips with a matching handler. `code` is a
// key-press code from keyPressCode and not a key code: the left arrow comes as 1.
void InputRouter::keyPress(std::uint8_t code) {
    std::vector<std::pair<TimelineInstance*, ButtonInstance*>> buttons;
    for (TimelineInstance* root : scripts_.roots()) collectButtons(*root, buttons);
    for (const auto& [owner, button] : buttons) {
        const Target t{owner, owner->serial, button};
        if (!live(t)) continue;
        for (const auto& actions : actionsForKey(button->def(), code)) {
            if (!live(t)) break;
            changed_ = true;
            scripts_.runButtonActions(actions, *owner);
        }
    }
    for (const auto& [t, serial] : scripts_.clipsInDisplayOrder()) {
        if (!root_.stage.isLive(t) || t->serial != serial || !t->placement) continue;
        const auto& actions = t->placement->clipActions;
        if (std::any_of(actions.begin(), actions.end(), [&](const ClipEventHandler& h) {
                return (h.events & clip_event::KeyPress) && h.keyCode == code;
            })) {
            changed_ = true;
            scripts_.runClipEvents(*t, clip_event::KeyPress, code);
        }
    }
}

void InputRouter::focusOn(TextField* field) {
    TextField* focused = fieldOf(scripts_.input().focus);
    // Pressing the focused field again leaves its caret alone; a null field takes the focus away.
    if (field == focused) return;
    if (field) field->caret = field->text().size();
    focusField(scripts_, field);
    changed_ = true;
}

void InputRouter::type(int code, char16_t character) {
    TextField* field = fieldOf(scripts_.input().focus);
    if (!field || !field->input) return;
    const std::u16string& text = field->text();
    // The stored caret may lie past the end if the text has become shorter since.
    const std::size_t caret = std::min(field->caret, text.size());
    bool edited = false;
    switch (code) {
    case KEY_LEFT: field->caret = caret > 0 ? caret - 1 : 0; break;
    case KEY_RIGHT: field->caret = std::min(caret + 1, text.size()); break;
    case KEY_HOME: field->caret = 0; break;
    case KEY_END: field->caret = text.size(); break;
    case KEY_BACKSPACE:
        if (caret > 0) {
            field->replace(caret - 1, caret, u"");
            field->caret = caret - 1;
            edited = true;
        }
        break;
    case KEY_DELETE:
        if (caret < text.size()) {
            field->replace(caret, caret + 1, u"");
            edited = true;
        }
        break;
    default: {
        // Enter breaks the line in a multiline field; other control characters type nothing.
        const char16_t typed = code == KEY_ENTER ? (field->multiline ? u'\r' : 0) : character;
        // Returns before changed_ is set, as nothing was typed. Enter in a single-line field comes
        // here as 0.
        if (typed == 0 || (typed < 32 && typed != u'\r') || typed == 127) return;
        // Unset, zero and negative mean no limit. The count is in UTF-16 units: with a limit of 5,
        // a sixth is refused.
        const std::int32_t limit = field->maxChars.value_or(0);
        if (limit > 0 && text.size() >= static_cast<std::size_t>(limit)) return;
        field->replace(caret, caret, std::u16string_view(&typed, 1));
        field->caret = caret + 1;
        edited = true;
    }
    }
    changed_ = true;
    if (edited) fieldTyped(scripts_, *field);
    // The field may have gone with its onChanged listeners.
    if (TextField* still = fieldOf(scripts_.input().focus)) scrollToCaret(measureFor(scripts_), *still);
}

bool InputRouter::key(int code, char16_t character, bool down) {
    changed_ = false;
    if (code < 0 || code >= static_cast<int>(scripts_.input().keysDown.size())) return false;
    InputState& input = scripts_.input();
    // The state is set before the handlers run, so Key.isDown and Key.getCode answer for this key.
    // A release leaves lastAscii as the last press set it.
    input.keysDown.set(static_cast<std::size_t>(code), down);
    input.lastCode = code;
    if (down) input.lastAscii = character;
    if (down) {
        // Handlers come first and may move the focus; type looks the focus up afterwards and edits
        // the field that has it then.
        broadcast(clip_event::KeyDown, "onKeyDown", input.key);
        if (const std::uint8_t press = keyPressCode(code, character)) keyPress(press);
        type(code, character);
    } else {
        broadcast(clip_event::KeyUp, "onKeyUp", input.key);
    }
    if (changed_) scripts_.afterInput();
    return changed_;
}

}  // namespace player
