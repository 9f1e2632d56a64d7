// Canvas: flattening, stroking, scan conversion and blending put together, with the scratch
// buffers kept from one call to the next.
#include "player/raster/raster_internal.h"
#include "player/raster/span_blender.h"

#include <algorithm>

namespace player::raster {

Canvas::Canvas(std::uint32_t* pixels, int width, int height, int rowStride, PixelLayout layout)
    : pixels_(pixels), width_(0), height_(0), rowStride_(rowStride), layout_(layout),
      scratch_(std::make_unique<detail::Scratch>()) {
    // An unusable surface becomes an empty one rather than a source of stray writes.
    // The limits keep sub-scanline and 1/256-pixel positions inside int range.
    constexpr int kMaxSide = 1 << 22;
    if (pixels && width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && rowStride % 4 == 0 &&
        rowStride / 4 >= width) {
        width_ = width;
        height_ = height;
    }
}

Canvas::~Canvas() = default;
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;

Canvas::Canvas(const Canvas& other)
    : pixels_(other.pixels_), width_(other.width_), height_(other.height_), rowStride_(other.rowStride_),
      layout_(other.layout_), scratch_(std::make_unique<detail::Scratch>()) {}

Canvas& Canvas::operator=(const Canvas& other) {
    if (this != &other) {
        pixels_ = other.pixels_;
        width_ = other.width_;
        height_ = other.height_;
        rowStride_ = other.rowStride_;
        layout_ = other.layout_;
        if (!scratch_) scratch_ = std::make_unique<detail::Scratch>();
    }
    return *this;
}

void Canvas::clear(std::uint32_t argb) {
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels_) + std::size_t(y) * std::size_t(rowStride_));
        std::fill(row, row + width_, argb);
    }
}

void Canvas::fillPath(const Path& path, FillRule rule, const Paint& paint, const Mask* clip) {
    if (width_ == 0 || path.empty() || !scratch_) return;
    detail::Scratch& s = *scratch_;
    if (!s.source.prepare(paint)) return;
    s.lines.clear();
    detail::flattenEdges(path, s.lines, detail::kMaxLines);
    detail::PaintBlender blender(pixels_, rowStride_, layout_ == PixelLayout::Premultiplied, s.source, clip, s.span);
    detail::rasterize(s.lines, rule, width_, height_, s.coverage, blender);
}

void Canvas::strokePath(const Path& path, const Stroke& stroke, const Paint& paint, const Mask* clip) {
    if (width_ == 0 || path.empty() || !scratch_) return;
    detail::Scratch& s = *scratch_;
    if (!s.source.prepare(paint)) return;
    detail::flattenPolylines(path, s.points, s.polylines);
    s.lines.clear();
    detail::strokeOutline(s.points, s.polylines, stroke, s.lines, s.polygon, detail::kMaxLines);
    detail::PaintBlender blender(pixels_, rowStride_, layout_ == PixelLayout::Premultiplied, s.source, clip, s.span);
    detail::rasterize(s.lines, FillRule::NonZero, width_, height_, s.coverage, blender);
}

void Canvas::fillMask(const Path& path, FillRule rule, Mask& into, const Mask* clip) {
    if (width_ == 0 || path.empty() || !scratch_) return;
    detail::Scratch& s = *scratch_;
    s.lines.clear();
    detail::flattenEdges(path, s.lines, detail::kMaxLines);
    detail::MaskWriter writer(into, clip);
    detail::rasterize(s.lines, rule, std::min(width_, into.width()), std::min(height_, into.height()), s.coverage,
                      writer);
}

}  // namespace player::raster
