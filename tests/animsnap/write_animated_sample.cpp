// Writes the animated sample movie (orbit.swf) with the tests' movie writer: a radial-gradient sun,
// a planet orbiting it across 24 frames, two copies of a spinning-star sprite with its own 12-frame
// timeline, a bitmap-filled ground strip, a frame label and a Stop on the last frame.
// Run by hand: cmake --build <build> --target sample_movies (it writes into samples/movies).
#include <cmath>
#include <numbers>
#include <vector>

#include "tests/animsnap/sample_writer_main.h"
#include "tests/player/movie_writer.h"

namespace {

using namespace movie_writer;

// Shape coordinates and translations in SWF are in twips, twenty to a pixel.
constexpr std::int32_t TWIPS = 20;
constexpr int FRAMES = 24;
// Half of FRAMES, so the sprite's timeline runs through twice during one orbit.
constexpr int SPRITE_FRAMES = 12;

// Character ids share one dictionary in the movie, so each must be unique.
enum : std::uint16_t { SUN = 1, STAR = 2, SPINNING_STAR = 3, TILE = 4, GROUND = 5, PLANET = 6, RING = 7 };

// Equal scales with opposite skews turn and scale without distortion; x and y are in twips.
Matrix rotation(double radians, std::int32_t x, std::int32_t y, double scale = 1) {
    double c = std::cos(radians) * scale;
    double s = std::sin(radians) * scale;
    return {c, c, s, -s, x, y};
}

Bytes sun() {
    ShapeBuilder shape;
    const std::int32_t radius = 46 * TWIPS;
    // A gradient square reaches 16384 units from its centre, so 920 / 16384, about 0.056, puts the
    // last colour stop exactly on the sun's rim.
    double toRadius = radius / 16384.0;
    shape.setFill1(shape.addFill(FillStyle::radial(Matrix::scale(toRadius, toRadius),
                                                   {{0, 0xFFFFF7B0}, {150, 0xFFFFC020}, {255, 0xFFE05010}})));
    shape.ellipse(0, 0, radius, radius);
    return shape.shapeBody(SUN, {-radius, radius, -radius, radius}, 3);
}

// Ten corners alternate between radii of 14 and 6 px, 36 degrees apart. The first angle is -90
// degrees, which points up because y grows downwards: corner 0 is (0, -280) twips. The version 4
// body goes with the DefineShape4 tag in orbitMovie(), which miter joins need.
Bytes star() {
    ShapeBuilder shape;
    shape.setFill1(shape.addFill(FillStyle::solid(0xFFFFFFFF)));
    LineStyle outline = LineStyle::solid(2 * TWIPS, 0xFF80C0FF);
    outline.join = 2;  // miter
    outline.miterLimit = 4;
    shape.setLine(shape.addLine(outline));
    std::vector<std::pair<std::int32_t, std::int32_t>> points;
    for (int i = 0; i < 10; ++i) {
        double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        double radius = (i % 2 == 0 ? 14 : 6) * TWIPS;
        points.emplace_back(static_cast<std::int32_t>(std::lround(radius * std::cos(angle))),
                            static_cast<std::int32_t>(std::lround(radius * std::sin(angle))));
    }
    shape.polygon(points);
    const std::int32_t extent = 16 * TWIPS;
    return shape.shapeBody(STAR, {-extent, extent, -extent, extent}, 4);
}

// Places the star once at depth 1 of the sprite's own display list, then changes just its matrix
// in the later frames.
Bytes spinningStar() {
    TagList timeline;
    timeline.place2(Place::object(1, STAR, rotation(0, 0, 0)));
    timeline.showFrame();
    for (int frame = 1; frame < SPRITE_FRAMES; ++frame) {
        Place turn = Place::change(1);
        turn.hasMatrix = true;
        // Each frame adds 72 / 12 = 6 degrees. Frame 11 stands at 66, and the next step would be
        // 72, which looks the same as 0 on a five-pointed star, so the loop has no jump.
        turn.matrix = rotation(frame * 2 * std::numbers::pi / 5 / SPRITE_FRAMES, 0, 0);
        timeline.place2(turn);
        timeline.showFrame();
    }
    return spriteBody(SPINNING_STAR, timeline);
}

Bytes tile() {
    std::vector<std::uint32_t> pixels(16 * 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            bool stone = ((x / 8) + (y / 8)) % 2 == 0;
            // The shade runs from 0 to 23 and is added to green on stone squares, to red on the
            // others. The highest sums, 0x6A + 23 and 0x3A + 23, stay below 256, so nothing
            // carries into the next channel.
            std::uint32_t shade = static_cast<std::uint32_t>((x * 3 + y * 5) % 24);
            pixels[y * 16 + x] = stone ? 0xFF4A6A30u + (shade << 8) : 0xFF3A5A26u + (shade << 16);
        }
    }
    return losslessBody(TILE, 16, 16, pixels, true);
}

