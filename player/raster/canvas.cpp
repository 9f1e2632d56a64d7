// Canvas: the drawing entry points.
#include "player/raster/raster.h"

#include <algorithm>

namespace player::raster {

Canvas::Canvas(std::uint32_t* pixels, int width, int height, int rowStride)
    : pixels_(pixels), width_(pixels ? std::max(width, 0) : 0), height_(pixels ? std::max(height, 0) : 0),
      rowStride_(rowStride) {}

void Canvas::clear(std::uint32_t argb) {
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels_) + std::size_t(y) * rowStride_);
        std::fill(row, row + width_, argb);
    }
}

// Not drawn yet: the rasteriser lands in the next commits.
void Canvas::fillPath(const Path&, FillRule, const Paint&, const Mask*) {}
void Canvas::strokePath(const Path&, const Stroke&, const Paint&, const Mask*) {}
void Canvas::fillMask(const Path&, FillRule, Mask&, const Mask*) {}

}  // namespace player::raster
