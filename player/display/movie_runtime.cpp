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
    scripts_.beforeDisplay();
    root_.advance();
    scripts_.afterDisplay(stage_);
}

void MovieRuntime::rewind() {
    stage_.queue.clear();
    root_.displayList.clear();
    root_.entered = false;
    root_.frame = 0;
    root_.playing = true;
}

raster::Matrix MovieRuntime::stageToDevice(int width, int height) const {
    const Rect& stage = movie_->stage;
    const double stageWidth = static_cast<double>(stage.xMax) - stage.xMin;
    const double stageHeight = static_cast<double>(stage.yMax) - stage.yMin;
    double scale = 1.0 / 20.0;
    if (stageWidth > 0 && stageHeight > 0) scale = std::min(width / stageWidth, height / stageHeight);
    raster::Matrix m;
    m.a = m.d = static_cast<float>(scale);
    m.tx = static_cast<float>((width - stageWidth * scale) / 2 - stage.xMin * scale);
    m.ty = static_cast<float>((height - stageHeight * scale) / 2 - stage.yMin * scale);
    return m;
}

}  // namespace player
