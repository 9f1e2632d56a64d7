/*
 * Works out where clips and their contents lie, in twips, and whether a point hits them. Bounds
 * climb from the leaves: objectBounds gives a box in the object's own space, and clipBounds or a
 * button's branch maps it through the child's matrix into the parent's and merges it. Hit tests go
 * down instead, multiplying the matrix to the stage by one placement per level until a shape is
 * drawn onto a single pixel or a text or video box is compared. Both walks recurse through nested
 * sprites and keep no state between calls.
 */
#include "player/display/clip_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "player/display/button_instance.h"
#include "player/format/bit_reader.h"
#include "player/format/records.h"

namespace player {
namespace {

constexpr double TWIPS_PER_PIXEL = 20;

// An empty box is replaced, not merged with a default one, which would stretch the result to (0,
// 0).
void grow(std::optional<Box>& box, const Box& part) {
    if (box) {
        box->include(part);
    } else {
        box = part;
    }
}

// The box around the edges' points; curves count by their control points, which may reach a
// little past the curve itself.
std::optional<Box> edgeBounds(const Shape& shape) {
    std::optional<Box> box;
    auto addPath = [&](const raster::Path& path) {
        for (const raster::Point& p : path.points) {
            // The first point seeds a box of zero size, so a shape far from the origin does not
            // take the origin in.
            if (!box) box = Box{p.x, p.x, p.y, p.y};
            box->include(p.x, p.y);
        }
    };
    for (const ShapeLayer& layer : shape.layers) {
        for (const auto& fill : layer.fills) addPath(fill.path);
        for (const auto& line : layer.lines) addPath(line.path);
    }
    return box;
}

// The box is read from the tag's body on each call. The two bytes ahead of the rectangle have to
// be consumed first, and a body that ends too early gives nullopt.
std::optional<Box> staticTextBounds(std::uint16_t id, CharacterLibrary& characters) {
    const auto& dictionary = characters.movie().dictionary;
    const auto found = dictionary.find(id);
    if (found == dictionary.end()) return std::nullopt;
    ByteReader in(found->second.body);
    in.u16();
    const Rect r = readRect(in);
    if (!in.ok()) return std::nullopt;
    return Box{double(r.xMin), double(r.xMax), double(r.yMin), double(r.yMax)};
}

bool shapeCovers(const Shape& shape, const Affine& toStage, double stageX, double stageY) {
    // A one-pixel surface (one stage pixel) centred on the point: what covers its pixel hits.
    const Affine toPixel{1 / TWIPS_PER_PIXEL, 0, 0, 1 / TWIPS_PER_PIXEL, 0.5 - stageX / TWIPS_PER_PIXEL,
                         0.5 - stageY / TWIPS_PER_PIXEL};
    // toStage applies first. For the stage point (200, 100) the x translation is 0.5 - 200 / 20 =
    // -9.5, so the point lands on 200 / 20 - 9.5 = 0.5, the middle of the only pixel.
    const Affine full = toPixel * toStage;
    const raster::Matrix device = full.toRaster();
    std::uint32_t pixel = 0;
    raster::Canvas canvas(&pixel, 1, 1, 4);
    raster::Mask mask(1, 1);
    // The path is transformed but the stroke width is a single number, so it takes the geometric
    // mean of the two axis scales: 4 and 1 give 2. The 1/20 of toPixel is in it, which turns
    // widths into pixels.
    const float scale = static_cast<float>(std::sqrt(std::fabs(full.a * full.d - full.b * full.c)));
    for (const ShapeLayer& layer : shape.layers) {
        for (const auto& fill : layer.fills) {
            canvas.fillMask(fill.path.transformed(device), shape.rule, mask);
            if (mask.coverage()[0] > 0) return true;
        }
        for (const auto& line : layer.lines) {
            raster::Stroke stroke;
            // The floor keeps a line that has a width from turning into a zero-width one when the
            // matrix shrinks it to almost nothing.
            stroke.width = line.style.width > 0 ? std::max(line.style.width * scale, 1e-3f) : 0.0f;
            stroke.startCap = line.style.startCap;
            stroke.endCap = line.style.endCap;
            stroke.join = line.style.join;
            stroke.miterLimit = line.style.miterLimit;
            raster::Paint paint;
            // Opaque white on a pixel that starts at 0: any value other than 0 afterwards means
            // the line touched it.
            paint.source = 0xFFFFFFFFu;
            canvas.strokePath(line.path.transformed(device), stroke, paint);
            if (pixel != 0) return true;
        }
    }
    return false;
}

bool coversPoint(const TimelineInstance& clip, const Affine& toStage, double x, double y) {
    if (clip.drawing && shapeCovers(clip.drawing->shape(), toStage, x, y)) return true;
    for (const auto& [depth, object] : clip.displayList) {
        // The filter sits here and not in objectCoversPoint, so a caller can still test a mask by
        // passing it directly.
        if (!object.visible || object.clipDepth > 0) continue;
        if (objectCoversPoint(object, toStage * Affine::of(object.matrix), clip.characters, x, y)) return true;
    }
    return false;
}

}  // namespace

bool objectCoversPoint(const DisplayObject& object, const Affine& toStage, CharacterLibrary& characters, double x,
                       double y) {
    if (object.sprite) return coversPoint(*object.sprite, toStage, x, y);
    Character* character = characters.find(object.characterId);
    if (!character) return false;
    if (const auto* shape = std::get_if<Shape>(character)) return shapeCovers(*shape, toStage, x, y);
    if (std::holds_alternative<StaticText>(*character) || std::holds_alternative<EditTextChar>(*character) ||
        std::holds_alternative<VideoChar>(*character)) {
        // Text and video count by their box.
        const auto box = objectBounds(object, characters, true);
        // The point is taken back into the object's space instead of mapping the box out, since
        // the upright box around a rotated one would hit outside the text. A singular matrix hits
        // nothing, and points on the box's edge count.
        Affine back;
        if (!box || !toStage.invert(back)) return false;
        double lx = x, ly = y;
        back.apply(lx, ly);
        return lx >= box->xMin && lx <= box->xMax && ly >= box->yMin && ly <= box->yMax;
    }
    return false;
}

raster::Matrix Affine::toRaster() const {
    return {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
            static_cast<float>(d), static_cast<float>(tx), static_cast<float>(ty)};
}

void Affine::apply(double& x, double& y) const {
    // Both results are computed before either is stored, because y' still needs the old x.
    const double nx = a * x + c * y + tx;
    const double ny = b * x + d * y + ty;
    x = nx;
    y = ny;
}

bool Affine::invert(Affine& inverse) const {
    const double det = a * d - b * c;
    // On failure the output is left untouched.
    if (!std::isfinite(det) || det == 0) return false;
    Affine r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // The translation is undone after the linear part: with a = 2 and tx = 10, r.a is 0.5 and r.tx
    // is -5, so 3 goes to 16 and back to 3.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    inverse = r;  // inverse may be this matrix
    return true;
}

Affine operator*(const Affine& o, const Affine& i) {
    return {o.a * i.a + o.c * i.b, o.b * i.a + o.d * i.b, o.a * i.c + o.c * i.d,
            o.b * i.c + o.d * i.d, o.a * i.tx + o.c * i.ty + o.tx, o.b * i.tx + o.d * i.ty + o.ty};
}

void Box::include(double x, double y) {
    xMin = std::min(xMin, x);
    xMax = std::max(xMax, x);
    yMin = std::min(yMin, y);
    yMax = std::max(yMax, y);
}

void Box::include(const Box& other) {
    include(other.xMin, other.yMin);
    include(other.xMax, other.yMax);
}

// Boxes that merely touch overlap: 0..10 and 10..20 do.
bool Box::overlaps(const Box& other) const {
    return xMin <= other.xMax && other.xMin <= xMax && yMin <= other.yMax && other.yMin <= yMax;
}

// All four corners are needed, as rotation can make any of them the extreme. A quarter turn (b =
// 1, c = -1) takes x 0..10, y 0..4 to x -4..0, y 0..10.
Box mapBox(const Box& box, const Affine& m) {
    double x = box.xMin, y = box.yMin;
    m.apply(x, y);
    Box out{x, x, y, y};
    for (const auto& [cx, cy] : {std::pair{box.xMax, box.yMin}, std::pair{box.xMin, box.yMax}, std::pair{box.xMax, box.yMax}}) {
        double px = cx, py = cy;
        m.apply(px, py);
        out.include(px, py);
    }
    return out;
}

Affine clipToStage(const TimelineInstance& clip) {
    Affine m;
    // Each parent's matrix goes on the left, so the innermost applies first. The walk ends at a
    // clip without a placement, and such a clip itself gives the identity.
    for (const TimelineInstance* t = &clip; t && t->placement; t = t->parent) m = Affine::of(t->placement->matrix) * m;
    return m;
}

std::optional<Box> objectBounds(const DisplayObject& object, CharacterLibrary& characters, bool withStrokes) {
    if (object.sprite) return clipBounds(*object.sprite, withStrokes);
    if (object.button) {
        // What its current state shows.
        std::optional<Box> box;
        for (const auto& [key, child] : object.button->children()) {
            const auto own = objectBounds(child, characters, withStrokes);
            if (own) grow(box, mapBox(*own, Affine::of(child.matrix)));
        }
        return box;
    }
    Character* character = characters.find(object.characterId);
    if (!character) return std::nullopt;
    if (const auto* shape = std::get_if<Shape>(character)) {
        // Without strokes the box comes from the edges, since the shape's stored bounds are used
        // only when line widths count.
        if (!withStrokes) return edgeBounds(*shape);
        const Rect& r = shape->bounds;
        return Box{double(r.xMin), double(r.xMax), double(r.yMin), double(r.yMax)};
    }
    if (const auto* video = std::get_if<VideoChar>(character)) {
        // The video's size is in pixels: a width of 320 becomes 6400 twips.
        return Box{0, double(video->def.width) * 20, 0, double(video->def.height) * 20};
    }
    if (std::holds_alternative<StaticText>(*character)) return staticTextBounds(object.characterId, characters);
    if (const auto* edit = std::get_if<EditTextChar>(character)) {
        const Rect& r = edit->def.bounds;
        return Box{double(r.xMin), double(r.xMax), double(r.yMin), double(r.yMax)};
    }
    return std::nullopt;
}

std::optional<Box> clipBounds(const TimelineInstance& clip, bool withStrokes) {
    std::optional<Box> box;
    if (clip.drawing) {
        if (const auto drawn = clip.drawing->bounds(withStrokes)) grow(box, {drawn->xMin, drawn->xMax, drawn->yMin, drawn->yMax});
    }
    for (const auto& [depth, object] : clip.displayList) {
        // Invisible objects and masks count here, unlike in the hit test.
        if (const auto own = objectBounds(object, clip.characters, withStrokes)) grow(box, mapBox(*own, Affine::of(object.matrix)));
    }
    return box;
}

// Scale 200 by 100 turned by 90 degrees gives a = 0, b = 2, c = -1, d = 0, up to rounding.
raster::Matrix matrixOf(const ScriptGeometry& g, const raster::Matrix& from) {
    const double r = g.rotation * std::numbers::pi / 180;
    const double sx = g.xscale / 100, sy = g.yscale / 100;
    raster::Matrix m = from;
    m.a = static_cast<float>(sx * std::cos(r));
    m.b = static_cast<float>(sx * std::sin(r));
    m.c = static_cast<float>(-sy * std::sin(r));
    m.d = static_cast<float>(sy * std::cos(r));
    return m;
}

ScriptGeometry geometryOf(const raster::Matrix& m) {
    ScriptGeometry g;
    const double a = m.a, b = m.b, c = m.c, d = m.d;
    g.xscale = 100 * std::sqrt(a * a + b * b);
    g.yscale = 100 * std::sqrt(c * c + d * d);
    // A mirror is always put on y, so xscale is never negative. A matrix flipped in x (a = -1, d =
    // 1) reads as yscale -100 and rotation 180, from which matrixOf rebuilds the same matrix. Skew
    // is lost, as rotation follows the x axis alone.
    if (a * d - b * c < 0) g.yscale = -g.yscale;
    g.rotation = std::atan2(b, a) * 180 / std::numbers::pi;
    return g;
}

// The visibility of the clip itself and of its parents is not looked at, only that of the objects
// inside it.
bool clipCoversPoint(const TimelineInstance& clip, double stageX, double stageY) {
    return coversPoint(clip, clipToStage(clip), stageX, stageY);
}

}  // namespace player
