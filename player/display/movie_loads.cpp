// Movies loaded into clips and levels: the requests to the host, the listener calls of a
// MovieClipLoader, and the new movie put in place of a clip's content or a level in the step after
// it arrived (its frame-1 actions run in that step, onLoadInit after them). No load completes
// inside the call that starts it.
#include <algorithm>

#include "player/display/data_urls.h"
#include "player/display/listener_list.h"
#include "player/display/script_bridge.h"
#include "player/script/conversions.h"

namespace player {
namespace {

constexpr double LOADED_HTTP_STATUS = 200;  // what onLoadComplete reports for a file that arrived
// Loads waiting at once; past this a load fails without asking the host (a host may never answer).
constexpr std::size_t MAX_WAITING_LOADS = 1024;

}  // namespace

bool ScriptBridge::loadMovie(std::u16string_view url, TimelineInstance* clip, int level, script::Object* loader) {
    MovieLoad load;
    load.clip = clip;
    load.serial = clip ? clip->serial : 0;
    load.level = clip ? 0 : level;
    load.loader = loader;
    // A later load into the same place takes over from an earlier one that has not been put in place.
    std::erase_if(loads_, [&](const MovieLoad& l) {
        return l.clip == load.clip && l.serial == load.serial && (load.clip || l.level == load.level);
    });
    load.url = resolveDataUrl(services_.movieUrl, script::toUtf8(url));
    if (!url.empty() && loads_.size() < MAX_WAITING_LOADS && mayLoad(services_.movieUrl, load.url) &&
        services_.requestMovie) {
        load.id = services_.requestMovie(load.url);
    }
    load.failed = load.id == 0;
    const bool requested = !load.failed;
    loads_.push_back(std::move(load));
    return requested;
}

void ScriptBridge::unloadMovie(TimelineInstance* clip, int level) {
    if (clip && clip->parent && clip->placement) {
        DisplayObject& holder = *clip->placement;
        TimelineInstance& parent = *clip->parent;
        removing(holder);
        parent.replaceContent(holder, nullptr);
        return;
    }
    if (clip) level = clip->level;
    if (level == 0) {
        unloadEverything();
        return;
    }
    const auto found = levels_.find(level);
    if (found == levels_.end()) return;
    removingTimeline(*found->second.root);
    retire(std::move(found->second.movie));
    levels_.erase(found);  // after the movie was taken: its timeline goes first
}

void ScriptBridge::unloadEverything() {
    while (!levels_.empty()) unloadMovie(nullptr, levels_.rbegin()->first);
    if (!root_) return;
    // The main movie shows nothing more and plays no more; the stage keeps its background.
    std::vector<std::int32_t> depths;
    for (const auto& [depth, object] : root_->displayList) depths.push_back(depth);
    for (std::int32_t depth : depths) root_->discard(depth);
    root_->drawing.reset();
    root_->playing = false;
    mainUnloaded_ = true;
}

void ScriptBridge::movieProgress(std::uint16_t id, std::size_t loaded, std::size_t total) {
    for (MovieLoad& load : loads_) {
        if (load.id != id || load.failed || load.arrived) continue;
        load.loaded = loaded;
        load.total = std::max(total, loaded);
        load.progressDue = true;
    }
}

void ScriptBridge::movieArrived(std::uint16_t id, std::vector<std::uint8_t> bytes) {
    for (MovieLoad& load : loads_) {
        if (load.id != id || load.failed || load.arrived) continue;
        load.loaded = bytes.size();
        load.total = std::max(load.total, load.loaded);
        load.bytes = std::move(bytes);
        load.arrived = true;
        return;
    }
}

void ScriptBridge::movieFailed(std::uint16_t id) {
    for (MovieLoad& load : loads_) {
        if (load.id == id && !load.arrived) load.failed = load.brokeOff = true;
    }
}

bool ScriptBridge::loadProgress(TimelineInstance* clip, int level, std::size_t& loaded, std::size_t& total) const {
    for (auto it = loads_.rbegin(); it != loads_.rend(); ++it) {
        const bool same = clip ? it->clip == clip && it->serial == clip->serial : !it->clip && it->level == level;
        if (!same) continue;
        loaded = it->loaded;
        total = it->total;
        return true;
    }
    return false;
}

script::Value ScriptBridge::loadTargetOf(const MovieLoad& load) {
    if (!root_) return script::Value();
    if (load.clip) {
        const bool alive = root_->stage.isLive(load.clip) && load.clip->serial == load.serial;
        return alive ? script::Value::object(objectFor(*load.clip)) : script::Value();
    }
    script::Object* levelObject = level(load.level);
    return levelObject ? script::Value::object(levelObject) : script::Value::number(load.level);
}

void ScriptBridge::tellLoader(script::Object* loader, std::string_view event, std::span<const script::Value> args) {
    if (!loader || !engine_) return;
    topLevel([&] { broadcastTopLevel(*engine_, loader, event, movie_.version, args); });
}

void ScriptBridge::movieLoadEvents() {
    if (loads_.empty() || !engine_) return;
    // The calls are gathered first: a listener may start or drop loads.
    struct Call {
        script::Object* loader;
        std::string_view event;
        std::size_t firstArg, argCount;
    };
    std::vector<Call> calls;
    script::RootedValues kept(engine_->heap());
    auto add = [&](const MovieLoad& load, std::string_view event, std::initializer_list<script::Value> extra) {
        kept.values.push_back(script::Value::object(load.loader));
        const std::size_t first = kept.values.size();
        kept.values.push_back(loadTargetOf(load));
        kept.values.insert(kept.values.end(), extra);
        calls.push_back({load.loader, event, first, 1 + extra.size()});
    };
    try {
        for (MovieLoad& load : loads_) {
            if (!load.loader) continue;
            if (load.failed) {
                // A transfer that broke off was accepted by the host: its start is told first.
                if (load.brokeOff && !load.started) add(load, "onLoadStart", {});
                add(load, "onLoadError", {engine_->str(load.brokeOff ? "LoadNeverCompleted" : "URLNotFound")});
                continue;
            }
            if (!load.started) add(load, "onLoadStart", {});
            load.started = true;
            if (load.progressDue && !load.arrived) {
                add(load, "onLoadProgress", {script::Value::number(double(load.loaded)),
                                             script::Value::number(double(load.total))});
                load.progressDue = false;
            }
        }
    } catch (const script::ScriptAbort&) {
        // no memory for the calls: the budget's refusal is reported with the step
    }
    std::erase_if(loads_, [](const MovieLoad& l) { return l.failed; });
    for (const Call& call : calls) {
        tellLoader(call.loader, call.event, std::span(kept.values).subspan(call.firstArg, call.argCount));
    }
}

void ScriptBridge::installArrivedMovies() {
    // Only scripts load movies, so an engine is there whenever a load is.
    if (!root_ || !engine_) return;
    std::vector<MovieLoad> arrived;
    for (auto it = loads_.begin(); it != loads_.end();) {
        if (it->arrived) {
            arrived.push_back(std::move(*it));
            it = loads_.erase(it);
        } else {
            ++it;
        }
    }
    Stage& stage = root_->stage;
    for (MovieLoad& load : arrived) {
        if (load.clip && (!stage.isLive(load.clip) || load.clip->serial != load.serial)) continue;
        script::Rooted<script::Object*> loader(engine_->heap(), load.loader);  // no longer in loads_
        if (load.loader) {
            script::RootedValues args(engine_->heap());
            try {
                args.values = {loadTargetOf(load), script::Value::number(double(load.loaded)),
                               script::Value::number(double(load.total))};
            } catch (const script::ScriptAbort&) {
                continue;
            }
            tellLoader(load.loader, "onLoadProgress", args.values);
            args.values.resize(1);
            args.values.push_back(script::Value::number(LOADED_HTTP_STATUS));
            tellLoader(load.loader, "onLoadComplete", args.values);
            // The listener may have removed the clip.
            if (load.clip && (!stage.isLive(load.clip) || load.clip->serial != load.serial)) continue;
        }
        std::unique_ptr<LoadedMovie> movie = loadMovieFrom(load.bytes, load.url, stage.budget);
        load.bytes = {};
        TimelineInstance* installed = nullptr;
        if (movie) installed = load.clip ? installInClip(*load.clip, std::move(movie)) : installInLevel(load.level, std::move(movie));
        if (!load.loader) continue;
        if (!installed) {
            script::RootedValues args(engine_->heap());
            try {
                args.values = {loadTargetOf(load), engine_->str("URLNotFound")};
            } catch (const script::ScriptAbort&) {
                continue;
            }
            tellLoader(load.loader, "onLoadError", args.values);
            continue;
        }
        try {
            initsDue_.emplace_back(load.loader, script::Value::object(objectFor(*installed)));
        } catch (const script::ScriptAbort&) {
        }
    }
}

TimelineInstance* ScriptBridge::installInClip(TimelineInstance& clip, std::unique_ptr<LoadedMovie> movie) {
    if (!clip.parent || !clip.placement) {
        // A level's root as the target: the movie takes the level.
        return installInLevel(clip.level, std::move(movie));
    }
    DisplayObject& holder = *clip.placement;
    TimelineInstance& parent = *clip.parent;
    Stage& stage = parent.stage;
    // The clip's children, drawing, variables and handlers go; its placement stays.
    removing(holder);
    const std::uint64_t serial = stage.nextSerial;  // the serial the new content gets
    const std::size_t mark = beginDisplayChange();
    TimelineInstance* content = parent.replaceContent(holder, std::move(movie));
    endDisplayChange(mark);
    // Building frame 1 ran scripts, which may have changed anything.
    auto alive = [&] { return stage.isLive(content) && content->serial == serial; };
    if (!alive()) return nullptr;
    clipEvents(*content, clip_event::Load);
    return alive() ? content : nullptr;
}

TimelineInstance* ScriptBridge::installInLevel(int number, std::unique_ptr<LoadedMovie> movie) {
    if (number <= 0 || !root_) return nullptr;
    unloadMovie(nullptr, number);
    Level& level = levels_[number];
    level.movie = std::move(movie);
    level.root = std::make_unique<TimelineInstance>(root_->stage, level.movie->movie->timeline, nullptr, 0,
                                                    &level.movie->characters);
    TimelineInstance* root = level.root.get();
    const std::uint64_t serial = root->serial;
    root->level = number;
    root->movieUrl = &level.movie->url;
    const std::size_t mark = beginDisplayChange();
    root->gotoFrame(0);
    endDisplayChange(mark);
    return root_->stage.isLive(root) && root->serial == serial ? root : nullptr;
}

void ScriptBridge::retire(std::unique_ptr<LoadedMovie> movie) {
    if (movie) retired_.push_back(std::move(movie));
}

void ScriptBridge::freeRetired() {
    for (const auto& movie : retired_) {
        if (engine_) engine_->forgetCode(movie->movie->bytes);
    }
    retired_.clear();
}

void ScriptBridge::clearLevels() { levels_.clear(); }

std::vector<TimelineInstance*> ScriptBridge::roots() const {
    std::vector<TimelineInstance*> all;
    if (root_) all.push_back(root_);
    for (const auto& [number, level] : levels_) all.push_back(level.root.get());
    return all;
}

}  // namespace player
