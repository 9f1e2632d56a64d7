// What a clip's drawing methods drew: a shape in twips of the clip's own space, built edge by edge
// with the pen, the open fill and the line style of the drawing methods, and drawn by the renderer
// like a shape from a tag, under all the clip's children.
//
// The shape is a list of layers, each drawn fills first and then lines: a fill opens a new layer,
// so what is drawn later lies on top, and the lines drawn while a fill is open lie over it. Fills
// use the even-odd rule of the movie's own shapes.
//
// Its bytes are charged to the player's memory budget in chunks; an edge that does not fit is
// dropped (the pen still moves) and the budget remembers the refusal for the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "player/format/shape_parser.h"
#include "player/memory_budget.h"
#include "player/raster/raster.h"

namespace player {

// An axis-aligned box in twips of the clip's space.
struct DrawingBounds {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

class ClipDrawing {
public:
    explicit ClipDrawing(MemoryBudget& budget);
    ~ClipDrawing();
    ClipDrawing(const ClipDrawing&) = delete;
    ClipDrawing& operator=(const ClipDrawing&) = delete;

    // Forgets every edge, the fill and the line style; the pen goes back to (0, 0).
    void clear();
    // The style of the edges drawn from now on; nullopt draws no line. Widths are twips.
    void setLine(std::optional<LineStyle> style);
    // Ends the open fill (closing its subpaths) and starts one at the pen; nullopt only ends it.
    void beginFill(std::optional<FillStyle> style);
    // Closes each open subpath of the fill with a straight edge to its start (stroked with the
    // line style in effect now) and ends the fill. Nothing happens without an open fill.
    void endFill();

    // Points are twips. moveTo starts a new subpath of the fill and of the line.
    void moveTo(raster::Point to);
    void lineTo(raster::Point to);
    void curveTo(raster::Point control, raster::Point anchor);

    raster::Point pen() const { return pen_; }
    bool filling() const { return fill_.has_value(); }
    // The drawing as the renderer draws it.
    const Shape& shape() const { return shape_; }
    bool empty() const { return shape_.layers.empty(); }

    // The box around everything drawn, in twips of the clip's space: the fills' and lines' edges
    // (curves by their true extent, not their control points), and with withStrokes the lines
    // grown by half their width. nullopt when nothing was drawn.
    std::optional<DrawingBounds> bounds(bool withStrokes) const;

    // A copy of what was drawn (the edges and their styles), charged to the same budget, with the
    // pen at (0, 0), no open fill and no line style; null when the budget refuses it.
    std::unique_ptr<ClipDrawing> clone() const;

    std::size_t chargedBytes() const { return used_; }

    // Changes with every call that may change what is drawn; no two drawings ever share one, so
    // a drawing made where a dropped one was is not taken for it.
    std::uint64_t revision() const { return revision_; }

private:
    struct PendingClose {
        raster::Point from, to;
    };

    // Charges `bytes` more; false (and nothing charged) when the budget refuses.
    bool charge(std::size_t bytes);
    ShapeLayer& layerForFill();
    void addEdge(raster::Point control, raster::Point to, bool curve);
    void strokeEdge(raster::Point from, raster::Point control, raster::Point to, bool curve);
    void closeFillSubpath();
    void touch();

    MemoryBudget& budget_;
    std::uint64_t revision_ = 0;
    std::size_t reserved_ = 0;  // taken from the budget, released with the drawing
    std::size_t used_ = 0;      // estimated bytes of the shape

    Shape shape_;
    raster::Point pen_;
    // The open fill: where its entry is, where its current subpath started and whether that
    // subpath has edges yet (the entry is made with the first edge).
    std::optional<FillStyle> fill_;
    std::size_t fillLayer_ = 0, fillEntry_ = 0;
    bool fillHasEntry_ = false;
    raster::Point subpathStart_;
    bool subpathOpen_ = false;
    std::vector<PendingClose> pendingCloses_;  // subpaths left open by moveTo, stroked at endFill
    // The line style, and the entry its edges go into (none until the first stroked edge).
    std::optional<LineStyle> line_;
    std::size_t lineLayer_ = 0, lineEntry_ = 0;
    bool lineHasEntry_ = false;
    raster::Point lineEnd_;  // where the entry's path ends
};

}  // namespace player
