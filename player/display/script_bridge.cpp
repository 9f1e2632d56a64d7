/*
 * Connects the display tree to the script engine: it gives timelines their script objects, runs
 * frame actions, event handlers and timers, and answers the engine's questions about clips. The
 * engine is made when a block first needs it. In each step beforeDisplay sets the clock and runs
 * answers and timers, and afterDisplay runs the enter-frame handlers and the queued frame actions.
 * A count of nested entries holds back queued gotos and unloads until the outermost script
 * returns. Scripts can remove clips, so code that goes on after one checks a timeline with isLive
 * and its serial first.
 */
#include "player/display/script_bridge.h"

#include <algorithm>
#include <cmath>

#include "player/display/button_script.h"
#include "player/display/clip_geometry.h"
#include "player/display/data_requests.h"
#include "player/display/display_classes.h"
#include "player/display/listener_list.h"
#include "player/display/text_field_script.h"
#include "player/format/bit_reader.h"
#include "player/script/conversions.h"

namespace player {
namespace {

// Frame action lists run in one step at most; gotos that keep queueing each other end here.
constexpr int MAX_QUEUED_BLOCKS = 4096;

// Folds only A to Z, so the bytes of letters beyond ASCII have to match exactly: "Ball" equals
// "bALL", but an accented capital differs from its small letter.
bool sameAsciiCaseless(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Searches this one display list, not the clips inside its children. Where several children share
// a name, the first in list order is taken. `button` picks the kind that counts; a child of the
// other kind is passed over even if its name matches.
DisplayObject* objectByName(TimelineInstance& t, std::string_view name, bool caseless, bool button) {
    for (auto& [depth, object] : t.displayList) {
        if (!(button ? static_cast<bool>(object.button) : static_cast<bool>(object.sprite))) continue;
        if (caseless ? sameAsciiCaseless(object.name, name) : object.name == name) return &object;
    }
    return nullptr;
}

TimelineInstance* childByName(TimelineInstance& t, std::string_view name, bool caseless) {
    DisplayObject* object = objectByName(t, name, caseless, false);
    return object ? object->sprite.get() : nullptr;
}

}  // namespace

ScriptBridge::ScriptBridge(const Movie& movie, MemoryBudget& budget, ScriptServices services)
    : movie_(movie), account_(budget), services_(std::move(services)) {}

// Starts the engine on first use. One failed start is final: engineFailed_ makes later calls
// return null without trying again. Code that must not start the engine tests engine_ directly
// instead.
script::Engine* ScriptBridge::engine() {
    if (engine_ || engineFailed_) return engine_.get();
    try {
        engine_ = std::make_unique<script::Engine>(&account_, this);
        engine_->heap().addRootSource(this);
        onLoadName_ = engine_->intern(std::string_view("onLoad"));
        onUnloadName_ = engine_->intern(std::string_view("onUnload"));
        onEnterFrameName_ = engine_->intern(std::string_view("onEnterFrame"));
        installDisplayClasses(*engine_, *this);
    } catch (const script::ScriptAbort&) {
        data_.reset();
        // The bridge leaves the root sources while the heap still exists. engine_ is null here if
        // the Engine constructor itself threw.
        if (engine_) engine_->heap().removeRootSource(this);
        engine_.reset();
        engineFailed_ = true;
        return nullptr;
    }
    // Limits that scriptLimits read before there was an engine were only stored; they take effect
    // here.
    engine_->setLimits(limits_.first, limits_.second);
    engine_->setTraceHandler([this](std::u16string_view line) {
        if (services_.trace) services_.trace(line);
    });
    return engine_.get();
}

ScriptBridge::~ScriptBridge() {
    // The members traceRoots reads are destroyed after this body, so the heap has to forget the
    // bridge first.
    if (engine_) engine_->heap().removeRootSource(this);
}

void ScriptBridge::setDataRequests(std::unique_ptr<DataRequests> requests) { data_ = std::move(requests); }

const LibraryExports& ScriptBridge::exports() {
    if (!exports_) exports_ = std::make_unique<LibraryExports>(movie_);
    return *exports_;
}

// Makes the clip's object on first use and gives the same one afterwards. It stays a heap root
// until timelineGone, so variables set on it survive even when no script refers to it. Returns
// null without an engine. Running out of memory throws ScriptAbort, which runBlock, clipHandlers
// and runQueuedFrom catch.
script::Object* ScriptBridge::objectFor(TimelineInstance& timeline) {
    if (timeline.scriptObject || !engine_) return timeline.scriptObject;
    script::Protos& protos = engine_->protos();
    script::Object* o = engine_->newObject(protos.movieClip ? protos.movieClip : protos.object, script::ObjectKind::Clip);
    auto state = std::make_unique<script::ClipState>();
    state->handle = &timeline;
    o->becomeKind(script::ObjectKind::Clip, std::move(state));
    engine_->addRoot(o);
    timeline.scriptObject = o;
    return o;
}

// Cuts the link in both directions. Scripts may still hold the object, so its handle is cleared
// rather than left pointing at a destroyed timeline. Once it is no longer a root, the collector
// can take it when nothing refers to it.
void ScriptBridge::timelineGone(TimelineInstance& timeline) {
    script::Object* o = timeline.scriptObject;
    if (!o) return;
    if (auto* state = o->stateAs<script::ClipState>()) state->handle = nullptr;
    if (engine_) engine_->removeRoot(o);
    timeline.scriptObject = nullptr;
}

// A live clip answers from its handle. For a removed one its old path is looked up again, so an
// old reference can reach a new clip of the same name in the same place. Callers must expect null,
// and also a timeline other than the one the object was made for.
TimelineInstance* ScriptBridge::timelineOf(script::Object& clip) {
    auto* state = clip.stateAs<script::ClipState>();
    if (!state) return nullptr;
    if (state->handle) return static_cast<TimelineInstance*>(state->handle);
    script::Object* now = resolveRemoved(clip);
    auto* nowState = now ? now->stateAs<script::ClipState>() : nullptr;
    return nowState ? static_cast<TimelineInstance*>(nowState->handle) : nullptr;
}

// Walks removedPath down by name, ignoring case before version 7. For "_level2", "menu", "item"
// with level 2 loaded, the walk starts at that level's root and looks for "menu", then "item". If
// no level matches, it starts at root_ with the first name. One missing name ends it with null.
script::Object* ScriptBridge::resolveRemoved(script::Object& clip) {
    auto* state = clip.stateAs<script::ClipState>();
    if (!state || state->removedPath.empty() || !root_ || !engine_) return nullptr;
    const bool caseless = engine_->version() < 7;
    TimelineInstance* t = root_;
    std::span<const std::u16string> names = state->removedPath;
    // A clip of a level above 0 starts from that level's root.
    for (const auto& [number, level] : levels_) {
        if (names.front() != u"_level" + script::fromUtf8(std::to_string(number))) continue;
        t = level.root.get();
        names = names.subspan(1);
        break;
    }
    for (const std::u16string& name : names) {
        t = childByName(*t, script::toUtf8(name), caseless);
        if (!t) return nullptr;
    }
    return objectFor(*t);
}

// ---- running scripts ----

void ScriptBridge::report(const script::RunResult& result) {
    using script::AbortReason;
    if (!services_.reportError) return;
    switch (result.aborted) {
    case AbortReason::RecursionLimit:
    case AbortReason::StackOverflow:
        services_.reportError(SCRIPT_ERROR_LIMIT);
        break;
    case AbortReason::Timeout:
        services_.reportError(SCRIPT_ERROR_TIMEOUT);
        break;
    case AbortReason::OutOfMemory:  // the budget's refusal is reported with the step
    case AbortReason::None:
        break;
    }
}

// Runs body as one script entry. Only the outermost entry carries out what was queued past `mark`;
// a nested one leaves its gotos to the entry around it. With 3 actions already waiting and 2 added
// by body, those 2 run and the queue goes back to 3. Without a root, body is not called at all.
void ScriptBridge::topLevel(const std::function<void()>& body) {
    if (!root_) return;
    Stage& stage = root_->stage;
    const bool outermost = entries_ == 0;
    const std::size_t mark = stage.queue.size();
    ++entries_;
    body();
    --entries_;
    if (!outermost) return;
    if (stage.queue.size() > mark) {
        runQueuedFrom(stage, mark);
        stage.queue.resize(std::min(stage.queue.size(), mark));
    }
    // In a display pass the unloads stay pending; afterDisplay calls runUnloads itself.
    if (!inDisplayPass_) runUnloads();
}

void ScriptBridge::runBlockOn(std::span<const std::uint8_t> code, script::Object* clip) {
    if (!engine_ || !clip) return;
    script::BlockContext context;
    const TimelineInstance* t = timelineOf(*clip);
    // A clip of a loaded movie runs under that movie's version, which can differ from the main
    // movie's. The main version is the fallback when the clip no longer leads to a timeline.
    context.version = t ? t->version() : movie_.version;
    context.timeline = clip;
    topLevel([&] { report(engine_->runBlock(code, context)); });
}

void ScriptBridge::callOn(const script::Value& function, script::Object* self, std::span<const script::Value> args) {
    if (!engine_) return;
    topLevel([&] { report(engine_->runCall(function, script::Value::object(self), args, movie_.version)); });
}

// Unlike runBlockOn, this starts the engine if there is none yet.
void ScriptBridge::runBlock(std::span<const std::uint8_t> code, TimelineInstance& timeline) {
    if (!engine()) return;
    script::Object* self = nullptr;
    try {
        self = objectFor(timeline);
    } catch (const script::ScriptAbort&) {
        return;  // no memory for the clip object: the budget's refusal is reported
    }
    runBlockOn(code, self);
}

// Display changes nest, and only the outermost endDisplayChange runs events. The returned mark is
// the number of events already waiting and has to be handed to the matching end call.
std::size_t ScriptBridge::beginDisplayChange() {
    ++displayChanges_;
    return pendingEvents_.size();
}

void ScriptBridge::endDisplayChange(std::size_t mark) {
    if (--displayChanges_ != 0) return;
    // Text fields the change placed take or show their variables before any event runs.
    if (root_) topLevel([&] { bindPlacedFields(*this); });
    runPendingEvents(mark);
}

void ScriptBridge::runPendingEvents(std::size_t mark) {
    // Events that earlier changes left are theirs to run: only those from `mark` on are ours.
    while (pendingEvents_.size() > mark) {
        // Copied and erased before it runs, since its script can begin display changes that add
        // events and move the vector's storage. Taking the entry at `mark` each time keeps the
        // order in which events arrived.
        const PendingEvent event = pendingEvents_[mark];
        pendingEvents_.erase(pendingEvents_.begin() + static_cast<std::ptrdiff_t>(mark));
        if (!event.initAction.empty()) {
            if (root_) runBlock(event.initAction, *root_);
        } else if (root_ && root_->stage.isLive(event.instance) && event.instance->serial == event.serial) {
            // The clip may have gone since the event was queued, and a new one may sit at the same
            // address; the serial tells them apart.
            instanceEvents(*event.instance, script::Value());
        }
    }
}

// A body is recognised by its address, which works because the movie's tag data stays in place.
// The first two bytes hold the sprite's id and are skipped. During a display change the block
// waits its turn among the pending events; otherwise it runs at once.
void ScriptBridge::initAction(std::span<const std::uint8_t> body) {
    if (body.size() < 2 || !root_) return;
    // Once per movie, however often its frame is entered.
    if (!initActionsRun_.insert(body.data()).second) return;
    PendingEvent event;
    event.initAction = body.subspan(2);
    if (displayChanges_ > 0) {
        pendingEvents_.push_back(event);
    } else {
        runBlock(event.initAction, *root_);
    }
}

// A body too short for both numbers changes nothing. The pair is stored as well as passed on,
// because it can arrive before the engine is made.
void ScriptBridge::scriptLimits(std::span<const std::uint8_t> body) {
    ByteReader in(body);
    const std::uint16_t recursion = in.u16();
    const std::uint16_t seconds = in.u16();
    if (!in.ok()) return;
    limits_ = {recursion, seconds};
    if (engine_) engine_->setLimits(recursion, seconds);
}

void ScriptBridge::beforeDisplay() {
    ++steps_;
    freeRetired();
    if (!engine_) return;
    // Movie time runs at least as fast as the frames: a host that steps faster than the frame
    // rate (a snapshot tool) still sees intervals come due.
    const double frameMs = movie_.frameRate88 > 0 ? 256000.0 / movie_.frameRate88 : 1000.0 / 12;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
    // The frame rate is 8.8 fixed point: 24 frames a second is 6144, so a frame lasts 256000 /
    // 6144 = 41.67 ms. The third step then counts as at least 83.3 ms, even if less real time has
    // passed. An override of zero or more replaces both clocks.
    const double now = clockOverride_ >= 0 ? clockOverride_ : std::max(wall, double(steps_ - 1) * frameMs);
    engine_->setClock(now);
    // The host's answers first: their handlers run before the timers.
    if (data_) topLevel([&] { data_->applyAnswers(); });
    movieLoadEvents();
    // Separate entries rather than one, so that gotos queued by one group of handlers are carried
    // out before the next group starts.
    topLevel([&] { displayClassesBeforeStep(*this); });
    topLevel([&] { engine_->runTimers(movie_.version); });
}

// Walks the tree with its own stack: a parent comes before its children, and lower depths before
// higher ones. Children are pushed in reverse because the stack hands back the last one first. The
// serials let the caller notice clips that go while it works through the list.
std::vector<std::pair<TimelineInstance*, std::uint64_t>> ScriptBridge::clipsInDisplayOrder() const {
    std::vector<std::pair<TimelineInstance*, std::uint64_t>> clips;
    if (!root_) return clips;
    // The roots reversed, so that level 0 comes first.
    std::vector<TimelineInstance*> pending = roots();
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        TimelineInstance* t = pending.back();
        pending.pop_back();
        clips.emplace_back(t, t->serial);
        for (auto it = t->displayList.rbegin(); it != t->displayList.rend(); ++it) {
            if (it->second.sprite) pending.push_back(it->second.sprite.get());
        }
    }
    return clips;
}

bool ScriptBridge::clipHandlers(TimelineInstance& clip, std::uint32_t event, script::String* handler,
                                std::span<const script::Value> args) {
    if (!root_ || !engine_) return false;
    const Stage& stage = clip.stage;
    TimelineInstance* t = &clip;
    const std::uint64_t serial = clip.serial;
    bool ran = false;
    // The placement's clip actions first, then the handler function.
    if (event != 0 && clip.placement) {
        for (const ClipEventHandler& h : clip.placement->clipActions) ran |= (h.events & event) != 0;
        if (ran) clipEvents(clip, event);
    }
    // The clip actions may have removed the clip, so it is checked again before anything of it is
    // read.
    if (!handler || !stage.isLive(t) || t->serial != serial) return ran;
    script::Object* self = t->scriptObject;
    // A handler on MovieClip.prototype serves clips that have no object yet.
    script::Object* clipProto = engine_->protos().movieClip;
    if (!self && clipProto && engine_->findProperty(clipProto, handler)) {
        try {
            self = objectFor(*t);
        } catch (const script::ScriptAbort&) {
            return ran;
        }
    }
    // The call stands on the left so that it is made even when clip actions already ran; the other
    // way round, || would skip the function.
    return callHandler(self, handler, args) || ran;
}

bool ScriptBridge::callHandler(script::Object* self, script::String* handler, std::span<const script::Value> args) {
    if (!engine_ || !self || !handler || !engine_->findProperty(self, handler)) return false;
    // Under the rules of the movie the clip comes from.
    const TimelineInstance* t = self->isClip() ? timelineOf(*self) : nullptr;
    const int version = t ? t->version() : movie_.version;
    topLevel([&] { report(engine_->runCall(script::Value(), script::Value::object(self), args, version, handler)); });
    return true;
}

// An object counts as enabled unless it has a plain `enabled` value that converts to false. A
// missing property means enabled, and so does an accessor, whose getter is not run.
bool ScriptBridge::enabled(script::Object* self) {
    if (!engine_ || !self) return true;
    const script::Property* p = engine_->findProperty(self, engine_->intern(std::string_view("enabled")));
    return !p || p->isAccessor() || engine_->toBoolean(p->value);
}

void ScriptBridge::enterFrameHandlers() {
    if (!root_ || !engine_) return;
    // Handlers may change the display list, so the list is taken first.
    for (const auto& [t, serial] : clipsInDisplayOrder()) {
        if (root_->stage.isLive(t) && t->serial == serial) clipHandlers(*t, clip_event::EnterFrame, onEnterFrameName_);
    }
}

void ScriptBridge::runQueuedFrom(Stage& stage, std::size_t position) {
    // The entries still to run, the next one last; what a block queues (its gotos) runs right after
    // it, before the blocks queued earlier. Each entry moves once, however long the queue grows.
    auto takeQueued = [&](std::vector<QueuedActions>& into) {
        // The queue can be shorter than `position`; without std::min the unsigned subtraction
        // would wrap around.
        const auto newer = static_cast<std::ptrdiff_t>(stage.queue.size() - std::min(position, stage.queue.size()));
        into.insert(into.end(), stage.queue.rbegin(), stage.queue.rbegin() + newer);
        stage.queue.resize(std::min(position, stage.queue.size()));
    };
    std::vector<QueuedActions> pending;
    // With A and B queued, pending holds B, A and A runs first. If A queues C, pending becomes B,
    // C, so C runs before B.
    takeQueued(pending);
    for (int run = 0; run < MAX_QUEUED_BLOCKS && !pending.empty(); ++run) {
        const QueuedActions entry = pending.back();
        pending.pop_back();
        script::Object* self = nullptr;
        // Entries whose clip has gone, or whose address now belongs to another clip, are dropped
        // without running.
        if (stage.isLive(entry.timeline) && entry.timeline->serial == entry.serial && engine()) {
            try {
                self = objectFor(*entry.timeline);
            } catch (const script::ScriptAbort&) {
                // no memory for the clip object: the budget's refusal is reported with the step
            }
        }
        if (self) {
            script::BlockContext context;
            context.version = entry.timeline->version();
            context.timeline = self;
            // Counted as an entry so that calls made inside the block leave their gotos in the
            // queue, where the takeQueued below finds them.
            ++entries_;
            report(engine_->runBlock(entry.actions, context));
            --entries_;
        }
        takeQueued(pending);
        if (entries_ == 0 && !inDisplayPass_) runUnloads();
    }
}

void ScriptBridge::afterDisplay(Stage& stage) {
    installArrivedMovies();
    runUnloads();
    enterFrameHandlers();
    // Gotos made by the enter-frame handlers have already run through topLevel, which left the
    // display pass's own entries below its mark. Those run here.
    runQueuedFrom(stage, 0);
    stage.queue.clear();
    // Loaders hear onLoadInit once their movies' frame-1 actions ran.
    if (engine_ && !initsDue_.empty()) {
        // Moved out first, so that a handler adding an entry cannot change the list under the
        // loop. traceRoots no longer sees the moved entries, so `kept` holds their objects until
        // all calls are done.
        const auto due = std::move(initsDue_);
        initsDue_.clear();
        script::RootedValues kept(engine_->heap());
        for (const auto& [loader, target] : due) {
            kept.values.push_back(script::Value::object(loader));
            kept.values.push_back(target);
        }
        for (const auto& [loader, target] : due) tellLoader(loader, "onLoadInit", std::span(&target, 1));
    }
    topLevel([&] { displayClassesAfterStep(*this); });
    if (engine_) engine_->collectIfWanted();
}

// Called while the heap collects. Script values that are held only by members of the bridge have
// to be marked here, or the collector frees them while they are still in use; a new member of that
// kind needs its own line. Clip objects need none, as objectFor makes them roots.
void ScriptBridge::traceRoots(script::Tracer& t) {
    t.mark(onLoadName_);
    t.mark(onUnloadName_);
    t.mark(onEnterFrameName_);
    t.mark(input_.key);
    t.mark(input_.mouse);
    t.mark(input_.selection);
    t.mark(input_.focus);
    for (const PendingUnload& unload : unloads_) {
        t.mark(unload.clip);
        t.mark(unload.handler);
    }
    for (const MovieLoad& load : loads_) t.mark(load.loader);
    for (const auto& [loader, target] : initsDue_) {
        t.mark(loader);
        t.mark(target);
    }
}

// ---- ClipHost ----

script::Object* ScriptBridge::parentOf(script::Object& clip) {
    TimelineInstance* t = timelineOf(clip);
    return t && t->parent ? objectFor(*t->parent) : nullptr;
}

script::Object* ScriptBridge::childNamed(script::Object& clip, const script::String& name, bool caseless) {
    TimelineInstance* t = timelineOf(clip);
    if (!t) return nullptr;
    // Every name a script reads on a clip that is none of its variables comes here (globals such
    // as Math included): most timelines have no named children, so look before converting.
    const bool anyNamed = std::any_of(t->displayList.begin(), t->displayList.end(),
                                      [](const auto& entry) { return !entry.second.name.empty(); });
    if (!anyNamed) return nullptr;
    const std::string wanted = script::toUtf8(name.text());
    // For equal names a clip wins over a text field, and a text field over a button. Buttons
    // answer only from version 6 of the main movie.
    if (TimelineInstance* found = childByName(*t, wanted, caseless)) return objectFor(*found);
    if (script::Object* field = textFieldNamed(*this, *t, name.text(), caseless)) return field;
    DisplayObject* button = movie_.version >= 6 ? objectByName(*t, wanted, caseless, true) : nullptr;
    return button ? buttonObject(*this, *button->button) : nullptr;
}

script::Object* ScriptBridge::level(int number) {
    if (number == 0) return root_ ? objectFor(*root_) : nullptr;
    const auto found = levels_.find(number);
    return found != levels_.end() && found->second.root ? objectFor(*found->second.root) : nullptr;
}

script::Object* ScriptBridge::rootOf(script::Object& clip, int version) {
    if (!root_) return nullptr;
    // From version 7 a clip with _lockroot set is the root of everything inside it.
    if (version >= 7 && engine_) {
        script::String* lockroot = engine_->intern(std::string_view("_lockroot"));
        // Goes outward from the clip itself, so the nearest locked clip wins. The loop stops
        // before the level's root, which is the answer below anyway. A clip without a script
        // object cannot have had the property set on it.
        for (TimelineInstance* t = timelineOf(clip); t && t->parent; t = t->parent) {
            if (!t->scriptObject) continue;
            script::Property* p = t->scriptObject->findOwn(lockroot, version);
            if (p && !p->isAccessor() && engine_->toBoolean(p->value)) return t->scriptObject;
        }
    }
    // Otherwise the root of the clip's level.
    TimelineInstance* t = timelineOf(clip);
    while (t && t->parent) t = t->parent;
    return objectFor(t ? *t : *root_);
}

void ScriptBridge::play(script::Object& clip) {
    if (TimelineInstance* t = timelineOf(clip)) t->playing = true;
}

void ScriptBridge::stop(script::Object& clip) {
    if (TimelineInstance* t = timelineOf(clip)) t->playing = false;
}

void ScriptBridge::gotoFrame(script::Object& clip, std::uint32_t frame) {
    if (TimelineInstance* t = timelineOf(clip)) t->gotoFrame(frame);
}

void ScriptBridge::goTo(TimelineInstance& clip, std::uint32_t frame, bool play) {
    // Stage and serial are read before the jump, because `clip` may no longer exist after it.
    Stage& stage = clip.stage;
    TimelineInstance* t = &clip;
    const std::uint64_t serial = clip.serial;
    t->gotoFrame(frame);
    // The new frame's scripts may have removed the clip.
    if (stage.isLive(t) && t->serial == serial) t->playing = play;
}

std::uint32_t ScriptBridge::currentFrame(script::Object& clip) {
    TimelineInstance* t = timelineOf(clip);
    return t ? t->frame : 0;
}

std::uint32_t ScriptBridge::frameCount(script::Object& clip) {
    TimelineInstance* t = timelineOf(clip);
    return t ? t->frameCount() : 0;
}

// Ignores ASCII case and gives the first match. The result is -1 for an unknown label or a clip
// that has gone, since 0 is a valid frame.
std::int64_t ScriptBridge::frameOfLabel(script::Object& clip, std::u16string_view label) {
    TimelineInstance* t = timelineOf(clip);
    if (!t) return -1;
    const std::string wanted = script::toUtf8(label);
    for (const auto& [name, frame] : t->timeline.labels) {
        if (sameAsciiCaseless(name, wanted)) return frame;
    }
    return -1;
}

void ScriptBridge::callFrame(script::Object& clip, std::uint32_t frame) {
    TimelineInstance* t = timelineOf(clip);
    if (!t || frame >= t->timeline.frames.size()) return;
    // The frame's tags live as long as the movie; the list is copied in case the call changes it.
    const std::vector<TagView> tags = t->timeline.frames[frame];
    Stage& stage = t->stage;
    const std::uint64_t serial = t->serial;
    for (const TagView& view : tags) {
        // Checked again for each tag, because an earlier block of the same frame may have removed
        // the clip. Other tags of the frame are ignored, so the call leaves the playhead where it
        // is unless a script moves it.
        if (view.code == tag::DoAction && stage.isLive(t) && t->serial == serial) runBlock(view.body, *t);
    }
}

// Goes from the clip outward and puts each name in front: "item" inside "menu" on level 0 gives
// "_level0.menu.item". An unnamed clip leaves an empty part between the dots.
std::u16string ScriptBridge::dotPath(script::Object& clip) {
    TimelineInstance* t = timelineOf(clip);
    if (!t) return u"";
    std::u16string path;
    for (; t && t->parent; t = t->parent) {
        const DisplayObject* placed = placementOf(*t);
        path = u"." + script::fromUtf8(placed ? placed->name : std::string()) + path;
    }
    return u"_level" + script::fromUtf8(std::to_string(t ? t->level : 0)) + path;
}

// The level is left out: "item" inside "menu" gives "/menu/item" on whatever level it sits, and a
// level's root gives "/".
std::u16string ScriptBridge::slashPath(script::Object& clip) {
    TimelineInstance* t = timelineOf(clip);
    if (!t) return u"";
    std::u16string path;
    for (; t && t->parent; t = t->parent) {
        const DisplayObject* placed = placementOf(*t);
        path = u"/" + script::fromUtf8(placed ? placed->name : std::string()) + path;
    }
    return path.empty() ? u"/" : path;
}

void ScriptBridge::getUrl(script::Object& target, std::u16string_view url, std::u16string_view window, int method,
                          bool loadTarget, bool loadVariables) {
    if (fsCommand(services_, url, window)) return;
    // Loaded variables and movies go to the host's data services.
    if (data_ && data_->getUrl(target, url, window, method, loadTarget, loadVariables)) return;
    // Reached only when neither of the receivers above took the request. A variable load ends here
    // rather than going to the host as an ordinary address to open.
    if (loadVariables || !services_.getUrl) return;
    services_.getUrl(script::toUtf8(url), script::toUtf8(window));
}

void ScriptBridge::cloneSprite(script::Object& source, std::u16string_view name, double depth) {
    TimelineInstance* t = timelineOf(source);
    // The action's depth is an internal one (compilers add the offset).
    if (!t || !std::isfinite(depth)) return;
    const double internal = std::trunc(depth);
    // Compared as a double, since casting a value outside the range of the integer type is
    // undefined behaviour.
    if (internal < MIN_SCRIPT_DEPTH + SCRIPT_DEPTH_OFFSET || internal > MAX_SCRIPT_DEPTH + SCRIPT_DEPTH_OFFSET) return;
    duplicateClip(*t, name, static_cast<std::int32_t>(internal), script::Value());
}

void ScriptBridge::removeSprite(script::Object& clip) {
    if (TimelineInstance* t = timelineOf(clip)) removeClip(*t);
}

// From version 6 a clip takes button input if its clip actions or its script object handle a
// button event. A false `enabled` overrides both, but it is read only when the clip has a script
// object. Only plain function values count as handlers; accessors are not run to find out.
bool ScriptBridge::actsAsButton(TimelineInstance& clip) {
    if (movie_.version < 6) return false;
    bool handles = false;
    if (clip.placement) {
        for (const ClipEventHandler& handler : clip.placement->clipActions) {
            handles |= (handler.events & clip_event::ButtonEvents) != 0;
        }
    }
    script::Object* self = clip.scriptObject;
    if (!engine_ || !self) return handles;
    if (!enabled(self)) return false;
    if (handles) return true;
    for (std::string_view name : {"onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver",
                                  "onDragOut"}) {
        const script::Property* p = engine_->findProperty(self, engine_->intern(name));
        if (p && !p->isAccessor() && p->value.isObject() && p->value.asObject()->isFunction()) return true;
    }
    return false;
}

bool ScriptBridge::broadcastInput(script::Object* source, std::string_view event, std::span<const script::Value> args) {
    if (!engine_ || !source) return false;
    bool any = false;
    topLevel([&] { any = broadcastTopLevel(*engine_, source, event, movie_.version, args); });
    return any;
}

void ScriptBridge::afterInput() {
    if (root_) topLevel([&] { showBoundVariables(*this); });
}

// Gives the pointer in the parent's space in twips, 20 to a pixel, which are the units of the
// placement matrix. Returns false and leaves x and y alone for a level's root, or when the
// parent's matrix cannot be inverted, as with a scale of zero.
bool ScriptBridge::pointerInParent(const TimelineInstance& clip, double& x, double& y) const {
    Affine back;
    if (!clip.parent || !clipToStage(*clip.parent).invert(back)) return false;
    x = mouseX_ * 20;
    y = mouseY_ * 20;
    back.apply(x, y);
    return true;
}

void ScriptBridge::startDrag(script::Object& clip, bool lockCenter, const double* bounds) {
    TimelineInstance* t = timelineOf(clip);
    double x = 0, y = 0;
    // A level root has no parent to move in.
    if (!t || !t->placement || !pointerInParent(*t, x, y)) return;
    Drag drag;
    drag.clip = t;
    drag.serial = t->serial;
    // Unlocked, the clip keeps its offset to the pointer: with the clip at 1800 and the pointer at
    // 2000, dx is -200, so a pointer at 2400 puts the clip at 2200.
    if (!lockCenter) {
        drag.dx = t->placement->matrix.tx - x;
        drag.dy = t->placement->matrix.ty - y;
    }
    // The bounds are two corners in pixels, in either order. Sorting them matters because
    // std::clamp in dragToPointer needs the low end first. One value that is not finite leaves the
    // drag unbounded.
    if (bounds && std::all_of(bounds, bounds + 4, [](double v) { return std::isfinite(v); })) {
        drag.bounded = true;
        drag.left = std::min(bounds[0], bounds[2]) * 20;
        drag.right = std::max(bounds[0], bounds[2]) * 20;
        drag.top = std::min(bounds[1], bounds[3]) * 20;
        drag.bottom = std::max(bounds[1], bounds[3]) * 20;
    }
    drag_ = drag;
    // A locked clip snaps to the pointer at once.
    dragToPointer();
}

namespace {

// The innermost clip under t whose shapes cover the stage point, top-most first; the dragged clip
// and what is inside it do not count.
TimelineInstance* clipUnder(TimelineInstance& t, const TimelineInstance* dragged, double x, double y) {
    for (auto it = t.displayList.rbegin(); it != t.displayList.rend(); ++it) {
        DisplayObject& object = it->second;
        // An object with a clip depth is a mask and shows nothing itself. Skipping an invisible
        // clip also skips what is inside it.
        if (!object.sprite || object.sprite.get() == dragged || !object.visible || object.clipDepth > 0) continue;
        if (TimelineInstance* inner = clipUnder(*object.sprite, dragged, x, y)) return inner;
        if (clipCoversPoint(*object.sprite, x, y)) return object.sprite.get();
    }
    return nullptr;
}

}  // namespace

// During the drag the answer follows the pointer. Afterwards it is the path endDrag stored, tied
// to the serial so that only the clip that was dropped reports it; others get an empty string.
std::u16string ScriptBridge::dropTargetOf(TimelineInstance& clip) {
    if (drag_.clip == &clip && drag_.serial == clip.serial && root_) {
        TimelineInstance* under = clipUnder(*root_, &clip, mouseX_ * 20, mouseY_ * 20);
        script::Object* o = under ? objectFor(*under) : nullptr;
        return o ? slashPath(*o) : u"";
    }
    return dropped_.first == clip.serial ? dropped_.second : u"";
}

void ScriptBridge::endDrag() {
    if (drag_.clip && root_ && root_->stage.isLive(drag_.clip) && drag_.clip->serial == drag_.serial) {
        // Has to happen before drag_ is cleared, because dropTargetOf looks under the pointer only
        // while this clip is the dragged one.
        dropped_ = {drag_.serial, dropTargetOf(*drag_.clip)};
    }
    drag_ = Drag{};
}

// Returns true only if the clip moved. The drag ends here when its clip has gone or the pointer
// cannot be brought into the parent's space.
bool ScriptBridge::dragToPointer() {
    TimelineInstance* t = drag_.clip;
    if (!t) return false;
    double x = 0, y = 0;
    if (!root_ || !root_->stage.isLive(t) || t->serial != drag_.serial || !t->placement || !pointerInParent(*t, x, y)) {
        drag_ = Drag{};
        return false;
    }
    x = std::round(x + drag_.dx);
    y = std::round(y + drag_.dy);
    if (drag_.bounded) {
        x = std::clamp(x, drag_.left, drag_.right);
        y = std::clamp(y, drag_.top, drag_.bottom);
    }
    raster::Matrix& m = t->placement->matrix;
    // Compared as float, the type the matrix stores. A double above 2^24 may not survive the
    // conversion, and would then look like a move on every call.
    if (m.tx == static_cast<float>(x) && m.ty == static_cast<float>(y)) return false;
    m.tx = static_cast<float>(x);
    m.ty = static_cast<float>(y);
    // The timeline's moves no longer place it.
    t->placement->matrixLocked = true;
    return true;
}

// Lists named children from the highest depth to the lowest.
std::vector<std::u16string> ScriptBridge::childNames(script::Object& clip) {
    std::vector<std::u16string> names;
    TimelineInstance* t = timelineOf(clip);
    if (!t) return names;
    for (auto it = t->displayList.rbegin(); it != t->displayList.rend(); ++it) {
        // Buttons are values only from version 6.
        const bool listed = it->second.sprite || (it->second.button && movie_.version >= 6);
        if (listed && !it->second.name.empty()) names.push_back(script::fromUtf8(it->second.name));
    }
    return names;
}

}  // namespace player