Bytes planet() {
    ShapeBuilder shape;
    // The gradient reaches 18 px from the centre but the disc only 14, so the two end colours fall
    // outside the planet.
    shape.setFill1(shape.addFill(FillStyle::linear(rotation(std::numbers::pi / 4, 0, 0, 18.0 * TWIPS / 16384),
                                                   {{0, 0xFF9FD8FF}, {255, 0xFF1F4F9F}})));
    shape.ellipse(0, 0, 14 * TWIPS, 14 * TWIPS);
    return shape.shapeBody(PLANET, {-14 * TWIPS, 14 * TWIPS, -14 * TWIPS, 14 * TWIPS}, 3);
}

Bytes ring() {
    // The orbit: a thin translucent outline with an empty middle (two ellipses, even-odd).
    ShapeBuilder shape;
    shape.setFill1(shape.addFill(FillStyle::solid(0x60FFFFFF)));
    // The radii lie one pixel either side of the 100 by 60 px path in orbitPosition(), so the
    // planet's centre follows the middle of the band; change them together.
    shape.ellipse(0, 0, 101 * TWIPS, 61 * TWIPS);
    shape.ellipse(0, 0, 99 * TWIPS, 59 * TWIPS);
    return shape.shapeBody(RING, {-101 * TWIPS, 101 * TWIPS, -61 * TWIPS, 61 * TWIPS}, 3);
}

// Steps of 15 degrees: frame 0 is at (260, 110) px and frame 6 at (160, 170), below the sun. Frame
// 23 stops one step short of the start, so no position repeats. The closest approach, 60 px,
// equals the sun's 46 plus the planet's 14, so they touch without overlapping.
Matrix orbitPosition(int frame) {
    double angle = 2 * std::numbers::pi * frame / FRAMES;
    return Matrix::translate(static_cast<std::int32_t>(std::lround((160 + 100 * std::cos(angle)) * TWIPS)),
                             static_cast<std::int32_t>(std::lround((110 + 60 * std::sin(angle)) * TWIPS)));
}

// Definitions come before the placements that use them, the star before its sprite and the tile
// before the ground it fills. Higher depths are drawn on top, which leaves the planet, at 6, above
// its ring.
Bytes orbitMovie() {
    MovieWriter movie(320, 240);
    movie.background(0x0B1630);
    movie.tag(code::DefineShape3, sun(), true);
    movie.tag(code::DefineShape4, star(), true);
    movie.tag(code::DefineSprite, spinningStar(), true);
    movie.tag(code::DefineBitsLossless2, tile(), true);
    movie.tag(code::DefineShape3, bitmapShape(GROUND, TILE, {0, 320 * TWIPS, 200 * TWIPS, 240 * TWIPS}, true), true);
    movie.tag(code::DefineShape3, planet(), true);
    movie.tag(code::DefineShape3, ring(), true);
    movie.label("start");
    movie.place2(Place::object(1, RING, Matrix::translate(160 * TWIPS, 110 * TWIPS)));
    movie.place2(Place::object(2, SUN, Matrix::translate(160 * TWIPS, 110 * TWIPS)));
    movie.place2(Place::object(3, GROUND));
    movie.place2(Place::object(4, SPINNING_STAR, Matrix::translate(40 * TWIPS, 40 * TWIPS)));
    movie.place2(Place::object(5, SPINNING_STAR, rotation(0.3, 285 * TWIPS, 55 * TWIPS, 0.6)));
    movie.place2(Place::object(6, PLANET, orbitPosition(0)));
    movie.showFrame();
    for (int frame = 1; frame < FRAMES; ++frame) {
        // The change finds the planet by its depth, so this number must match the placement above.
        Place move = Place::change(6);
        move.hasMatrix = true;
        move.matrix = orbitPosition(frame);
        movie.place2(move);
        // Actions belong to the frame closed by the next showFrame(), so the stop goes in before
        // it. It holds the main timeline only; the star sprites keep turning.
        if (frame == FRAMES - 1) movie.actions(Actions().stop());
        movie.showFrame();
    }
    return movie.finish(true);
}

}  // namespace

int main(int argc, char** argv) {
    return sample_writer::writeSample(argc, argv, "write_animated_sample", "orbit.swf", orbitMovie);
}
