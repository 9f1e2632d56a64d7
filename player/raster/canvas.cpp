// Canvas: flattening, stroking, scan conversion and blending put together, with the scratch
// buffers kept from one call to the next.
#include "player/raster/raster_internal.h"
#include "player/raster/span_blender.h"

#include <algorithm>

namespace player::raster {
namespace {

// Lets the blender paint each row whole, into a copy of the row, and keeps only what lies inside
// the rectangles: shading steps from the start of the span, so a span cut short at a rectangle
// could come out a level different from the same pixels painted whole.
class ClippedSink final : public detail::RowSink {
public:
    // The sink keeps only references and a view, so the rectangles, the row copy and the blender
    // must outlive it. The blender has to be built to paint into that same row copy, since the
    // sink reads its results there.
    ClippedSink(std::uint32_t* pixels, int rowStride, std::span<const PixelRect> rects, std::vector<std::uint32_t>& row,
                detail::PaintBlender& blender)
        : base_(reinterpret_cast<std::uint8_t*>(pixels)), stride_(std::size_t(rowStride)), rects_(rects), row_(row),
          blender_(blender) {}
    // The span is blended at most once, at the first rectangle that touches it, and later
    // rectangles copy from that result. Overlapping rectangles therefore don't blend twice: for a
    // span 10..50 with rectangles 0..20 and 15..30, pixels 15 to 19 are just copied twice with the
    // same value.
    void row(int y, int x0, int x1, std::uint16_t* cov) override {
        bool painted = false;
        auto* dst = reinterpret_cast<std::uint32_t*>(base_ + std::size_t(y) * stride_);
        for (const PixelRect& r : rects_) {
            const int keep0 = std::max(x0, r.x0), keep1 = std::min(x1, r.x1);
            if (y < r.y0 || y >= r.y1 || keep0 >= keep1) continue;
            if (!painted) {
                // The blender needs the current pixels as its backdrop, so they are copied in
                // first. Pixel x sits at index x in the copy too, which keeps all offsets equal.
                std::copy(dst + x0, dst + x1, row_.data() + x0);
                blender_.row(y, x0, x1, cov);
                painted = true;
            }
            std::copy(row_.data() + keep0, row_.data() + keep1, dst + keep0);
        }
    }

private:
    std::uint8_t* base_;
    // In bytes, which is why the base pointer is a byte pointer.
    std::size_t stride_;
    std::span<const PixelRect> rects_;
    std::vector<std::uint32_t>& row_;
    detail::PaintBlender& blender_;
};

}  // namespace

Canvas::Canvas(std::uint32_t* pixels, int width, int height, int rowStride, PixelLayout layout)
    : pixels_(pixels), width_(0), height_(0), rowStride_(rowStride), layout_(layout),
      scratch_(std::make_unique<detail::Scratch>()) {
    // An unusable surface becomes an empty one rather than a source of stray writes.
    // The limits keep sub-scanline and 1/256-pixel positions inside int range.
    constexpr int kMaxSide = 1 << 22;
    // The largest side, 4194304, times 256 is 2^30 and still fits an int. The stride is in bytes,
    // so a width of 100 needs at least 400. On failure both sides stay 0, which the drawing
    // methods take as nothing to draw.
    if (pixels && width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && rowStride % 4 == 0 &&
        rowStride / 4 >= width) {
        width_ = width;
        height_ = height;
    }
}

Canvas::~Canvas() = default;
// A moved-from canvas keeps its size but loses its scratch buffers, hence the null checks before
// drawing.
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;

// The copy draws into the same pixels but gets scratch buffers of its own.
Canvas::Canvas(const Canvas& other)
    : pixels_(other.pixels_), width_(other.width_), height_(other.height_), rowStride_(other.rowStride_),
      layout_(other.layout_), clipRects_(other.clipRects_), clipped_(other.clipped_),
      scratch_(std::make_unique<detail::Scratch>()) {}

Canvas& Canvas::operator=(const Canvas& other) {
    if (this != &other) {
        pixels_ = other.pixels_;
        width_ = other.width_;
        height_ = other.height_;
        rowStride_ = other.rowStride_;
        layout_ = other.layout_;
        clipRects_ = other.clipRects_;
        clipped_ = other.clipped_;
        if (!scratch_) scratch_ = std::make_unique<detail::Scratch>();
    }
    return *this;
}

// An empty list, or one wholly outside the canvas, means that nothing is drawn, not that clipping
// is off. Clamping here lets later loops index pixels unchecked: at width 100, x from -5 to 20
// becomes 0 to 20, while 120 to 150 collapses to 100 to 100 and is dropped.
void Canvas::clipTo(std::span<const PixelRect> rects) {
    clipped_ = true;
    clipRects_.clear();
    for (const PixelRect& r : rects) {
        const PixelRect inside{std::clamp(r.x0, 0, width_), std::clamp(r.y0, 0, height_), std::clamp(r.x1, 0, width_),
                               std::clamp(r.y1, 0, height_)};
        if (!inside.empty()) clipRects_.push_back(inside);
    }
}

void Canvas::unclip() {
    clipped_ = false;
    clipRects_.clear();
}

// Overwrites without blending, and stores the value as given whatever the pixel layout.
void Canvas::clear(std::uint32_t argb) {
    const PixelRect all{0, 0, width_, height_};
    for (const PixelRect& r : clipped_ ? std::span<const PixelRect>(clipRects_) : std::span<const PixelRect>(&all, 1)) {
        for (int y = r.y0; y < r.y1; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels_) + std::size_t(y) * std::size_t(rowStride_));
            std::fill(row + r.x0, row + r.x1, argb);
        }
    }
}

