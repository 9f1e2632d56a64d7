// Path building and mapping; the Mask buffer.
#include "player/raster/raster.h"

#include <algorithm>

namespace player::raster {

// Records a path as verbs plus a separate list of points, where Move and Line own one point, Quad
// two and Close none, so both lists must grow in step.
void Path::moveTo(Point p) {
    verbs.push_back(Verb::Move);
    points.push_back(p);
}

void Path::lineTo(Point p) {
    verbs.push_back(Verb::Line);
    points.push_back(p);
}

void Path::quadTo(Point control, Point to) {
    verbs.push_back(Verb::Quad);
    points.push_back(control);
    points.push_back(to);
}

void Path::close() { verbs.push_back(Verb::Close); }

bool Path::empty() const { return verbs.empty(); }

void Path::clear() {
    verbs.clear();
    points.clear();
}

Path Path::transformed(const Matrix& m) const {
    Path out;
    out.verbs = verbs;
    out.points.reserve(points.size());
    // Mapping control points is enough, since an affine map preserves quadratic curves.
    for (Point p : points) out.points.push_back(m.apply(p));
    return out;
}

// Negative sides count as 0; coverage starts at zero.
Mask::Mask(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      coverage_(std::size_t(width_) * std::size_t(height_), 0) {}

}  // namespace player::raster
