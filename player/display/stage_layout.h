// How the stage is fitted into the frame buffer, as a movie's scripts set it through Stage:
// scaleMode ("showAll" fits it whole, "exactFit" stretches it, "noBorder" fills the buffer and
// crops, "noScale" draws it 1:1) and align (the edges the stage keeps to; centred otherwise).
#pragma once

#include <cstdint>

#include "player/format/records.h"
#include "player/raster/raster.h"

namespace player {

enum class ScaleMode : std::uint8_t { ShowAll, ExactFit, NoBorder, NoScale };

struct StageLayout {
    ScaleMode scaleMode = ScaleMode::ShowAll;
    bool top = false, bottom = false, left = false, right = false;  // align
    bool showMenu = true;
    // The frame buffer size Stage last saw (its onResize fires when it changes under noScale).
    int seenWidth = -1, seenHeight = -1;
};

// Stage twips (`stage` is the header's frame rectangle) to frame-buffer pixels.
raster::Matrix fitStage(const StageLayout& layout, const Rect& stage, int width, int height);

}  // namespace player
