#include "player/display/movie_runtime.h"

#include <algorithm>
#include <cmath>

namespace player {

MovieRuntime::MovieRuntime(std::unique_ptr<Movie> movie, MemoryBudget& budget, BudgetTicket movieTicket,
                           ScriptServices services)
    : movie_(std::move(movie)),
      movieTicket_(std::move(movieTicket)),
      characters_(*movie_, budget),
      stage_(characters_, budget),
      scripts_(*movie_, budget, std::move(services)),
      root_(stage_, movie_->timeline, nullptr, 0) {
    stage_.scripts = &scripts_;
    scripts_.setRoot(&root_);
}

MovieRuntime::~MovieRuntime() {
    // The timelines go before the scripts that know them.
    root_.displayList.clear();
    scripts_.timelineGone(root_);
    stage_.scripts = nullptr;
}

void MovieRuntime::step() {
    if (paused_) return;
    scripts_.beforeDisplay();
    scripts_.setDisplayPass(true);
    root_.advance();
    scripts_.setDisplayPass(false);
    scripts_.afterDisplay(stage_);
}

void MovieRuntime::rewind() {
    stage_.queue.clear();
    root_.reset();
}

raster::Matrix MovieRuntime::stageToDevice(int width, int height) const {
    return fitStage(stage_.layout, movie_->stage, width, height);
}

}  // namespace player
