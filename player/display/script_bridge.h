// The movie's scripts and its display: owns the script engine of one movie, gives every timeline
// that scripts reach a clip object, answers the engine's questions about clips (ClipHost), and
// runs frame actions, init actions, enterFrame handlers and timers in the order of a step.
// Used by one thread at a time, like its runtime.
#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "player/display/library_exports.h"
#include "player/display/text_field_layout.h"
#include "player/display/timeline.h"
#include "player/format/movie_index.h"
#include "player/memory_budget.h"
#include "player/script/engine.h"

namespace player {

using GetUrlHandler = std::function<void(const std::string& url, const std::string& target)>;

class DataRequests;
class HostDataPort;

// What scripts reach of the player outside the display.
struct ScriptServices {
    std::function<void(std::u16string_view line)> trace;  // trace() lines; empty: dropped
    std::function<void(std::int16_t code)> reportError;   // a stopped script, as the host's error codes
    GetUrlHandler getUrl;
    HostDataPort* hostData = nullptr;  // URLs and shared objects; null: every load fails
    std::string movieUrl;              // where the movie came from; relative URLs resolve against it
    // The host's device fonts, which text fields measure their text with; empty: not measured.
    TextMeasure text;
    // The frame buffer's size in pixels (Stage, System.capabilities); empty: not known yet.
    std::function<std::pair<int, int>()> frameSize;
    // A line for the player's event log (fscommand calls); empty: dropped.
    std::function<void(const std::string& line)> log;
    // Asks the host for a movie (a resolved URL) for a clip or a level above 0; answers the
    // request's id, 0 when the host refused it. Empty: every such load fails.
    std::function<std::uint16_t(const std::string& url)> requestMovie;
};

// A level above 0: a movie loaded by loadMovieNum, drawn over the main movie.
struct Level {
    std::unique_ptr<LoadedMovie> movie;
    std::unique_ptr<TimelineInstance> root;
};

// Error codes reported for a stopped script.
inline constexpr std::int16_t SCRIPT_ERROR_LIMIT = 2;    // recursion or stack
inline constexpr std::int16_t SCRIPT_ERROR_TIMEOUT = 4;  // ran past the movie's script time

// What the scripts see of the host's input: the keys held, the last key, the event sources and the
// focused text field.
struct InputState {
    std::bitset<256> keysDown;  // by Key code
    int lastCode = 0;           // Key.getCode()
    int lastAscii = 0;          // Key.getAscii()
    script::Object* key = nullptr;
    script::Object* mouse = nullptr;
    script::Object* selection = nullptr;
    script::Value focus = script::Value::null();  // the focused field's object, or null
};

class ScriptBridge final : public script::ClipHost, public script::RootSource {
public:
    ScriptBridge(const Movie& movie, MemoryBudget& budget, ScriptServices services);
    ~ScriptBridge() override;
    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    void setRoot(TimelineInstance* root) { root_ = root; }
    // The engine, made when a script first needs it (a movie without scripts pays nothing for
    // it); null when the player's memory cannot hold it.
    script::Engine* engine();
    // The engine if one was made already (asking never makes one).
    script::Engine* existingEngine() const { return engine_.get(); }
    void setServices(ScriptServices services) { services_ = std::move(services); }
    const ScriptServices& services() const { return services_; }
    int movieVersion() const { return movie_.version; }
    // The scripts' requests to the host (data_requests.h), made with the host-data classes.
    DataRequests* dataRequests() { return data_.get(); }
    void setDataRequests(std::unique_ptr<DataRequests> requests);
    // Tells the host about a handler that was stopped (the host-data answers run their own calls).
    void reportResult(const script::RunResult& result) { report(result); }
    // The placement's handlers of one clip event (loaded variables run the data event); for
    // KeyPress, those of that key code only.
    void runClipEvents(TimelineInstance& clip, std::uint32_t event, std::uint8_t keyCode = 0) {
        clipEvents(clip, event, keyCode);
    }
    // The clock scripts see, in ms; without a setting it is the time since the movie started.
    void setClock(double ms) { clockOverride_ = ms; }

