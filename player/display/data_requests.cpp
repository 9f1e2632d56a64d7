/*
 * Sends scripts' loads to the host and runs the handlers of their answers at the start of a later
 * step. loadUrl turns a URL into a ticket, expect files the handler under it or queues a failure,
 * and applyAnswers matches what came back and passes each answer to apply. Handlers run through
 * runProtected, which wraps them in a script call so that an error ends there. Values moved out of
 * the traced lists must be rooted before any script runs, and script can remove a clip, so
 * liveness is checked again after each call into it.
 */
#include "player/display/data_requests.h"

#include "player/display/clip_actions.h"
#include "player/display/data_urls.h"
#include "player/display/form_variables.h"
#include "player/display/script_bridge.h"
#include "player/script/conversions.h"

namespace player {
namespace {

// N of "_levelN" (decimal digits only), or -1.
int levelNumber(std::u16string_view segment) {
    // At most nine digits are accepted, so the sum below stays within an int (999999999 at most).
    // "_level" with no digits gives -1.
    constexpr std::u16string_view PREFIX = u"_level";
    if (segment.size() <= PREFIX.size() || segment.size() > PREFIX.size() + 9 ||
        !script::asciiCaselessEquals(segment.substr(0, PREFIX.size()), PREFIX)) {
        return -1;
    }
    int n = 0;
    // "_level12" gives 1, then 1 * 10 + 2 = 12; "_level1a" gives -1, so it can still be looked up
    // as a clip's name.
    for (char16_t c : segment.substr(PREFIX.size())) {
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// A clip's script object can still be held here when its state no longer has a handle; such a clip
// counts as gone.
bool isLive(script::Object* clip) {
    auto* state = clip ? clip->stateAs<script::ClipState>() : nullptr;
    return state && state->handle;
}

// Loaded variables go onto the clip, then its onData runs. A failed load sets and runs nothing.
void applyClipVariables(DataRequests& requests, script::Object* clip, DataAnswer& answer) {
    if (!answer.ok || !isLive(clip)) return;
    script::Engine& e = requests.engine();
    const std::u16string text = decodeLoadedText(answer.bytes, requests.loadsUtf8());
    const script::Value self = script::Value::object(clip);
    for (const FormVariable& v : decodeFormVariables(text, requests.loadsUtf8())) {
        // Setting a member may run script that removes the clip, so each variable checks again.
        if (!isLive(clip)) return;
        e.setMember(self, e.intern(v.name), e.str(v.value));
    }
    if (TimelineInstance* t = isLive(clip) ? requests.bridge().timelineOf(*clip) : nullptr) {
        requests.bridge().runClipEvents(*t, clip_event::Data);
    }
    // The clip event just run may have removed the clip, hence one more check before onData.
    if (isLive(clip)) e.callMethod(self, e.intern("onData"), {});
}

}  // namespace

DataRequests* dataRequestsOf(script::Engine& engine) {
    auto* bridge = static_cast<ScriptBridge*>(engine.host());
    return bridge ? bridge->dataRequests() : nullptr;
}

DataRequests::DataRequests(script::Engine& engine, ScriptBridge& bridge) : engine_(engine), bridge_(bridge) {
    trampoline_ = engine_.newFunction(&DataRequests::trampoline);
    // Registered so that the collector calls traceRoots; the destructor must undo it, or the heap
    // would keep a pointer to a destroyed object.
    engine_.heap().addRootSource(this);
}

DataRequests::~DataRequests() { engine_.heap().removeRootSource(this); }

int DataRequests::version() const { return bridge_.movieVersion(); }

const std::string& DataRequests::movieUrl() const { return bridge_.services().movieUrl; }

HostDataPort* DataRequests::port() const { return bridge_.services().hostData; }

bool DataRequests::loadsUtf8() {
    if (version() < 6) return false;
    // Read without getters: this may run outside any script.
    script::Property* system = engine_.global()->findOwn(engine_.intern("System"), version());
    // An accessor counts as not set, and without a System object the text is taken as UTF-8.
    script::Object* systemObject = system && !system->isAccessor() ? system->value.objectOrNull() : nullptr;
    if (!systemObject) return true;
    script::Property* flag = systemObject->findOwn(engine_.intern("useCodepage"), version());
    if (!flag || flag->isAccessor()) return true;
    const script::Value v = flag->value;
    // Just a boolean or a number can turn the codepage on; a string such as "true" leaves the text
    // UTF-8.
    const bool codepage = v.isBoolean() ? v.asBoolean() : v.isNumber() ? v.asNumber() != 0 : false;
    return !codepage;
}

void DataRequests::traceRoots(script::Tracer& t) {
    t.mark(trampoline_);
    t.mark(classes.xmlNode);
    t.mark(classes.xml);
    t.mark(classes.sharedObject);
    for (const auto& [key, so] : sharedObjects) t.mark(so);
    for (const auto& [name, fn] : sharedObjectListeners) t.mark(fn);
    // The objects in these queues may have no other reference while their request is out.
    for (const auto& [ticket, p] : pending_) t.mark(p.target);
    for (const auto& [p, answer] : localFailures_) t.mark(p.target);
    for (const auto* list : {&deferred_, &followUps_}) {
        for (const Deferred& d : *list) {
            t.mark(d.function);
            t.mark(d.self);
            t.markAll(d.args);
        }
    }
}

// ---- requests ----

void DataRequests::loadUrl(std::u16string_view url, script::Object* target, AnswerHandler handler) {
    const std::string resolved = resolveDataUrl(movieUrl(), script::toUtf8(url));
    std::optional<DataTicket> ticket;
    // Without a port, or when mayLoad refuses, the ticket stays empty and expect queues a failure,
    // so the handler still runs, but not inside the script's own call.
    if (port() && mayLoad(movieUrl(), resolved)) ticket = port()->loadUrl(resolved);
    if (auto* state = target ? target->stateAs<LoadedState>() : nullptr) {
        state->started = true;
        // A newer load overwrites the ticket of an older one, which is how apply tells a late
        // answer from the current one.
        state->pending = ticket;
        state->loaded = state->total = 0;
    }
    expect(ticket, DataAnswer::Kind::Url, target, handler);
}

void DataRequests::expect(std::optional<DataTicket> ticket, DataAnswer::Kind kind, script::Object* target,
                          AnswerHandler handler) {
    if (ticket) {
        pending_[*ticket] = Pending{target, handler};
        return;
    }
    DataAnswer failed;
    failed.kind = kind;
    localFailures_.emplace_back(Pending{target, handler}, std::move(failed));
}

LoadProgress DataRequests::progress(DataTicket ticket) const { return port() ? port()->progress(ticket) : LoadProgress{}; }

void DataRequests::defer(const script::Value& function, const script::Value& self, std::vector<script::Value> args) {
    deferred_.push_back(Deferred{function, self, std::move(args)});
}

void DataRequests::callSoon(const script::Value& function, const script::Value& self,
                            std::vector<script::Value> args) {
    // Emptied by apply once the handler has returned, before the next answer is handled.
    followUps_.push_back(Deferred{function, self, std::move(args)});
}

// ---- the step phase ----

void DataRequests::runCalls(std::vector<Deferred> calls) {
    // Taken out of the traced lists: kept alive here until each has run.
    script::RootedValues keep(engine_.heap());
    // All the calls are rooted before the first one runs, since a collection during it could free
    // the arguments of those that follow.
    for (const Deferred& d : calls) {
        keep.values.insert(keep.values.end(), d.args.begin(), d.args.end());
        keep.values.push_back(d.function);
        keep.values.push_back(d.self);
    }
    for (const Deferred& d : calls) bridge_.reportResult(engine_.runCall(d.function, d.self, d.args, version()));
}

// The native function behind trampoline_: it takes no arguments and finds the body to run through
// running_.
script::Value DataRequests::trampoline(script::Engine& e, script::CallArgs&) {
    DataRequests* self = dataRequestsOf(e);
    if (self && self->running_) (*self->running_)();
    return script::Value();
}

void DataRequests::runProtected(const std::function<void()>& body) {
    // Saved and put back so that a nested runProtected leaves the outer body in place. The body is
    // held by pointer, which is enough because runCall returns before it goes out of scope.
    const std::function<void()>* outer = running_;
    running_ = &body;
    const script::RunResult result =
        engine_.runCall(script::Value::object(trampoline_), script::Value(), {}, version());
    running_ = outer;
    bridge_.reportResult(result);
}

void DataRequests::apply(Pending pending, DataAnswer& answer) {
    script::Rooted<script::Object*> target(engine_.heap(), pending.target);
    // With tickets 1 and then 2 asked for the same object, pending holds 2: answer 1 still runs
    // its handler but leaves the progress fields alone. The fields are set before the handler, so
    // script it calls sees the load as ended.
    if (auto* state = target.get() ? target->stateAs<LoadedState>() : nullptr;
        state && answer.kind == DataAnswer::Kind::Url && state->pending == answer.ticket) {
        state->pending.reset();
        state->loaded = answer.bytes.size();
        state->total = answer.announced;
    }
    runProtected([&] { pending.handler(*this, target.get(), answer); });
    while (!followUps_.empty()) runCalls(std::exchange(followUps_, {}));
}

void DataRequests::applyAnswers() {
    // Calls deferred during the previous step, then the answers in arrival order: failures found
    // when a request was made came before anything the host delivered after it.
    runCalls(std::exchange(deferred_, {}));
    // Taken after the deferred calls, so a request that fails inside one of them is answered in
    // this step; one that fails inside a handler waits for the next.
    std::vector<std::pair<Pending, DataAnswer>> failures = std::exchange(localFailures_, {});
    std::vector<DataAnswer> answers = port() ? port()->takeAnswers() : std::vector<DataAnswer>{};
    // The taken entries are no longer traced here: keep their targets alive until they ran.
    script::RootedValues keep(engine_.heap());
    for (auto& [p, a] : failures) keep.values.push_back(script::Value::object(p.target));
    std::vector<std::pair<Pending, DataAnswer*>> ready;
    // ready points into failures and answers, so neither vector may grow or move from here on.
    for (auto& [p, a] : failures) ready.emplace_back(p, &a);
    for (DataAnswer& a : answers) {
        const auto found = pending_.find(a.ticket);
        // An answer whose ticket is not waiting is skipped; as a match is erased, a second answer
        // with the same ticket is skipped too.
        if (found == pending_.end()) continue;
        keep.values.push_back(script::Value::object(found->second.target));
        ready.emplace_back(found->second, &a);
        pending_.erase(found);
    }
    // Matching is finished before the first handler runs, so handlers may add requests to pending_
    // freely.
    for (auto& [p, a] : ready) apply(p, *a);
}

// ---- GetURL2 loads and targets ----

script::Object* DataRequests::targetClip(script::Object& caller, std::u16string_view path) {
    script::ClipHost& host = bridge_;
    const bool caseless = version() < 7;
    script::Object* at = &caller;
    if (path.empty()) return at;
    // One slash anywhere makes it a slash path, in which dots belong to the names: "a/b.c" means
    // the child "b.c" of "a".
    const bool slashes = path.find(u'/') != std::u16string_view::npos;
    const char16_t separator = slashes ? u'/' : u'.';
    if (path.front() == u'/') {
        at = host.rootOf(caller, version());
        path.remove_prefix(1);
    }
    // _root and _levelN have their meaning in the first segment alone; further on they are looked
    // up as child names.
    bool first = true;
    while (at) {
        const std::size_t end = path.find(separator);
        const std::u16string_view segment = path.substr(0, end);
        // Empty segments are skipped, so "a//b" equals "a/b" and "/" alone is the root.
        if (!segment.empty()) {
            if (segment == u".." || script::asciiCaselessEquals(segment, u"_parent")) {
                at = host.parentOf(*at);
            } else if (first && script::asciiCaselessEquals(segment, u"_root")) {
                at = host.rootOf(*at, version());
            } else if (script::asciiCaselessEquals(segment, u"this")) {
                // stays
            } else if (const int level = first ? levelNumber(segment) : -1; level >= 0) {
                at = host.level(level);
            } else {
                at = host.childNamed(*at, *engine_.intern(segment), caseless);
            }
        }
        first = false;
        if (end == std::u16string_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return at;
}

void DataRequests::loadVariables(script::Object& clip, std::u16string_view url) {
    // The variables arrive no sooner than the next applyAnswers; the clip is unchanged when this
    // returns.
    loadUrl(url, &clip, &applyClipVariables);
}

bool DataRequests::getUrl(script::Object& caller, std::u16string_view url, std::u16string_view window, int,
                          bool loadTarget, bool loadVariables) {
    // Left to the caller, whatever the window or flags say.
    if (url.size() >= 10 && script::asciiCaselessEquals(url.substr(0, 10), u"FSCommand:")) return false;
    const int level = levelNumber(window);
    if (loadVariables) {
        script::Object* target = level >= 0 ? bridge_.level(level) : targetClip(caller, window);
        // A path that names nothing does nothing. Variables are not sent: local files only.
        if (target) this->loadVariables(*target, url);
        return true;
    }
    if (level < 0 && !loadTarget) return false;  // a browser window
    // An empty URL for level 0 goes on to the unload below.
    if (level == 0 && !url.empty()) {
        // The whole movie is replaced: the player's glue loads it.
        const std::string resolved = resolveDataUrl(movieUrl(), script::toUtf8(url));
        // True is returned even if the load is refused: the request was a load and is dealt with.
        if (mayLoad(movieUrl(), resolved) && bridge_.services().getUrl) bridge_.services().getUrl(resolved, "_level0");
        return true;
    }
    // The target is either a clip with level -1, or a null clip with the level's number.
    TimelineInstance* clip = nullptr;
    if (level < 0) {
        script::Object* target = targetClip(caller, window);
        clip = target ? bridge_.timelineOf(*target) : nullptr;
        if (!clip) return true;  // a path that names nothing does nothing
    }
    if (url.empty()) {
        bridge_.unloadMovie(clip, level);
    } else {
        bridge_.loadMovie(url, clip, level, nullptr);
    }
    return true;
}

}  // namespace player
