#include "player/display/movie_runtime.h"

#include <algorithm>
#include <cmath>

#include "player/display/clip_geometry.h"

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
    root_.movieUrl = &scripts_.services().movieUrl;
}

MovieRuntime::~MovieRuntime() {
    // The timelines go before the scripts that know them.
    scripts_.clearLevels();
    root_.displayList.clear();
    scripts_.timelineGone(root_);
    stage_.scripts = nullptr;
}

void MovieRuntime::step() {
    if (paused_ || scripts_.mainUnloaded()) return;
    scripts_.beforeDisplay();
    scripts_.setDisplayPass(true);
    root_.advance();
    // Levels loaded during the pass start in the next one.
    std::vector<std::pair<TimelineInstance*, std::uint64_t>> levels;
    for (auto& [number, level] : scripts_.levels()) levels.emplace_back(level.root.get(), level.root->serial);
    for (const auto& [root, serial] : levels) {
        if (stage_.isLive(root) && root->serial == serial) root->advance();
    }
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

namespace {

// A frame-buffer pixel back to stage twips; false when the fit maps nothing back.
bool toStage(const raster::Matrix& fit, double& x, double& y) {
    Affine back;
    if (!Affine::of(fit).invert(back)) return false;
    // Far outside any frame buffer is as good as far outside: the hit tests stay in float range.
    constexpr double LIMIT = 1 << 20;
    x = std::clamp(x, -LIMIT, LIMIT);
    y = std::clamp(y, -LIMIT, LIMIT);
    back.apply(x, y);
    // To the twip, as positions are kept: the fit's float scale would otherwise show in _xmouse.
    x = std::round(x);
    y = std::round(y);
    return true;
}

}  // namespace

bool MovieRuntime::pointerMoved(double x, double y, int width, int height) {
    if (width <= 0 || height <= 0 || !toStage(stageToDevice(width, height), x, y)) return false;
    return input_.pointerMoved(x, y);
}

bool MovieRuntime::pointerButton(double x, double y, bool down, int width, int height) {
    if (width <= 0 || height <= 0 || !toStage(stageToDevice(width, height), x, y)) return false;
    return input_.pointerButton(x, y, down);
}

}  // namespace player