    // The clip object of a timeline, made on first use.
    script::Object* objectFor(TimelineInstance& timeline);
    // A timeline leaves the display: its clip object stays valid but is dead.
    void timelineGone(TimelineInstance& timeline);
    // The timeline a clip object stands for; for a clip that left the display, the one its path
    // names now. Null when there is none (or the object is no clip).
    TimelineInstance* timelineOf(script::Object& clip);
    TimelineInstance* root() const { return root_; }
    const Movie& movie() const { return movie_; }
    const LibraryExports& exports();

    // ---- clips made, changed and removed by scripts (clip_lifecycle.cpp) ----
    // Depths are internal ones, already checked against the range scripts may use. Each returns
    // the new clip's object, or null when nothing was made (no memory, no such symbol, too deep).
    // The new clip gets its initialize, construct, constructor and load events before the return.
    script::Object* createEmptyClip(TimelineInstance& parent, std::u16string_view name, std::int32_t depth);
    // A new instance of the symbol exported as `linkage`; init's enumerable properties are copied
    // onto it before its constructor runs (init undefined: none).
    script::Object* attachClip(TimelineInstance& parent, std::u16string_view linkage, std::u16string_view name,
                               std::int32_t depth, const script::Value& init);
    // A copy of a clip in the same parent: character, matrix, colour, clip actions and drawing.
    script::Object* duplicateClip(TimelineInstance& source, std::u16string_view name, std::int32_t depth,
                                  const script::Value& init);
    // Removes a clip placed at a script depth of 0 or more (others stay).
    void removeClip(TimelineInstance& clip);
    // Goes to a frame (from 0) of a clip and plays or stops it there.
    void goTo(TimelineInstance& clip, std::uint32_t frame, bool play);
    // The stage point of the pointer, in pixels (the last known one; (0, 0) without input).
    double mouseX() const { return mouseX_; }
    double mouseY() const { return mouseY_; }

    // ---- movies loaded into clips and levels (movie_loads.cpp) ----
    // Asks for the movie at `url` (as the script wrote it) for a clip, or for a level when clip is
    // null; loader: a MovieClipLoader told of the steps, or null. False when nothing was asked
    // (the loader then hears of the failure at the next step). A load of level 0 is the glue's.
    bool loadMovie(std::u16string_view url, TimelineInstance* clip, int level, script::Object* loader);
    // The clip's loaded content goes (it stays, empty), or the level goes; level 0 takes every
    // level and the main movie's display with it, and the movie steps no more.
    void unloadMovie(TimelineInstance* clip, int level);
    // From the player's glue, for the request `id`: bytes so far, the whole movie, a failure.
    void movieProgress(std::uint16_t id, std::size_t loaded, std::size_t total);
    void movieArrived(std::uint16_t id, std::vector<std::uint8_t> bytes);
    void movieFailed(std::uint16_t id);
    // Bytes loaded and announced of the latest load into the clip or level; false when none.
    bool loadProgress(TimelineInstance* clip, int level, std::size_t& loaded, std::size_t& total) const;
    std::map<int, Level>& levels() { return levels_; }
    bool mainUnloaded() const { return mainUnloaded_; }
    // The main movie's root, then the levels' in order.
    std::vector<TimelineInstance*> roots() const;
    // The levels go (before the stage they use).
    void clearLevels();
    // ---- input (input_router.h feeds these) ----
    InputState& input() { return input_; }
    void setPointer(double x, double y) {
        mouseX_ = x;
        mouseY_ = y;
    }
    // A button's condition actions, with the timeline that holds the button as target.
    void runButtonActions(std::span<const std::uint8_t> code, TimelineInstance& owner) { runBlock(code, owner); }
    // The placement's clip actions of `event` (0: none), then the clip's `handler` function if it
    // has one (a handler on MovieClip.prototype counts), each as a top-level block.
    // True when there was something to run.
    bool clipHandlers(TimelineInstance& clip, std::uint32_t event, script::String* handler,
                      std::span<const script::Value> args = {});
    // self[handler]() if self has one, at top level; whether it had.
    bool callHandler(script::Object* self, script::String* handler, std::span<const script::Value> args = {});
    // Whether the clip handles pointer events as a button does (press ... dragOut, from version 6).
    bool actsAsButton(TimelineInstance& clip);
    // False when the clip's or button's object sets `enabled` false, which turns its button
    // behaviour off.
    bool enabled(script::Object* self);
    // listener[event](args) on each of the source's listeners, at top level; true when it had any.
    bool broadcastInput(script::Object* source, std::string_view event, std::span<const script::Value> args = {});
    // Every timeline on the display, each before its children, children by increasing depth.
    std::vector<std::pair<TimelineInstance*, std::uint64_t>> clipsInDisplayOrder() const;
    // After input handlers ran: bound fields show their variables, as at the end of a step.
    void afterInput();
    // The clip startDrag named follows the pointer (within its bounds); true when it moved.
    bool dragToPointer();

