/*
 * Converts between the px, percent and degrees scripts use and the twips, matrix and 8.8 alpha a
 * placement holds. Scale, rotation and size writes share one path: take the current geometry,
 * change one part, rebuild the matrix from it and lock it. Position and alpha are written straight
 * into the matrix and the colour transform, each with its lock.
 */
#include "player/display/placement_properties.h"

#include <algorithm>
#include <cmath>

namespace player {
namespace {

constexpr double TWIPS = 20;

// Degrees brought into -180 ... 180.
double normalisedDegrees(double degrees) {
    // fmod keeps the sign and stays within one turn, so a single correction is enough: 270 becomes
    // -90, and -540 becomes -180.
    double r = std::fmod(degrees, 360.0);
    if (r > 180) r -= 360;
    if (r < -180) r += 360;
    return r;
}

// The written numbers are kept beside the matrix, so that the next write starts from them through
// currentGeometry and not from values worked back out of the matrix.
void lockGeometry(DisplayObject& placed, const ScriptGeometry& geometry) {
    placed.geometry = geometry;
    placed.matrix = matrixOf(geometry, placed.matrix);
    placed.matrixLocked = true;
}

}  // namespace

double positionOf(const DisplayObject& placed, Axis axis) {
    return double(axis == Axis::X ? placed.matrix.tx : placed.matrix.ty) / TWIPS;
}

// Stored as whole twips.
void setPosition(DisplayObject& placed, Axis axis, double px) {
    // Cut toward zero: 1.27 px is 25.4 twips, stored as 25 and read back as 1.25. The check comes
    // after the product, so an overflow there is refused too.
    const double twips = std::trunc(px * TWIPS);
    if (!std::isfinite(twips) || std::fabs(twips) > 1e9) return;
    (axis == Axis::X ? placed.matrix.tx : placed.matrix.ty) = static_cast<float>(twips);
    placed.matrixLocked = true;
}

ScriptGeometry currentGeometry(const DisplayObject& placed) {
    return placed.geometry ? *placed.geometry : geometryOf(placed.matrix);
}

void setGeometry(DisplayObject& placed, GeometryPart part, double value) {
    if (!std::isfinite(value)) return;
    ScriptGeometry g = currentGeometry(placed);
    switch (part) {
    case GeometryPart::XScale: g.xscale = value; break;
    case GeometryPart::YScale: g.yscale = value; break;
    case GeometryPart::Rotation: g.rotation = normalisedDegrees(value); break;
    }
    lockGeometry(placed, g);
}

double sizeOf(const std::optional<Box>& own, const raster::Matrix& m, Axis axis) {
    if (!own) return 0;
    const Box box = mapBox(*own, Affine::of(m));
    return (axis == Axis::X ? box.xMax - box.xMin : box.yMax - box.yMin) / TWIPS;
}

// The scale grows with the size.
void setSize(DisplayObject& placed, const std::optional<Box>& own, Axis axis, double px) {
    const double old = sizeOf(own, placed.matrix, axis);
    // A zero size has no ratio to scale by. Otherwise, unrotated, an object 50 px wide at xscale
    // 50 that is set to 75 px gets 50 * 75 / 50 = 75.
    if (old == 0 || !std::isfinite(px)) return;
    ScriptGeometry g = currentGeometry(placed);
    (axis == Axis::X ? g.xscale : g.yscale) *= px / old;
    lockGeometry(placed, g);
}

// The 8.8 multiplier.
double alphaOf(const DisplayObject& placed) { return placed.colorTransform.multA * 100.0 / 256.0; }

void setAlpha(DisplayObject& placed, double percent) {
    if (!std::isfinite(percent)) return;
    // 50 percent is 128, but 33 percent is 84.48, stored as 84 and read back as 32.8125. Clamping
    // before the cast keeps the value within 16 bits.
    const double multiplier = std::trunc(percent * 256 / 100);
    placed.colorTransform.multA = static_cast<std::int16_t>(std::clamp(multiplier, -32768.0, 32767.0));
    placed.colorLocked = true;
}

double pointIn(const Affine& toStage, double stageX, double stageY, Axis axis) {
    Affine back;
    // A mapping squashed flat has no inverse, so no point can be given.
    if (!toStage.invert(back)) return 0;
    double x = stageX * TWIPS, y = stageY * TWIPS;
    back.apply(x, y);
    return (axis == Axis::X ? x : y) / TWIPS;
}

}  // namespace player
