// Writes the tween sample movie (tween.swf) with the tests' movie and scene writers: 36 frames over a
// slate-blue backdrop. On the left a morph shape eases from a gold five-pointed star into a rose
// circle (edges, radial gradient and outline all blend with the ratio) while turning a fifth of a
// circle, and casts a soft drop shadow to the lower right. On the right a teal rounded tile turns an
// eighth, into a diamond, with an inner bevel lit from the upper left and a gold glow that spreads.
// PlaceObject3 gives the morph its shadow once, and each move after it changes only the matrix and
// the ratio; the tile gets its filter list again every frame for the glow. The last frame stops.
// Run by hand: cmake --build <build> --target sample_movies (it writes into samples/movies).
#include <cmath>
#include <numbers>

#include "tests/animsnap/sample_writer_main.h"
#include "tests/player/movie_writer.h"
#include "tests/player/scene_writer.h"

namespace {

using namespace movie_writer;
using namespace scene_writer;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr std::int32_t TWIPS = 20;
constexpr int FRAMES = 36;
constexpr double PI = std::numbers::pi;

// Where the pieces stand on the stage, in pixels.
constexpr std::int32_t MORPH_X = 96, MORPH_Y = 112;
constexpr std::int32_t TILE_X = 236, TILE_Y = 112;
constexpr std::int32_t STAR_OUTER = 62, STAR_INNER = 26, CIRCLE = 50;
constexpr std::int32_t TILE_HALF = 35, TILE_CORNER = 14;
constexpr int POINTS = 10;  // the star's corners, one circle arc for each of its edges

enum : std::uint16_t { BACKDROP = 1, MORPH = 2, TILE = 3 };
enum : std::uint16_t { BACKDROP_DEPTH = 1, MORPH_DEPTH = 2, TILE_DEPTH = 3 };

std::int32_t twips(double pixels) { return static_cast<std::int32_t>(std::lround(pixels * TWIPS)); }

Matrix rotation(double radians, std::int32_t x, std::int32_t y, double scale = 1) {
    const double c = std::cos(radians) * scale, s = std::sin(radians) * scale;
    return {c, c, s, -s, x, y};
}

// A radial gradient square reaching radius pixels from the shape's origin.
Matrix radialReach(double radius) { return Matrix::scale(twips(radius) / 16384.0, twips(radius) / 16384.0); }

// Slow in, slow out.
double ease(double t) { return t * t * (3 - 2 * t); }

Bytes backdrop() {
    ShapeBuilder shape;
    shape.setFill1(shape.addFill(FillStyle::linear(rotation(PI / 2, twips(WIDTH / 2.0), twips(HEIGHT / 2.0),
                                                            twips(HEIGHT / 2.0) / 16384.0),
                                                   {{0, 0xFF9DB3D6}, {255, 0xFF56698E}})));
    const Rect stage{0, twips(WIDTH), 0, twips(HEIGHT)};
    shape.rectangle(stage);
    return shape.shapeBody(BACKDROP, stage, 3);
}

// Corner i of the star and the circle's point at the same angle, the first at the top, clockwise.
double cornerAngle(int i) { return -PI / 2 + i * 2 * PI / POINTS; }

Bytes starToCircle() {
    Morph morph;
    const std::int32_t reach = twips(STAR_OUTER + 2);
    morph.startBounds = {-reach, reach, -reach, reach};
    const std::int32_t round = twips(CIRCLE + 2);
    morph.endBounds = {-round, round, -round, round};

    MorphFill fill;
    fill.type = 0x12;
    fill.startMatrix = radialReach(STAR_OUTER);
    fill.endMatrix = radialReach(CIRCLE);
    fill.stops = {{0, 0, 0xFFFFF2A0, 0xFFFFD0DC}, {120, 110, 0xFFFFC21A, 0xFFE8507A}, {255, 255, 0xFFE07000, 0xFF8C1442}};
    morph.fills.push_back(fill);
    morph.lines.push_back(MorphLine{2 * TWIPS, 3 * TWIPS, 0xFFA04E00, 0xFF64102E});

    morph.start.setFill1(1);
    morph.start.setLine(1);
    morph.start.moveTo(0, -twips(STAR_OUTER));
    morph.end.moveTo(0, -twips(CIRCLE));
    // Each straight star edge pairs with one arc, so the points slide out to the circle as it blends.
    const double arcControl = CIRCLE / std::cos(PI / POINTS);
    for (int i = 1; i <= POINTS; ++i) {
        const double a = cornerAngle(i), mid = cornerAngle(i) - PI / POINTS;
        const double r = i % 2 == 0 ? STAR_OUTER : STAR_INNER;
        morph.start.lineTo(twips(r * std::cos(a)), twips(r * std::sin(a)));
        morph.end.curveTo(twips(arcControl * std::cos(mid)), twips(arcControl * std::sin(mid)),
                          twips(CIRCLE * std::cos(a)), twips(CIRCLE * std::sin(a)));
    }
    return morphShapeBody(MORPH, morph);
}

Bytes roundedTile() {
    ShapeBuilder shape;
    const double diagonal = TILE_HALF * std::numbers::sqrt2;
    shape.setFill1(shape.addFill(
        FillStyle::linear(rotation(PI / 4, 0, 0, twips(diagonal) / 16384.0), {{0, 0xFF8AF2DE}, {255, 0xFF167E86}})));
    const std::int32_t h = twips(TILE_HALF), c = twips(TILE_CORNER);
    shape.moveTo(-h + c, -h);
    shape.lineTo(h - c, -h);
    shape.curveTo(h, -h, h, -h + c);
    shape.lineTo(h, h - c);
    shape.curveTo(h, h, h - c, h);
    shape.lineTo(-h + c, h);
    shape.curveTo(-h, h, -h, h - c);
    shape.lineTo(-h, -h + c);
    shape.curveTo(-h, -h, -h + c, -h);
    return shape.shapeBody(TILE, {-h, h, -h, h}, 3);
}

Bytes shadow() {
    return filterList({dropShadowFilter(0x8C101830u, 10, 10, PI / 4, 12, 1, false, false, true, 2)});
}

// The tile's bevel and its glow, whose blur spreads as the tween goes on (t from 0 to 1).
Bytes tileFilters(double t) {
    const double blur = 6 + 18 * t;
    return filterList({bevelFilter(0xB0183840u, 0xD0FFFFFFu, 5, 5, PI / 4, 4, 1.2, true, false, false, 2),
                       glowFilter(0xFFFFC84Au, blur, blur, 2, false, false, 2)});
}

Bytes tweenMovie() {
    MovieWriter movie(WIDTH, HEIGHT);
    movie.frameRate88 = 24 << 8;
    movie.background(0x56698E);
    movie.tag(code::DefineShape3, backdrop(), true);
    movie.tag(scene_tag::DefineMorphShape, starToCircle(), true);
    movie.tag(code::DefineShape3, roundedTile(), true);
    movie.place2(Place::object(BACKDROP_DEPTH, BACKDROP));
    for (int frame = 0; frame < FRAMES; ++frame) {
        const double t = ease(static_cast<double>(frame) / (FRAMES - 1));
        Place3 morph;
        morph.depth = MORPH_DEPTH;
        morph.move = frame > 0;
        morph.characterId = frame == 0 ? MORPH : 0;
        // A fifth of a turn brings the star back onto itself, so the circle's gradient ends upright.
        morph.matrix = rotation(-2 * PI / 5 * (1 - t), twips(MORPH_X), twips(MORPH_Y));
        morph.ratio = static_cast<std::uint16_t>(std::lround(65535 * t));
        if (frame == 0) morph.filters = shadow();
        movie.tag(code::PlaceObject3, placeObject3Body(morph), true);

        Place3 tile;
        tile.depth = TILE_DEPTH;
        tile.move = frame > 0;
        tile.characterId = frame == 0 ? TILE : 0;
        tile.matrix = rotation(PI / 4 * t, twips(TILE_X), twips(TILE_Y));
        tile.filters = tileFilters(t);
        movie.tag(code::PlaceObject3, placeObject3Body(tile), true);

        if (frame == FRAMES - 1) movie.actions(Actions().stop());
        movie.showFrame();
    }
    return movie.finish(true);
}

}  // namespace

int main(int argc, char** argv) {
    return sample_writer::writeSample(argc, argv, "write_tween_sample", "tween.swf", tweenMovie);
}