    // Frees every script object nothing reaches any more (otherwise done when enough was allocated).
    void collectGarbage() {
        if (engine_) engine_->collectGarbage();
    }

    // The phases of one step around the display pass.
    void beforeDisplay();
    void afterDisplay(Stage& stage);

    // The display pass of a step runs between these: what it removes is unloaded after it.
    void setDisplayPass(bool running) { inDisplayPass_ = running; }

    // From the timelines. A change of the display list (a goto, a new sprite's first frame) runs
    // no script while it is under way: the init actions it meets and the events of the instances
    // it makes wait until the outermost change ends, then run in the order they were met.
    std::size_t beginDisplayChange();
    void endDisplayChange(std::size_t mark);
    void initAction(std::span<const std::uint8_t> body);
    void scriptLimits(std::span<const std::uint8_t> body);
    void instancePlaced(TimelineInstance& instance);
    // An object is about to leave its display list: its clips become dead references and their
    // unload handlers are queued. Runs no script.
    void removing(DisplayObject& object);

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
    script::Object* resolveRemoved(script::Object& clip) override;

    // RootSource: the clips and handlers waiting for their unload.
    void traceRoots(script::Tracer& t) override;

private:
    class BudgetAccount final : public script::MemoryAccount {
    public:
        explicit BudgetAccount(MemoryBudget& budget) : budget_(budget) {}
        bool reserve(std::size_t bytes) override { return budget_.reserve(bytes); }
        void release(std::size_t bytes) override { budget_.release(bytes); }

    private:
        MemoryBudget& budget_;
    };

    struct PendingEvent {
        std::span<const std::uint8_t> initAction;  // an init action, or else:
        TimelineInstance* instance = nullptr;      // a new instance, while it lives
        std::uint64_t serial = 0;
    };
    struct MovieLoad {
        std::uint16_t id = 0;  // 0: refused
        TimelineInstance* clip = nullptr;  // the target clip while it lives, else a level:
        std::uint64_t serial = 0;
        int level = 0;
        script::Object* loader = nullptr;  // a MovieClipLoader, kept alive by traceRoots
        std::string url;
        std::size_t loaded = 0, total = 0;
        bool started = false, progressDue = false, arrived = false, failed = false;
        bool brokeOff = false;  // the transfer began and did not complete
        std::vector<std::uint8_t> bytes;
    };
    struct PendingUnload {
        script::Object* clip = nullptr;
        script::Value handler;  // its onUnload function when it was removed
        std::vector<std::span<const std::uint8_t>> clipActions;
    };

    const DisplayObject* placementOf(const TimelineInstance& t) const { return t.placement; }
    void report(const script::RunResult& result);
    // Every block and call the bridge starts goes through here: the frame actions it queues (its
    // gotos, new clips' first frames) run right after it, then the unload handlers of what it
    // removed (those of the display pass wait for the pass to end).
    void topLevel(const std::function<void()>& body);
    void runBlock(std::span<const std::uint8_t> code, TimelineInstance& timeline);
    void runBlockOn(std::span<const std::uint8_t> code, script::Object* clip);
    void callOn(const script::Value& function, script::Object* self, std::span<const script::Value> args = {});
    // Runs the queued frame actions from `position` on; what each queues runs right after it.
    void runQueuedFrom(Stage& stage, std::size_t position);
    void runPendingEvents(std::size_t mark);
    void runUnloads();
    void enterFrameHandlers();
    // The loads' listener calls of a step's start, and the movies that arrived put in place.
    void movieLoadEvents();
    void installArrivedMovies();
    script::Value loadTargetOf(const MovieLoad& load);
    void tellLoader(script::Object* loader, std::string_view event, std::span<const script::Value> args);
    // A timeline and everything in it leave: their clips become dead references, unloads queued.
    void removingTimeline(TimelineInstance& timeline);
    void retire(std::unique_ptr<LoadedMovie> movie);
    void unloadEverything();
    void freeRetired();
    TimelineInstance* installInClip(TimelineInstance& clip, std::unique_ptr<LoadedMovie> movie);
    TimelineInstance* installInLevel(int number, std::unique_ptr<LoadedMovie> movie);

