// The geometry scripts see of the display: matrices between a clip's space and the stage, the
// bounds of what a clip shows (its drawing, shapes, text, buttons and child clips) in any clip's
// space, matrices made from scale and rotation, and hit tests against the shapes. Everything here
// is in twips and doubles, so that the numbers scripts read back are exact where the tags' are.
#pragma once

#include <optional>

#include "player/display/character_library.h"
#include "player/display/timeline.h"
#include "player/raster/raster.h"

namespace player {

struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a*x + c*y + tx, y' = b*x + d*y + ty

    static Affine of(const raster::Matrix& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }
    raster::Matrix toRaster() const;
    void apply(double& x, double& y) const;
    // False when the matrix is singular (nothing maps back).
    bool invert(Affine& inverse) const;
};
Affine operator*(const Affine& outer, const Affine& inner);  // inner first

struct Box {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    void include(double x, double y);
    void include(const Box& other);
    bool overlaps(const Box& other) const;
};
// The box around a box mapped through m.
Box mapBox(const Box& box, const Affine& m);

// The clip's own space to the stage's (the level root's).
Affine clipToStage(const TimelineInstance& clip);

// What the object shows, in its own space (before its matrix); nullopt when it shows nothing.
// withStrokes: lines count with their width (getBounds), else only their edges (getRect).
std::optional<Box> objectBounds(const DisplayObject& object, CharacterLibrary& characters, bool withStrokes);
// What the clip shows (its drawing and every object on its list), in its own space.
std::optional<Box> clipBounds(const TimelineInstance& clip, bool withStrokes);

// The matrix of scale (percent) and rotation (degrees), keeping the translation of `from`. A
// negative y scale mirrors.
raster::Matrix matrixOf(const ScriptGeometry& geometry, const raster::Matrix& from);
// The scale and rotation a matrix stands for.
ScriptGeometry geometryOf(const raster::Matrix& m);

// Whether a fill or a line of the clip (or of the clips inside it) covers the stage point
// (twips). Invisible objects and masks are passed over.
bool clipCoversPoint(const TimelineInstance& clip, double stageX, double stageY);
// The same for one object, whatever it is (a mask too); toStage maps its own space to the stage.
bool objectCoversPoint(const DisplayObject& object, const Affine& toStage, CharacterLibrary& characters,
                       double stageX, double stageY);

}  // namespace player
