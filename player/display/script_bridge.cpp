#include "player/display/script_bridge.h"

#include <cmath>

#include "player/display/display_classes.h"
#include "player/format/bit_reader.h"
#include "player/script/conversions.h"

namespace player {
namespace {

// Frame action lists run in one step at most; gotos that keep queueing each other end here.
constexpr int MAX_QUEUED_BLOCKS = 4096;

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

}  // namespace

ScriptBridge::ScriptBridge(const Movie& movie, MemoryBudget& budget, ScriptServices services)
    : movie_(movie), account_(budget), services_(std::move(services)) {}

script::Engine* ScriptBridge::engine() {
    if (engine_ || engineFailed_) return engine_.get();
    try {
        engine_ = std::make_unique<script::Engine>(&account_, this);
        installDisplayClasses(*engine_, *this);
    } catch (const script::ScriptAbort&) {
        engine_.reset();
        engineFailed_ = true;
        return nullptr;
    }
    engine_->setLimits(limits_.first, limits_.second);
    engine_->setTraceHandler([this](std::u16string_view line) {
        if (services_.trace) services_.trace(line);
    });
    return engine_.get();
}

ScriptBridge::~ScriptBridge() = default;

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

void ScriptBridge::timelineGone(TimelineInstance& timeline) {
    script::Object* o = timeline.scriptObject;
    if (!o) return;
    if (auto* state = o->stateAs<script::ClipState>()) state->handle = nullptr;
    if (engine_) engine_->removeRoot(o);
    timeline.scriptObject = nullptr;
}

TimelineInstance* ScriptBridge::timelineOf(script::Object& clip) const {
    auto* state = clip.stateAs<script::ClipState>();
    return state ? static_cast<TimelineInstance*>(state->handle) : nullptr;
}

const DisplayObject* ScriptBridge::placementOf(const TimelineInstance& t) const {
    if (!t.parent) return nullptr;
    for (const auto& [depth, object] : t.parent->displayList) {
        if (object.sprite.get() == &t) return &object;
    }
    return nullptr;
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

void ScriptBridge::runBlock(std::span<const std::uint8_t> code, TimelineInstance& timeline) {
    script::Engine* e = engine();
    if (!e) return;
    script::Object* self = nullptr;
    try {
        self = objectFor(timeline);
    } catch (const script::ScriptAbort&) {
        return;  // no memory for the clip object: the budget's refusal is reported
    }
    script::BlockContext context;
    context.version = movie_.version;
    context.timeline = self;
    report(e->runBlock(code, context));
}

void ScriptBridge::initAction(std::span<const std::uint8_t> body) {
    if (body.size() < 2 || !root_) return;
    // Once per movie, however often its frame is entered.
    if (!initActionsRun_.insert(body.data()).second) return;
    runBlock(body.subspan(2), *root_);
}

void ScriptBridge::scriptLimits(std::span<const std::uint8_t> body) {
    ByteReader in(body);
    const std::uint16_t recursion = in.u16();
    const std::uint16_t seconds = in.u16();
    if (!in.ok()) return;
    limits_ = {recursion, seconds};
    if (engine_) engine_->setLimits(recursion, seconds);
}

void ScriptBridge::beforeDisplay() {
    if (!engine_) return;
    const double now = clockOverride_ >= 0
                           ? clockOverride_
                           : std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
    engine_->setClock(now);
    engine_->runTimers(movie_.version);
}

void ScriptBridge::enterFrameHandlers() {
    if (!root_ || !engine_) return;
    // Every clip with an object, in display order (each timeline before its children); handlers
    // may change the display list, so the list is taken first.
    std::vector<TimelineInstance*> clips;
    std::vector<TimelineInstance*> pending{root_};
    while (!pending.empty()) {
        TimelineInstance* t = pending.back();
        pending.pop_back();
        if (t->scriptObject) clips.push_back(t);
        for (auto it = t->displayList.rbegin(); it != t->displayList.rend(); ++it) {
            if (it->second.sprite) pending.push_back(it->second.sprite.get());
        }
    }
    script::String* name = engine_->intern(std::string_view("onEnterFrame"));
    for (TimelineInstance* t : clips) {
        if (!t->stage.isLive(t) || !t->scriptObject) continue;
        const script::Value self = script::Value::object(t->scriptObject);
        report(engine_->runCall(script::Value(), self, {}, movie_.version, name));
    }
}

void ScriptBridge::runQueued(Stage& stage) {
    std::size_t next = 0;
    for (int run = 0; run < MAX_QUEUED_BLOCKS && next < stage.queue.size(); ++run, ++next) {
        const QueuedActions entry = stage.queue[next];
        if (stage.isLive(entry.timeline)) runBlock(entry.actions, *entry.timeline);
    }
    stage.queue.clear();
}

void ScriptBridge::afterDisplay(Stage& stage) {
    enterFrameHandlers();
    runQueued(stage);
    if (engine_) engine_->collectIfWanted();
}

// ---- ClipHost ----

script::Object* ScriptBridge::parentOf(script::Object& clip) {
    TimelineInstance* t = timelineOf(clip);
    return t && t->parent ? objectFor(*t->parent) : nullptr;
}

script::Object* ScriptBridge::childNamed(script::Object& clip, const script::String& name, bool caseless) {
    TimelineInstance* t = timelineOf(clip);
    if (!t) return nullptr;
    const std::string wanted = script::toUtf8(name.text());
    for (auto& [depth, object] : t->displayList) {
        if (!object.sprite) continue;
        if (caseless ? sameAsciiCaseless(object.name, wanted) : object.name == wanted) return objectFor(*object.sprite);
    }
    return nullptr;
}

script::Object* ScriptBridge::level(int number) { return number == 0 && root_ ? objectFor(*root_) : nullptr; }

script::Object* ScriptBridge::rootOf(script::Object&, int) { return root_ ? objectFor(*root_) : nullptr; }

script::Value ScriptBridge::getProperty(script::Object& clip, int index) {
    using script::Value;
    TimelineInstance* t = timelineOf(clip);
    if (!t) return Value();
    const DisplayObject* placed = placementOf(*t);
    const raster::Matrix m = placed ? placed->matrix : raster::Matrix{};
    switch (index) {
    case 0:
        return Value::number(std::trunc(m.tx) / 20.0);
    case 1:
        return Value::number(std::trunc(m.ty) / 20.0);
    case 2:
        return Value::number(100.0 * std::sqrt(double{m.a} * m.a + double{m.b} * m.b));
    case 3: {
        const double scale = 100.0 * std::sqrt(double{m.c} * m.c + double{m.d} * m.d);
        return Value::number(double{m.a} * m.d - double{m.b} * m.c < 0 ? -scale : scale);
    }
    case 4:
        return Value::number(t->frame + 1);
    case 5:
        return Value::number(t->parent ? t->frameCount() : movie_.declaredFrameCount);
    case 6:
        return Value::number(placed ? placed->colorTransform.multA * 100.0 / 256.0 : 100.0);
    case 7:
        return movie_.version < 5 ? Value::number(1) : Value::boolean(true);
    case 10:
        return Value::number(std::atan2(double{m.b}, double{m.a}) * 180.0 / M_PI);
    case 11:
        return engine_->str(slashPath(clip));
    case 12:
        return Value::number(t->frameCount());
    case 13:
        return placed ? engine_->str(script::fromUtf8(placed->name)) : engine_->str("");
    case 14:
        return engine_->str("");
    case 16:
        return Value::number(1);
    case 17:
        return Value::boolean(true);
    case 18:
        return Value::number(5);
    case 19:
        return engine_->str("HIGH");
    case 20:
    case 21:
        return Value::number(0);
    default:
        return Value();
    }
}

void ScriptBridge::setProperty(script::Object&, int, const script::Value&) {}

void ScriptBridge::play(script::Object& clip) {
    if (TimelineInstance* t = timelineOf(clip)) t->playing = true;
}

void ScriptBridge::stop(script::Object& clip) {
    if (TimelineInstance* t = timelineOf(clip)) t->playing = false;
}

void ScriptBridge::gotoFrame(script::Object& clip, std::uint32_t frame) {
    if (TimelineInstance* t = timelineOf(clip)) t->gotoFrame(frame);
}

std::uint32_t ScriptBridge::currentFrame(script::Object& clip) {
    TimelineInstance* t = timelineOf(clip);
    return t ? t->frame : 0;
}

std::uint32_t ScriptBridge::frameCount(script::Object& clip) {
    TimelineInstance* t = timelineOf(clip);
    return t ? t->frameCount() : 0;
}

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
    for (const TagView& view : tags) {
        if (view.code == tag::DoAction && t->stage.isLive(t)) runBlock(view.body, *t);
    }
}

std::u16string ScriptBridge::dotPath(script::Object& clip) {
    TimelineInstance* t = timelineOf(clip);
    if (!t) return u"";
    std::u16string path;
    for (; t && t->parent; t = t->parent) {
        const DisplayObject* placed = placementOf(*t);
        path = u"." + script::fromUtf8(placed ? placed->name : std::string()) + path;
    }
    return u"_level0" + path;
}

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

void ScriptBridge::getUrl(script::Object&, std::u16string_view url, std::u16string_view window, int, bool,
                          bool loadVariables) {
    // Loaded variables and movies loaded into clips come with the host's data services.
    if (loadVariables || !services_.getUrl) return;
    services_.getUrl(script::toUtf8(url), script::toUtf8(window));
}

// Clips made and moved by scripts come with the display's script support.
void ScriptBridge::cloneSprite(script::Object&, std::u16string_view, double) {}
void ScriptBridge::removeSprite(script::Object&) {}
void ScriptBridge::startDrag(script::Object&, bool, const double*) {}
void ScriptBridge::endDrag() {}

std::vector<std::u16string> ScriptBridge::childNames(script::Object& clip) {
    std::vector<std::u16string> names;
    TimelineInstance* t = timelineOf(clip);
    if (!t) return names;
    for (auto it = t->displayList.rbegin(); it != t->displayList.rend(); ++it) {
        if (it->second.sprite && !it->second.name.empty()) names.push_back(script::fromUtf8(it->second.name));
    }
    return names;
}

}  // namespace player
