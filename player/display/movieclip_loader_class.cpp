// MovieClipLoader (v7): loads a movie into a clip or a level and tells its listeners the steps
// (onLoadStart, onLoadProgress, onLoadComplete, onLoadInit, onLoadError); and the clip methods
// loadMovie and unloadMovie. The loading itself is the bridge's (movie_loads.cpp).
#include <cmath>

#include "player/display/data_requests.h"
#include "player/display/display_classes.h"
#include "player/display/listener_list.h"
#include "player/display/script_bridge.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Object;
using script::Value;
namespace attr = script::attr;

ScriptBridge& bridgeOf(Engine& e) { return *static_cast<ScriptBridge*>(e.host()); }

// Where a load goes: a clip, or a level (clip null). False when the target names nothing.
struct LoadTarget {
    TimelineInstance* clip = nullptr;
    int level = 0;
};

bool levelTarget(double number, LoadTarget& out) {
    if (!std::isfinite(number) || number < 0 || number > 0x7FFFFFFF) return false;
    out.level = static_cast<int>(number);
    return true;
}

// A clip, a path ("_levelN", a slash or dot path from the main movie) or a level number.
bool targetOf(Engine& e, const Value& target, LoadTarget& out) {
    ScriptBridge& bridge = bridgeOf(e);
    Object* clip = target.objectOrNull();
    if (!clip && target.isNumber()) return levelTarget(target.asNumber(), out);
    if (!clip && target.isString()) {
        DataRequests* requests = bridge.dataRequests();
        Object* root = bridge.level(0);
        if (!requests || !root) return false;
        clip = requests->targetClip(*root, target.asString()->text());
    }
    if (!clip || !clip->isClip()) return false;
    out.clip = bridge.timelineOf(*clip);
    if (!out.clip) return false;
    // A level's root stands for its level.
    if (!out.clip->parent) {
        out.level = out.clip->level;
        out.clip = nullptr;
    }
    return true;
}

bool load(Engine& e, std::u16string_view url, const LoadTarget& target, Object* loader) {
    ScriptBridge& bridge = bridgeOf(e);
    if (!target.clip && target.level == 0) {
        // A new main movie replaces everything, this loader included: the player's glue loads it.
        Object* root = bridge.level(0);
        if (!root || url.empty()) return false;
        bridge.getUrl(*root, url, u"_level0", 0, true, false);
        return true;
    }
    return bridge.loadMovie(url, target.clip, target.level, loader);
}

Value loaderConstruct(Engine&, CallArgs&) { return Value(); }

// loadClip(url, target): true when requested.
Value loaderLoadClip(Engine& e, CallArgs& c) {
    Object* self = c.self.objectOrNull();
    LoadTarget target;
    if (!self || !e.host() || !targetOf(e, c.arg(1), target)) return Value::boolean(false);
    script::Rooted<Value> url(e.heap(), Value::string(e.toString(c.arg(0))));
    if (url.get().asString()->text().empty()) return Value::boolean(false);
    return Value::boolean(load(e, url.get().asString()->text(), target, self));
}

Value loaderUnloadClip(Engine& e, CallArgs& c) {
    LoadTarget target;
    if (!e.host() || !targetOf(e, c.arg(0), target)) return Value::boolean(false);
    bridgeOf(e).unloadMovie(target.clip, target.level);
    return Value::boolean(true);
}

// getProgress(target): {bytesLoaded, bytesTotal} of the latest load into it, else of what it shows.
Value loaderGetProgress(Engine& e, CallArgs& c) {
    LoadTarget target;
    if (!e.host() || !targetOf(e, c.arg(0), target)) return Value();
    std::size_t loaded = 0, total = 0;
    if (!bridgeOf(e).loadProgress(target.clip, target.level, loaded, total) && target.clip) {
        loaded = total = target.clip->characters.movie().bytes.size();
    }
    script::Rooted<Object*> result(e.heap(), e.newObject());
    e.setMember(Value::object(result.get()), "bytesLoaded", Value::number(double(loaded)));
    e.setMember(Value::object(result.get()), "bytesTotal", Value::number(double(total)));
    return Value::object(result.get());
}

// mc.loadMovie(url [, method]): the variables are not sent (the host serves local files only).
Value clipLoadMovie(Engine& e, CallArgs& c) {
    Object* clip = c.self.objectOrNull();
    if (!clip || !clip->isClip() || !e.host()) return Value();
    LoadTarget target;
    if (!targetOf(e, c.self, target)) return Value();
    script::Rooted<Value> url(e.heap(), Value::string(e.toString(c.arg(0))));
    if (!url.get().asString()->text().empty()) load(e, url.get().asString()->text(), target, nullptr);
    return Value();
}

Value clipUnloadMovie(Engine& e, CallArgs& c) {
    LoadTarget target;
    if (e.host() && targetOf(e, c.self, target)) bridgeOf(e).unloadMovie(target.clip, target.level);
    return Value();
}

}  // namespace

void openMovieClipLoader(Engine& e, ScriptBridge&) {
    Object* proto = e.newObject();
    e.defineMethod(proto, "addListener", addListenerMethod);
    e.defineMethod(proto, "removeListener", removeListenerMethod);
    e.defineMethod(proto, "loadClip", loaderLoadClip);
    e.defineMethod(proto, "unloadClip", loaderUnloadClip);
    e.defineMethod(proto, "getProgress", loaderGetProgress);
    e.defineClass("MovieClipLoader", loaderConstruct, proto, attr::Hidden | attr::OnlyV7);
    if (Object* clips = e.protos().movieClip) {
        e.defineMethod(clips, "loadMovie", clipLoadMovie);
        e.defineMethod(clips, "unloadMovie", clipUnloadMovie);
    }
}

}  // namespace player
