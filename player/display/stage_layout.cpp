/*
 * Computes the matrix from stage twips to frame-buffer pixels: a scale per axis from the scale
 * mode, then a shift from the alignment.
 */
#include "player/display/stage_layout.h"

#include <algorithm>

namespace player {
namespace {

// Where the stage starts along one axis: at the near edge, at the far edge, or centred.
double offset(double room, bool nearEdge, bool farEdge) {
    // `room` is negative when the stage overflows the buffer: at -40, centring gives -20 and crops
    // both sides equally.
    if (nearEdge) return 0;
    if (farEdge) return room;
    return room / 2;
}

}  // namespace

raster::Matrix fitStage(const StageLayout& layout, const Rect& stage, int width, int height) {
    const double stageWidth = static_cast<double>(stage.xMax) - stage.xMin;
    const double stageHeight = static_cast<double>(stage.yMax) - stage.yMin;
    // One pixel is 20 twips. This scale also stands for an empty stage, which avoids dividing by
    // zero below.
    double sx = 1.0 / 20.0, sy = 1.0 / 20.0;
    if (stageWidth > 0 && stageHeight > 0 && layout.scaleMode != ScaleMode::NoScale) {
        const double fx = width / stageWidth, fy = height / stageHeight;
        switch (layout.scaleMode) {
        case ScaleMode::ExactFit:
            sx = fx;
            sy = fy;
            break;
        case ScaleMode::NoBorder:
            sx = sy = std::max(fx, fy);
            break;
        case ScaleMode::ShowAll:
        case ScaleMode::NoScale:
            sx = sy = std::min(fx, fy);
            break;
        }
    }
    raster::Matrix m;
    m.a = static_cast<float>(sx);
    m.d = static_cast<float>(sy);
    // Subtracting the scaled xMin puts the stage's own left edge, not twip 0, at the offset.
    m.tx = static_cast<float>(offset(width - stageWidth * sx, layout.left, layout.right) - stage.xMin * sx);
    m.ty = static_cast<float>(offset(height - stageHeight * sy, layout.top, layout.bottom) - stage.yMin * sy);
    return m;
}

}  // namespace player
