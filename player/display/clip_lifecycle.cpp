// How clips come and go for scripts: the events of new instances (initialize, construct, the
// registered class, load), clips scripts make (createEmptyMovieClip, attachMovie,
// duplicateMovieClip) and remove, and the unload handlers of removed clips, which run after the
// block that removed them (or after the display pass) with their clips already dead references.
#include <algorithm>

#include "player/display/script_bridge.h"
#include "player/script/class_registry.h"
#include "player/script/conversions.h"

namespace player {
namespace {

constexpr int MAX_UNLOAD_BATCH = 65536;

// The instance names from the root down to t, after "_levelN" for a clip in a level above 0.
std::vector<std::u16string> pathOf(const TimelineInstance& t) {
    std::vector<std::u16string> names;
    const TimelineInstance* at = &t;
    for (; at->parent && at->placement; at = at->parent) names.push_back(script::fromUtf8(at->placement->name));
    if (!at->parent && at->level > 0) names.push_back(u"_level" + script::fromUtf8(std::to_string(at->level)));
    std::reverse(names.begin(), names.end());
    return names;
}

}  // namespace

script::Object* ScriptBridge::registeredClassOf(std::uint16_t characterId) {
    if (!engine_ || characterId == 0) return nullptr;
    for (const std::string& name : exports().namesOf(characterId)) {
        script::String* key = engine_->intern(script::fromUtf8(name));
        if (script::Object* ctor = script::registeredClass(*engine_, key, movie_.version)) return ctor;
    }
    return nullptr;
}

void ScriptBridge::instancePlaced(TimelineInstance& instance) {
    const DisplayObject* placed = instance.placement;
    const bool hasActions = placed && !placed->clipActions.empty();
    if (!engine_ && !(hasActions && engine())) return;
    try {
        // Only an instance something will happen to gets its object now.
        const bool wanted = hasActions || (placed && registeredClassOf(placed->characterId)) ||
                            (engine_->protos().movieClip && engine_->findProperty(engine_->protos().movieClip, onLoadName_));
        if (!wanted) return;
    } catch (const script::ScriptAbort&) {
        return;
    }
    PendingEvent event;
    event.instance = &instance;
    event.serial = instance.serial;
    if (displayChanges_ > 0) {
        pendingEvents_.push_back(event);
    } else {
        instanceEvents(instance, script::Value());
    }
}

void ScriptBridge::clipEvents(TimelineInstance& instance, std::uint32_t event, std::uint8_t keyCode) {
    if (!instance.placement || !engine_) return;
    std::vector<std::span<const std::uint8_t>> blocks;
    for (const ClipEventHandler& handler : instance.placement->clipActions) {
        if (!(handler.events & event)) continue;
        if (event == clip_event::KeyPress && handler.keyCode != keyCode) continue;
        blocks.push_back(handler.actions);
    }
    if (blocks.empty()) return;
    Stage& stage = instance.stage;
    TimelineInstance* t = &instance;
    const std::uint64_t serial = instance.serial;
    for (const auto& block : blocks) {
        if (!stage.isLive(t) || t->serial != serial) return;
        script::Object* self = nullptr;
        try {
            self = objectFor(*t);
        } catch (const script::ScriptAbort&) {
            return;
        }
        runBlockOn(block, self);
    }
}

void ScriptBridge::instanceEvents(TimelineInstance& instance, const script::Value& init) {
    if (!engine()) return;
    Stage& stage = instance.stage;
    TimelineInstance* t = &instance;
    const std::uint64_t serial = instance.serial;
    auto alive = [&] { return stage.isLive(t) && t->serial == serial; };
    // Inside a running script (attachMovie ...) the constructor and init's properties are plain
    // nested calls, so a throw reaches that script; otherwise each is a top-level call.
    const bool nested = entries_ > 0;
    script::Engine& e = *engine_;
    try {
        script::Rooted<script::Object*> self(e.heap(), objectFor(instance));
        script::Rooted<script::Object*> ctor(e.heap(), nullptr);
        if (instance.placement) ctor = registeredClassOf(instance.placement->characterId);
        if (ctor.get()) {
            script::Property* proto = e.findProperty(ctor, e.names().prototype);
            if (proto && !proto->isAccessor() && proto->value.isObject()) self->setProto(proto->value.asObject());
            self->put(e.heap(), e.names().constructor2, script::Value::object(ctor), script::attr::Hidden);
        }
        clipEvents(instance, clip_event::Initialize);
        if (!alive()) return;
        clipEvents(instance, clip_event::Construct);
        if (!alive()) return;
        if (init.isObject() && nested) {
            script::RootedValues names(e.heap());
            for (script::String* name : e.enumerate(init.asObject())) names.values.push_back(script::Value::string(name));
            for (const script::Value& name : names.values) {
                const script::Value v = e.getMember(init, name.asString());
                e.setMember(script::Value::object(self), name.asString(), v);
            }
        }
        if (ctor.get()) {
            if (nested) {
                e.call(script::Value::object(ctor), script::Value::object(self), {});
            } else {
                callOn(script::Value::object(ctor), self);
            }
        }
        if (!alive()) return;
        clipEvents(instance, clip_event::Load);
        if (!alive()) return;
        if (nested) {
            e.callMethod(script::Value::object(self), onLoadName_, {});
        } else if (e.findProperty(self, onLoadName_)) {
            topLevel([&] {
                report(e.runCall(script::Value(), script::Value::object(self), {}, movie_.version, onLoadName_));
            });
        }
    } catch (const script::ScriptAbort&) {
        if (nested) throw;  // the running script stops; outside one, the events just end
    }
}

void ScriptBridge::removing(DisplayObject& object) {
    if (object.sprite) removingTimeline(*object.sprite);
    retire(std::move(object.loaded));
}

void ScriptBridge::removingTimeline(TimelineInstance& timeline) {
    // The removed clip and every clip inside it, each before its children.
    std::vector<TimelineInstance*> pending{&timeline};
    while (!pending.empty()) {
        TimelineInstance* t = pending.back();
        pending.pop_back();
        for (auto it = t->displayList.rbegin(); it != t->displayList.rend(); ++it) {
            if (it->second.sprite) pending.push_back(it->second.sprite.get());
        }
        PendingUnload unload;
        if (t->placement) {
            for (const ClipEventHandler& handler : t->placement->clipActions) {
                if (handler.events & clip_event::Unload) unload.clipActions.push_back(handler.actions);
            }
        }
        script::Object* o = t->scriptObject;
        if (!o && !unload.clipActions.empty() && engine_) {
            try {
                o = objectFor(*t);
            } catch (const script::ScriptAbort&) {
                o = nullptr;
            }
        }
        if (!o || !engine_) continue;
        if (script::Property* p = engine_->findProperty(o, onUnloadName_); p && !p->isAccessor()) {
            if (script::Object* fn = p->value.objectOrNull(); fn && fn->isFunction()) unload.handler = p->value;
        }
        // From now on the reference finds its clip by path.
        if (auto* state = o->stateAs<script::ClipState>()) {
            state->removedPath = pathOf(*t);
            state->handle = nullptr;
        }
        t->scriptObject = nullptr;
        engine_->removeRoot(o);
        if (unload.handler.isObject() || !unload.clipActions.empty()) {
            unload.clip = o;
            unloads_.push_back(std::move(unload));  // traced until it has run
        }
    }
}

void ScriptBridge::runUnloads() {
    if (runningUnloads_ || !engine_) return;
    runningUnloads_ = true;
    // Clips that unload handlers remove in turn are unloaded here too, up to a bound.
    for (int run = 0; run < MAX_UNLOAD_BATCH && !unloads_.empty(); ++run) {
        PendingUnload unload = std::move(unloads_.front());
        unloads_.erase(unloads_.begin());
        script::Rooted<script::Object*> clip(engine_->heap(), unload.clip);
        script::Rooted<script::Value> handler(engine_->heap(), unload.handler);
        // Clip actions first, then the handler function.
        for (const auto& block : unload.clipActions) runBlockOn(block, clip);
        if (handler.get().isObject()) callOn(handler, clip);
    }
    runningUnloads_ = false;
}

script::Object* ScriptBridge::finishScriptClip(TimelineInstance& parent, DisplayObject& object,
                                               const script::Value& init, std::unique_ptr<ClipDrawing> drawing) {
    Stage& stage = parent.stage;
    TimelineInstance* p = &parent;
    const std::uint64_t parentSerial = parent.serial;
    const std::int32_t depth = object.depth;
    const std::uint64_t childSerial = stage.nextSerial;  // the serial the new timeline gets
    if (!parent.buildSprite(object)) {
        parent.discard(depth);
        return nullptr;
    }
    // Building its first frame ran the events of the clips inside it, which may have changed
    // anything: the new clip is looked up again.
    if (!stage.isLive(p) || p->serial != parentSerial) return nullptr;
    DisplayObject* again = p->objectAt(depth);
    if (!again || !again->sprite || again->sprite->serial != childSerial) return nullptr;
    TimelineInstance& child = *again->sprite;
    if (drawing) child.drawing = std::move(drawing);
    script::Object* o = objectFor(child);
    script::Rooted<script::Object*> keep(engine_->heap(), o);
    instanceEvents(child, init);
    return o;
}

script::Object* ScriptBridge::createEmptyClip(TimelineInstance& parent, std::u16string_view name, std::int32_t depth) {
    if (!engine_) return nullptr;
    DisplayObject* object = parent.placeScripted(depth);
    if (!object) return nullptr;
    object->name = script::toUtf8(name);
    return finishScriptClip(parent, *object, script::Value());
}

script::Object* ScriptBridge::attachClip(TimelineInstance& parent, std::u16string_view linkage,
                                         std::u16string_view name, std::int32_t depth, const script::Value& init) {
    if (!engine_) return nullptr;
    const auto id = exports().find(script::toUtf8(linkage));
    if (!id) return nullptr;
    Character* character = parent.characters.find(*id);
    if (!character || !std::holds_alternative<SpriteDef>(*character)) return nullptr;
    DisplayObject* object = parent.placeScripted(depth);
    if (!object) return nullptr;
    object->name = script::toUtf8(name);
    object->characterId = *id;
    return finishScriptClip(parent, *object, init);
}

script::Object* ScriptBridge::duplicateClip(TimelineInstance& source, std::u16string_view name, std::int32_t depth,
                                            const script::Value& init) {
    if (!engine_ || !source.parent || !source.placement) return nullptr;
    TimelineInstance& parent = *source.parent;
    // Copied before the new object goes in: it may replace the source itself.
    const DisplayObject& from = *source.placement;
    const std::uint16_t characterId = from.characterId;
    const raster::Matrix matrix = from.matrix;
    const raster::ColorTransform colorTransform = from.colorTransform;
    const std::optional<ScriptGeometry> geometry = from.geometry;
    const bool visible = from.visible;
    const std::vector<ClipEventHandler> clipActions = from.clipActions;
    std::unique_ptr<ClipDrawing> drawing = source.drawing ? source.drawing->clone() : nullptr;
    DisplayObject* object = parent.placeScripted(depth);
    if (!object) return nullptr;
    object->name = script::toUtf8(name);
    object->characterId = characterId;
    object->matrix = matrix;
    object->colorTransform = colorTransform;
    object->geometry = geometry;
    object->visible = visible;
    object->clipActions = clipActions;
    return finishScriptClip(parent, *object, init, std::move(drawing));
}

void ScriptBridge::removeClip(TimelineInstance& clip) {
    if (!clip.parent || !clip.placement) return;
    const std::int32_t depth = clip.placement->depth;
    // Only clips at script depths 0 and up; a timeline's own objects must be moved there first.
    if (depth < SCRIPT_DEPTH_OFFSET || depth > MAX_SCRIPT_DEPTH + SCRIPT_DEPTH_OFFSET) return;
    clip.parent->discard(depth);
}

}  // namespace player
