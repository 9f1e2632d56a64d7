// The properties clips and buttons both keep in their placement: position, scale and rotation in
// its matrix, size from the bounds of what the object shows, alpha in its colour transform, and
// the pointer in the object's space. Reads are in px, percent and degrees; writes ignore values
// that are not finite and leave the placement out of the timeline's moves from then on.
#pragma once

#include <optional>

#include "player/display/clip_geometry.h"
#include "player/display/timeline.h"

namespace player {

enum class Axis { X, Y };
enum class GeometryPart { XScale, YScale, Rotation };

double positionOf(const DisplayObject& placed, Axis axis);
void setPosition(DisplayObject& placed, Axis axis, double px);

// What scripts wrote, or what the matrix stands for.
ScriptGeometry currentGeometry(const DisplayObject& placed);
void setGeometry(DisplayObject& placed, GeometryPart part, double value);

// own: the bounds of what the object shows in its own space; the size is that box in the space
// of the object's parent, px (0 for an object that shows nothing).
double sizeOf(const std::optional<Box>& own, const raster::Matrix& m, Axis axis);
// Scales the object so that its size becomes px; one that shows nothing, or has no size along
// the axis, keeps its scale.
void setSize(DisplayObject& placed, const std::optional<Box>& own, Axis axis, double px);

double alphaOf(const DisplayObject& placed);
void setAlpha(DisplayObject& placed, double percent);

// The stage point (px) in the space toStage maps from, px; 0 when nothing maps back.
double pointIn(const Affine& toStage, double stageX, double stageY, Axis axis);

}  // namespace player
