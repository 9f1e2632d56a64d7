// Nine-slice scaling of a sprite or button (DefineScalingGrid): its shapes are mapped so that the
// four corners of the grid keep their size, the edges stretch along one axis and the centre both
// ways. Only the object's own matrix is sliced; the rest of the way to the device applies plainly.
#pragma once

#include <optional>

#include "player/format/records.h"
#include "player/raster/raster.h"

namespace player {

class ScalingGrid {
public:
    // bounds: the object's content in its own space (twips) at this frame; splitter: the grid's
    // centre rectangle, clipped to the bounds; objectMatrix: the object's own matrix. Nullopt when
    // the matrix collapses an axis or the bounds are empty, in which case the object scales plainly.
    static std::optional<ScalingGrid> make(double xMin, double xMax, double yMin, double yMax, const Rect& splitter,
                                           const raster::Matrix& objectMatrix);

    // A point of the object's space to the scaled space that `unitMatrix` then takes on.
    raster::Point map(raster::Point p) const { return {float(x_.map(p.x)), float(y_.map(p.y))}; }
    // The object's matrix with its scale taken out (columns of unit length).
    const raster::Matrix& unitMatrix() const { return unit_; }

    // The path through `inner` (the child's matrix), the grid, then `outer` (what lies beyond the
    // object's own matrix, with unitMatrix() applied).
    raster::Path mapPath(const raster::Path& path, const raster::Matrix& inner, const raster::Matrix& outer) const;

private:
    struct Axis {
        double bMin = 0, bMax = 0, sMin = 0, sMax = 0, scale = 1;
        bool plain = true;
        double map(double v) const;
    };
    static Axis axis(double bMin, double bMax, double sMin, double sMax, double scale);

    Axis x_, y_;
    raster::Matrix unit_;
};

}  // namespace player
