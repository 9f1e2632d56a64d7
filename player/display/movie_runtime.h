// One playing movie: its bytes and index, its characters and the main timeline, stepped one frame
// at a time and drawn into a canvas. Used by one thread at a time; separate runtimes share nothing.
#pragma once

#include <memory>

#include "player/display/character_library.h"
#include "player/display/edit_text.h"
#include "player/display/input_router.h"
#include "player/display/redraw_plan.h"
#include "player/display/script_bridge.h"
#include "player/display/timeline.h"
#include "player/format/movie_index.h"
#include "player/host_services.h"
#include "player/memory_budget.h"
#include "player/raster/raster.h"

namespace player {

// What drawing needs from the player besides the canvas: the host's text services for edit text.
struct DrawServices {
    const HostServices* host = nullptr;  // null: edit text is not drawn
    PlayerInstance* self = nullptr;
    DeviceFontCache* fonts = nullptr;
};

class MovieRuntime {
public:
    // The movie's bytes are charged to the budget while the runtime lives.
    MovieRuntime(std::unique_ptr<Movie> movie, MemoryBudget& budget, BudgetTicket movieTicket,
                 ScriptServices services = {});
    ~MovieRuntime();
    MovieRuntime(const MovieRuntime&) = delete;
    MovieRuntime& operator=(const MovieRuntime&) = delete;

    const Movie& movie() const { return *movie_; }
    TimelineInstance& root() { return root_; }
    // One step: due timers, the main timeline one frame on (the first call enters frame 1), the
    // unload handlers of what left, the enterFrame handlers, then the frame actions. Nothing while
    // the host has paused the movie.
    void step();
    // Whether the movie plays: the host has not paused it and its main timeline was not stopped.
    bool playing() const { return !paused_ && root_.playing; }
    // The host's play undoes the host's pause only. A stop the movie's own scripts made stays until
    // they play again: the host asks to play before every step of a movie that is not playing.
    void play() { paused_ = false; }
    void pause() { paused_ = true; }
    ScriptBridge& scripts() { return scripts_; }
    // Back to before the first frame: the next step enters frame 1 again and the movie plays.
    void rewind();
    // Draws the current frame, the stage fitted and centred, over the background. The canvas is
    // taken to hold the frame this runtime drew last into the same pixels, so only what changed
    // since is repainted; Whole repaints all of it (and repaintAll asks the next draw to).
    enum class Repaint { Changed, Whole };
    void draw(raster::Canvas& canvas, const DrawServices& services, Repaint repaint = Repaint::Changed);
    // The frame buffer no longer holds what was drawn last (the host wrote into it, or gave
    // another one).
    void repaintAll() { drawn_.valid = false; }
    // What the last draw repainted: all of it, or rectangles of so many pixels in all.
    struct RepaintCount {
        bool whole = false;
        std::size_t rects = 0;
        std::uint64_t pixels = 0;
    };
    const RepaintCount& lastRepaint() const { return drawn_.last; }
    // Stage twips to frame-buffer pixels for a buffer of this size.
    raster::Matrix stageToDevice(int width, int height) const;

    // The host's input, the pointer in pixels of a frame buffer of this size (mapped back through
    // the stage's fit). The handlers run at once, paused or not; each answers whether what is
    // shown may have changed. A pointer on a buffer the stage does not fit (no size) is ignored.
    bool pointerMoved(double x, double y, int width, int height);
    bool pointerButton(double x, double y, bool down, int width, int height);
    bool wheel(int delta) { return input_.wheel(delta); }
    bool key(int code, char16_t character, bool down) { return input_.key(code, character, down); }

private:
    std::unique_ptr<Movie> movie_;
    BudgetTicket movieTicket_;
    CharacterLibrary characters_;
    Stage stage_;
    ScriptBridge scripts_;  // before root_: the timelines tell it when they go
    TimelineInstance root_;
    InputRouter input_{root_, scripts_};
    bool paused_ = false;

    // The frame last drawn: its plan (and the one being made), where it went and what it cost.
    struct DrawnFrame {
        struct Setting {
            const std::uint32_t* pixels = nullptr;
            int width = 0, height = 0, rowStride = 0;
            std::uint32_t background = 0;
            raster::Matrix toDevice;
            bool operator==(const Setting&) const = default;
        };
        RedrawPlan plans[2];
        int current = 0;
        bool valid = false;
        Setting setting;
        ShapeExtents extents;
        std::vector<raster::PixelRect> dirty;
        RepaintCount last;
    };
    DrawnFrame drawn_;
};

}  // namespace player
