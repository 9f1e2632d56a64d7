// The movie's scripts and its display: owns the script engine of one movie, gives every timeline
// that scripts reach a clip object, answers the engine's questions about clips (ClipHost), and
// runs frame actions, init actions, enterFrame handlers and timers in the order of a step.
// Used by one thread at a time, like its runtime.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "player/display/timeline.h"
#include "player/format/movie_index.h"
#include "player/memory_budget.h"
#include "player/script/engine.h"

namespace player {

using GetUrlHandler = std::function<void(const std::string& url, const std::string& target)>;

// What scripts reach of the player outside the display.
struct ScriptServices {
    std::function<void(std::u16string_view line)> trace;  // trace() lines; empty: dropped
    std::function<void(std::int16_t code)> reportError;   // a stopped script, as the host's error codes
    GetUrlHandler getUrl;
};

// Error codes reported for a stopped script.
inline constexpr std::int16_t SCRIPT_ERROR_LIMIT = 2;    // recursion or stack
inline constexpr std::int16_t SCRIPT_ERROR_TIMEOUT = 4;  // ran past the movie's script time

class ScriptBridge final : public script::ClipHost {
public:
    ScriptBridge(const Movie& movie, MemoryBudget& budget, ScriptServices services);
    ~ScriptBridge() override;
    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    void setRoot(TimelineInstance* root) { root_ = root; }
    // The engine, made when a script first needs it (a movie without scripts pays nothing for
    // it); null when the player's memory cannot hold it.
    script::Engine* engine();
    void setServices(ScriptServices services) { services_ = std::move(services); }
    // The clock scripts see, in ms; without a setting it is the time since the movie started.
    void setClock(double ms) { clockOverride_ = ms; }

    // The clip object of a timeline, made on first use.
    script::Object* objectFor(TimelineInstance& timeline);
    // A timeline leaves the display: its clip object stays valid but is dead.
    void timelineGone(TimelineInstance& timeline);

    // Frees every script object nothing reaches any more (otherwise done when enough was allocated).
    void collectGarbage() {
        if (engine_) engine_->collectGarbage();
    }

    // The phases of one step around the display pass.
    void beforeDisplay();
    void afterDisplay(Stage& stage);

    // Tags met while a frame is applied.
    void initAction(std::span<const std::uint8_t> body);
    void scriptLimits(std::span<const std::uint8_t> body);

    // ClipHost
    script::Object* parentOf(script::Object& clip) override;
    script::Object* childNamed(script::Object& clip, const script::String& name, bool caseless) override;
    script::Object* level(int number) override;
    script::Object* rootOf(script::Object& clip, int version) override;
    script::Value getProperty(script::Object& clip, int index) override;
    void setProperty(script::Object& clip, int index, const script::Value& value) override;
    void play(script::Object& clip) override;
    void stop(script::Object& clip) override;
    void gotoFrame(script::Object& clip, std::uint32_t frame) override;
    std::uint32_t currentFrame(script::Object& clip) override;
    std::uint32_t frameCount(script::Object& clip) override;
    std::int64_t frameOfLabel(script::Object& clip, std::u16string_view label) override;
    void callFrame(script::Object& clip, std::uint32_t frame) override;
    std::u16string dotPath(script::Object& clip) override;
    std::u16string slashPath(script::Object& clip) override;
    void getUrl(script::Object& target, std::u16string_view url, std::u16string_view window, int method,
                bool loadTarget, bool loadVariables) override;
    void cloneSprite(script::Object& source, std::u16string_view name, double depth) override;
    void removeSprite(script::Object& clip) override;
    void startDrag(script::Object& clip, bool lockCenter, const double* bounds) override;
    void endDrag() override;
    std::vector<std::u16string> childNames(script::Object& clip) override;

private:
    class BudgetAccount final : public script::MemoryAccount {
    public:
        explicit BudgetAccount(MemoryBudget& budget) : budget_(budget) {}
        bool reserve(std::size_t bytes) override { return budget_.reserve(bytes); }
        void release(std::size_t bytes) override { budget_.release(bytes); }

    private:
        MemoryBudget& budget_;
    };

    TimelineInstance* timelineOf(script::Object& clip) const;
    const DisplayObject* placementOf(const TimelineInstance& t) const;
    void report(const script::RunResult& result);
    void runBlock(std::span<const std::uint8_t> code, TimelineInstance& timeline);
    void runQueued(Stage& stage);
    void enterFrameHandlers();

    const Movie& movie_;
    BudgetAccount account_;
    std::unique_ptr<script::Engine> engine_;
    bool engineFailed_ = false;
    std::pair<int, double> limits_{256, 15};
    ScriptServices services_;
    TimelineInstance* root_ = nullptr;
    std::unordered_set<const std::uint8_t*> initActionsRun_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    double clockOverride_ = -1;
};

}  // namespace player
