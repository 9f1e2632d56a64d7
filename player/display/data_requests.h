// The requests one movie's scripts have out with the host (URLs for variables, LoadVars and XML;
// stored shared objects), and the step phase that applies the answers. Each request names the
// object it is for and the handler that applies its answer; the objects are kept alive (traced)
// until then. At the start of a step every answer that arrived runs its handler, in arrival order,
// each as a top-level call of its own: a handler that throws or runs away stops alone. An answer
// for a clip that left the display is dropped by its handler.
//
// Made with the host-data classes when a movie's engine is made; owned by the ScriptBridge. One
// thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "player/display/host_data_port.h"
#include "player/script/engine.h"

namespace player {

class ScriptBridge;

// What a LoadVars object or an XML document knows of its latest load.
class LoadedState : public script::ObjectState {
public:
    bool started = false;                // a load was asked for
    std::optional<DataTicket> pending;   // while it is under way
    std::uint64_t loaded = 0, total = 0;  // once it ended
};

class DataRequests final : public script::RootSource {
public:
    // Applies an answer; target is the object the request was made for (rooted while it runs).
    using AnswerHandler = void (*)(DataRequests& requests, script::Object* target, DataAnswer& answer);

    DataRequests(script::Engine& engine, ScriptBridge& bridge);
    ~DataRequests() override;
    DataRequests(const DataRequests&) = delete;
    DataRequests& operator=(const DataRequests&) = delete;

    script::Engine& engine() { return engine_; }
    ScriptBridge& bridge() { return bridge_; }
    int version() const;
    const std::string& movieUrl() const;
    HostDataPort* port() const;
    // Whether loaded text is UTF-8 now (version 6 and later, unless System.useCodepage is set).
    bool loadsUtf8();

    // Asks for `url` (relative to the movie) for `target`. A URL that cannot be asked (outside the
    // movie's folder, not even a request possible) fails at the next step like a missing file.
    // The target's LoadedState, when it has one, follows the load (started, pending).
    void loadUrl(std::u16string_view url, script::Object* target, AnswerHandler handler);
    // Waits for the port's answer to `ticket` (nullopt: a failure answer at the next step).
    void expect(std::optional<DataTicket> ticket, DataAnswer::Kind kind, script::Object* target, AnswerHandler handler);
    LoadProgress progress(DataTicket ticket) const;
    // Calls self[method](args) (or function(args) when method is null) at the start of the next step,
    // before the host's answers.
    void defer(const script::Value& function, const script::Value& self, std::vector<script::Value> args);
    // From a handler: calls function(args) with `self` right after the handler, as a top-level call
    // of its own (a listener that throws does not keep the next one from running).
    void callSoon(const script::Value& function, const script::Value& self, std::vector<script::Value> args);

    // The first phase of a step.
    void applyAnswers();

    // GetURL2 with a load (variables, or a movie into a level or clip); false when it is none.
    bool getUrl(script::Object& caller, std::u16string_view url, std::u16string_view window, int method,
                bool loadTarget, bool loadVariables);
    // Starts loading variables from `url` onto `clip` (loadVariables, loadVariablesNum, mc.loadVariables).
    void loadVariables(script::Object& clip, std::u16string_view url);
    // The clip a GetURL2 target names, as seen from `caller`: "_levelN", a slash or dot path, or null.
    script::Object* targetClip(script::Object& caller, std::u16string_view path);

    // The classes' shared state, traced here.
    struct Classes {
        script::Object* xmlNode = nullptr;      // XMLNode.prototype
        script::Object* xml = nullptr;          // XML.prototype
        script::Object* sharedObject = nullptr; // SharedObject.prototype
    } classes;
    // Shared objects by (location, name), for the life of the movie.
    std::map<std::pair<std::string, std::string>, script::Object*> sharedObjects;
    // SharedObject.addListener registrations: (name, function), in the order they were made.
    std::vector<std::pair<std::u16string, script::Value>> sharedObjectListeners;

    void traceRoots(script::Tracer& t) override;

private:
    struct Pending {
        script::Object* target = nullptr;
        AnswerHandler handler = nullptr;
    };
    struct Deferred {
        script::Value function, self;
        std::vector<script::Value> args;
    };

    // Runs body as a top-level call (its throws and aborts end there and are reported).
    void runProtected(const std::function<void()>& body);
    void runCalls(std::vector<Deferred> calls);
    static script::Value trampoline(script::Engine& e, script::CallArgs& c);
    void apply(Pending pending, DataAnswer& answer);

    script::Engine& engine_;
    ScriptBridge& bridge_;
    script::Object* trampoline_ = nullptr;
    const std::function<void()>* running_ = nullptr;
    std::map<DataTicket, Pending> pending_;
    std::vector<std::pair<Pending, DataAnswer>> localFailures_;  // answered at the next step
    std::vector<Deferred> deferred_;
    std::vector<Deferred> followUps_;
};

// The DataRequests of the engine's bridge, or null (an engine without the host-data classes).
DataRequests* dataRequestsOf(script::Engine& engine);

}  // namespace player