    // The events of a new instance: initialize, construct, init's properties, the registered
    // class's constructor, load and onLoad.
    void instanceEvents(TimelineInstance& instance, const script::Value& init);
    void clipEvents(TimelineInstance& instance, std::uint32_t event, std::uint8_t keyCode = 0);
    script::Object* registeredClassOf(std::uint16_t characterId);
    // Builds the sprite of an object a script placed and filled in (character, matrix ...) and
    // runs its events; `drawing` goes to the new clip first.
    script::Object* finishScriptClip(TimelineInstance& parent, DisplayObject& object, const script::Value& init,
                                     std::unique_ptr<ClipDrawing> drawing = nullptr);

    const Movie& movie_;
    BudgetAccount account_;
    std::unique_ptr<script::Engine> engine_;
    std::unique_ptr<DataRequests> data_;  // after engine_, so it goes first
    bool engineFailed_ = false;
    std::pair<int, double> limits_{256, 15};
    ScriptServices services_;
    TimelineInstance* root_ = nullptr;
    std::unordered_set<const std::uint8_t*> initActionsRun_;
    std::unique_ptr<LibraryExports> exports_;
    std::vector<PendingEvent> pendingEvents_;
    std::vector<PendingUnload> unloads_;
    std::vector<MovieLoad> loads_;
    std::map<int, Level> levels_;
    bool mainUnloaded_ = false;  // unloadMovieNum(0)
    // Movies that left the display; freed at the next step, when none of their code can be running.
    std::vector<std::unique_ptr<LoadedMovie>> retired_;
    // Loaders to tell onLoadInit once the frame actions of their new movies ran.
    std::vector<std::pair<script::Object*, script::Value>> initsDue_;
    int displayChanges_ = 0;  // display changes under way
    int entries_ = 0;         // blocks and calls the bridge started that are running
    bool inDisplayPass_ = false;
    std::uint64_t steps_ = 0;
    bool runningUnloads_ = false;
    // Handler names, kept (interned strings are otherwise weak).
    script::String* onLoadName_ = nullptr;
    script::String* onUnloadName_ = nullptr;
    script::String* onEnterFrameName_ = nullptr;
    double mouseX_ = 0, mouseY_ = 0;
    InputState input_;
    // The clip being dragged (one at a time): its position is the pointer's plus the offset it had
    // when the drag began (none with lock), kept within the bounds (parent twips), if any.
    struct Drag {
        TimelineInstance* clip = nullptr;
        std::uint64_t serial = 0;
        double dx = 0, dy = 0;
        bool bounded = false;
        double left = 0, top = 0, right = 0, bottom = 0;
    };
    Drag drag_;
    // What the last drag ended over: the clip's serial and the slash path (its _droptarget).
    std::pair<std::uint64_t, std::u16string> dropped_;
    // The _droptarget of a clip: the clip under the pointer while it is dragged, the last one it was
    // dropped on after, else "".
    std::u16string dropTargetOf(TimelineInstance& clip);
    // The pointer in the parent's space of the clip, twips; false when it maps nowhere.
    bool pointerInParent(const TimelineInstance& clip, double& x, double& y) const;
    // The global properties, the same for every clip.
    double highQuality_ = 1, soundBufferTime_ = 5;
    script::Value focusRect_ = script::Value::boolean(true);
    std::u16string quality_ = u"HIGH";
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    double clockOverride_ = -1;
};

}  // namespace player