// Expects the caller to have prepared the paint source and filled the scratch lines.
void Canvas::blendLines(FillRule rule, const Mask* clip) {
    detail::Scratch& s = *scratch_;
    const bool premultiplied = layout_ == PixelLayout::Premultiplied;
    if (!clipped_) {
        detail::PaintBlender blender(pixels_, rowStride_, premultiplied, s.source, clip, s.span);
        detail::rasterize(s.lines, rule, width_, height_, s.coverage, blender);
        return;
    }
    if (clipRects_.empty()) return;
    // Must come before the blender takes the pointer, as growing may move the storage.
    if (s.clipRow.size() < std::size_t(width_)) s.clipRow.resize(std::size_t(width_));
    // Row stride 0: the blender paints every row into the copy.
    detail::PaintBlender blender(s.clipRow.data(), 0, premultiplied, s.source, clip, s.span);
    ClippedSink sink(pixels_, rowStride_, clipRects_, s.clipRow, blender);
    // The full canvas size is passed even when clipped, so that spans start where they would
    // without clipping.
    detail::rasterize(s.lines, rule, width_, height_, s.coverage, sink);
}

void Canvas::fillPath(const Path& path, FillRule rule, const Paint& paint, const Mask* clip) {
    if (width_ == 0 || path.empty() || !scratch_) return;
    detail::Scratch& s = *scratch_;
    if (!s.source.prepare(paint)) return;
    s.lines.clear();
    detail::flattenEdges(path, s.lines, detail::kMaxLines);
    blendLines(rule, clip);
}

void Canvas::strokePath(const Path& path, const Stroke& stroke, const Paint& paint, const Mask* clip) {
    if (width_ == 0 || path.empty() || !scratch_) return;
    detail::Scratch& s = *scratch_;
    if (!s.source.prepare(paint)) return;
    detail::flattenPolylines(path, s.points, s.polylines);
    s.lines.clear();
    detail::strokeOutline(s.points, s.polylines, stroke, s.lines, s.polygon, detail::kMaxLines);
    // Non-zero, because even-odd would leave holes where parts of the outline overlap.
    blendLines(FillRule::NonZero, clip);
}

// Only the mask argument limits this; the rectangles set by clipTo are not applied.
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
