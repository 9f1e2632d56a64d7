/*
 * Maps points axis by axis: unless an axis is plain, a point outside the splitter keeps its
 * distance to the nearer edge and one inside is stretched linearly. The factory moves the scale of
 * the matrix into the two axes and keeps the rest as a unit matrix, which has to be applied after
 * the mapping to bring back rotation and position.
 */
#include "player/display/scaling_grid.h"

#include <algorithm>
#include <cmath>

namespace player {

double ScalingGrid::Axis::map(double v) const {
    if (plain) return v * scale;
    const double start = bMin * scale;
    const double width = (bMax - bMin) * scale;
    if (v <= sMin) return start + (v - bMin);
    if (v >= sMax) return start + width - (bMax - v);
    // With bounds 0 to 100, splitter 20 to 80 and scale 2, v = 50 gives 20 + 30 * 160 / 60 = 100.
    const double l = sMin - bMin, r = bMax - sMax;
    return start + l + (v - sMin) * (width - l - r) / (sMax - sMin);
}

ScalingGrid::Axis ScalingGrid::axis(double bMin, double bMax, double sMin, double sMax, double scale) {
    Axis a;
    a.bMin = bMin;
    a.bMax = bMax;
    a.sMin = std::clamp(sMin, bMin, bMax);
    a.sMax = std::clamp(sMax, bMin, bMax);
    a.scale = scale;
    const double l = a.sMin - bMin, r = bMax - a.sMax;
    // Scaled below its fixed edges, or with no centre to stretch: the axis scales plainly.
    a.plain = (bMax - bMin) * scale < l + r || a.sMax <= a.sMin;
    return a;
}

std::optional<ScalingGrid> ScalingGrid::make(double xMin, double xMax, double yMin, double yMax, const Rect& splitter,
                                             const raster::Matrix& m) {
    const double fx = std::hypot(double(m.a), double(m.b));
    const double fy = std::hypot(double(m.c), double(m.d));
    // The negated comparisons also turn away NaN, which a plain <= would let through.
    if (!(fx > 1e-9) || !(fy > 1e-9) || !std::isfinite(fx) || !std::isfinite(fy) || !(xMax > xMin) || !(yMax > yMin)) {
        return std::nullopt;
    }
    ScalingGrid grid;
    grid.x_ = axis(xMin, xMax, splitter.xMin, splitter.xMax, fx);
    grid.y_ = axis(yMin, yMax, splitter.yMin, splitter.yMax, fy);
    grid.unit_ = {float(m.a / fx), float(m.b / fx), float(m.c / fy), float(m.d / fy), m.tx, m.ty};
    return grid;
}

raster::Path ScalingGrid::mapPath(const raster::Path& path, const raster::Matrix& inner,
                                  const raster::Matrix& outer) const {
    raster::Path out;
    out.verbs = path.verbs;
    out.points.reserve(path.points.size());
    for (const raster::Point& p : path.points) out.points.push_back(outer.apply(map(inner.apply(p))));
    return out;
}

}  // namespace player
