// What one frame drew into the frame buffer, item by item in drawing order, so that the next frame
// repaints only where something differs. An item is one shape, text, drawing or offscreen layer;
// it is known by its place in the display lists (the depths leading to it), the frame-buffer
// pixels it may touch and what decides its pixels. Where old and new items are the same in all
// three, the old pixels are still right; everywhere else is repainted.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "player/format/shape_parser.h"
#include "player/raster/effects.h"
#include "player/raster/raster.h"

namespace player {

// What decides an item's pixels besides its place in the drawing order.
struct DrawnState {
    // Changing: redrawn every frame (what is not compared: text fields, video, backgrounds).
    enum class Kind : std::uint8_t { Changing, Shape, Text, Drawing, Layer };
    Kind kind = Kind::Changing;
    const void* source = nullptr;  // the shape, morph, static text or drawing
    std::uint64_t version = 0;     // a morph's ratio, a drawing's revision
    raster::Matrix matrix;
    raster::ColorTransform color;
    // Layers: the blend mode and the filters (a range of the plan's filters); the `children`
    // items after the layer's are what it holds, compared one by one.
    raster::BlendMode blend = raster::BlendMode::Normal;
    std::uint32_t filterBegin = 0, filterCount = 0;
    std::uint32_t children = 0;
};

struct DrawnItem {
    std::uint32_t keyBegin = 0, keyLength = 0;  // its place: a range of the plan's keys
    raster::PixelRect bounds;                   // what it may touch (empty inside a layer)
    DrawnState state;
};

// Rectangles repainted at most, and the share of the frame past which all of it is. Past
// MAX_CHANGED_RECTS changes, the box around them all is repainted.
inline constexpr std::size_t MAX_DIRTY_RECTS = 8;
inline constexpr std::size_t MAX_CHANGED_RECTS = 32;
inline constexpr double MAX_DIRTY_SHARE = 0.5;

class RedrawPlan {
public:
    void clear();

    // The place of what is added next: one key per display list entered.
    void enter(std::int64_t key) { path_.push_back(key); }
    void leave() { path_.pop_back(); }

    void add(const raster::PixelRect& bounds, const DrawnState& state);
    // A layer: what is added until closeLayer makes its content.
    void openLayer(const raster::PixelRect& bounds, DrawnState state, std::span<const raster::Filter> filters);
    void closeLayer();

    // Something drawn is not tracked (a mask, a scaling grid, host text): the frame is repainted
    // whole, and so is the next one.
    void giveUp() { untracked_ = true; }
    bool untracked() const { return untracked_; }

    // The pixels to repaint going from `previous` to this plan: the old and new bounds of the
    // items that moved, changed, came or went, merged into at most MAX_DIRTY_RECTS rectangles.
    void changedSince(const RedrawPlan& previous, std::vector<raster::PixelRect>& out) const;

private:
    std::span<const std::int64_t> keyOf(const DrawnItem& item) const;
    bool sameItem(const DrawnItem& item, const RedrawPlan& other, const DrawnItem& theirs) const;
    bool sameRun(std::size_t mine, const RedrawPlan& other, std::size_t theirs) const;

    std::vector<std::int64_t> path_;
    std::vector<std::int64_t> keys_;
    std::vector<DrawnItem> items_;
    std::vector<raster::Filter> filters_;
    std::vector<std::size_t> openLayers_;
    std::size_t lastTopLevel_ = SIZE_MAX;
    bool untracked_ = false;
};

// Merges rectangles that overlap or touch, then the pairs that grow least until at most `limit`
// are left. Empty ones are dropped.
void mergeRects(std::vector<raster::PixelRect>& rects, std::size_t limit);

// How far a shape may reach: the box of its points (curves lie inside their control points), the
// widest lines scaled with the object and those that are not, and whether its fills could spill to
// the right edge of the surface. A fill whose edges do not close (ends that meet no start) is
// covered from its edges rightwards to the edge, and so is any path past the rasteriser's limits on
// lines and edge steps, which drops the rest.
struct ShapeExtent {
    bool any = false;
    bool finite = true;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    float scaledLine = -1, unscaledLine = -1;  // widest line in twips; -1: none; 0: hairline
    float miter = 1;                           // the largest miter limit of a mitred line
    bool open = false;                         // some fill's edges do not close
    // The largest path's segments as written, per kind.
    std::size_t fillLines = 0, fillCurves = 0;
    std::size_t strokeLines = 0, strokeCurves = 0, strokeParts = 0;

    // A filled path (its points mapped through `place` first) or a stroked one.
    void includeFill(const raster::Path& path, const raster::Matrix& place = {});
    void includeLine(const raster::Path& path);

private:
    void includePoints(const raster::Path& path, const raster::Matrix& place);
};
ShapeExtent shapeExtent(const Shape& shape);

// The frame-buffer pixels a shape drawn through `m` may touch: its box mapped, grown by half its
// widest line (further for mitres) and a pixel of anti-aliasing, within width x height; out to the
// right edge on the rows it spans when its fills could spill there. lineScale and stageScale:
// device pixels per twip of lines that scale and of those that do not.
raster::PixelRect deviceBounds(const ShapeExtent& extent, const raster::Matrix& m, float lineScale, float stageScale,
                               int width, int height);

// Extents kept by the address of what they belong to (a shape, text, morph or drawing) and its
// version (a morph's ratio, a drawing's revision), worked out again when the version differs.
// What no frame asked for in a while (drawings that went) is forgotten.
class ShapeExtents {
public:
    template <typename Make>
    const ShapeExtent& of(const void* key, std::uint64_t version, Make make) {
        auto [found, added] = known_.try_emplace(key);
        Entry& entry = found->second;
        if (added || entry.version != version) {
            entry.extent = make();
            entry.version = version;
        }
        entry.used = frame_;
        return entry.extent;
    }
    // Called once a frame.
    void nextFrame();

private:
    struct Entry {
        ShapeExtent extent;
        std::uint64_t version = 0;
        std::uint64_t used = 0;
    };
    std::unordered_map<const void*, Entry> known_;
    std::uint64_t frame_ = 0;
};

}  // namespace player
