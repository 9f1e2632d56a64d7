// Morph shapes: how the start and end edges pair up, what the ratio blends (edges, colours,
// gradients, matrices, line widths, bounds), the odd files (unknown fill type, a bad EndEdges
// offset, unequal edge counts), and morphs on the stage at their placement's ratio.
#include <gtest/gtest.h>

#include "player/format/morph_shape.h"
#include "player/format/movie_index.h"
#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"
#include "tests/player/scene_writer.h"

namespace {

using namespace scene_writer;
using movie_writer::FillStyle;
using movie_writer::MovieWriter;
using player_test::StubHost;

constexpr std::uint32_t RED = 0xFFFF0000u, BLUE = 0xFF0000FFu, WHITE = 0xFFFFFFFFu;

// A rectangle drawn clockwise from (x0, y0), filled with style 1 on its right.
Morph rectangleMorph(const Rect& from, const Rect& to, std::uint32_t fromArgb, std::uint32_t toArgb) {
    Morph m;
    m.startBounds = from;
    m.endBounds = to;
    m.fills.push_back(MorphFill::solid(fromArgb, toArgb));
    m.start.setFill1(1);
    m.start.rectangle(from);
    m.end.rectangle(to);
    return m;
}

player::MorphShape parse(const Bytes& body, bool version2 = false) {
    return player::parseMorphShape(version2 ? player::tag::DefineMorphShape2 : player::tag::DefineMorphShape, body);
}

const player::ShapeLayer& onlyLayer(const player::Shape& shape) {
    EXPECT_EQ(shape.layers.size(), 1u);
    return shape.layers.front();
}

TEST(MorphBlend, EdgesColourAndBoundsFollowTheRatio) {
    const Morph morph = rectangleMorph({0, 200, 0, 100}, {100, 500, 200, 400}, 0xFF000000u, 0x80FF6400u);
    const player::MorphShape parsed = parse(morphShapeBody(1, morph));
    ASSERT_TRUE(parsed.usable);
    ASSERT_EQ(parsed.startEdges.size(), 4u);
    ASSERT_EQ(parsed.endEdges.size(), 4u);
    struct Case {
        std::uint16_t ratio;
        float x0, y0, x1, y1;
        std::uint32_t argb;
    };
    const Case cases[] = {
        {0, 0, 0, 200, 100, 0xFF000000u},
        {65535, 100, 200, 500, 400, 0x80FF6400u},
        // t = 0.25: corners a quarter of the way, each channel rounded (alpha 223.25, red 63.75).
        {16384, 25, 50, 275, 175, 0xDF401900u},
    };
    for (const Case& c : cases) {
        const player::Shape shape = player::blendMorphShape(parsed, c.ratio);
        const auto& layer = onlyLayer(shape);
        ASSERT_EQ(layer.fills.size(), 1u) << c.ratio;
        EXPECT_EQ(layer.fills[0].style.color, c.argb) << c.ratio;
        const auto& points = layer.fills[0].path.points;
        ASSERT_EQ(points.size(), 5u) << c.ratio;  // a move and four edges
        EXPECT_NEAR(points[0].x, c.x0, 0.01) << c.ratio;
        EXPECT_NEAR(points[0].y, c.y0, 0.01) << c.ratio;
        EXPECT_NEAR(points[2].x, c.x1, 0.01) << c.ratio;
        EXPECT_NEAR(points[2].y, c.y1, 0.01) << c.ratio;
        EXPECT_NEAR(shape.bounds.xMax, c.x1, 1) << c.ratio;
        EXPECT_NEAR(shape.bounds.yMin, c.y0, 1) << c.ratio;
    }
}

TEST(MorphBlend, StraightEdgePairedWithACurveBendsFromItsMidpoint) {
    Morph morph;
    morph.startBounds = morph.endBounds = {0, 100, 0, 100};
    morph.lines.push_back(MorphLine{20, 20, 0xFF000000u, 0xFF000000u});
    morph.start.setLine(1);
    morph.start.moveTo(0, 0);
    morph.start.lineTo(100, 0);
    morph.end.moveTo(0, 0);
    morph.end.curveTo(50, 100, 100, 0);
    const player::Shape shape = player::blendMorphShape(parse(morphShapeBody(1, morph)), 32768);
    const auto& layer = onlyLayer(shape);
    ASSERT_EQ(layer.lines.size(), 1u);
    const auto& path = layer.lines[0].path;
    ASSERT_EQ(path.verbs.size(), 2u);
    EXPECT_EQ(path.verbs[1], player::raster::Path::Verb::Quad);
    // Control: halfway between the straight edge's midpoint (50, 0) and the curve's (50, 100).
    EXPECT_NEAR(path.points[1].x, 50, 0.01);
    EXPECT_NEAR(path.points[1].y, 50, 0.01);
    EXPECT_NEAR(path.points[2].x, 100, 0.01);
}

TEST(MorphBlend, LineWidthsGradientsAndMatricesInterpolateComponentByComponent) {
    Morph morph;
    morph.startBounds = morph.endBounds = {0, 100, 0, 100};
    MorphFill gradient;
    gradient.type = 0x13;
    gradient.startMatrix = Matrix::scale(0.01, 0.02, 100, 0);
    gradient.endMatrix = Matrix::scale(0.03, 0.04, 300, 200);
    gradient.stops = {{0, 100, 0xFF000000u, 0xFFFFFFFFu}, {200, 255, 0xFF0000FFu, 0x000000FFu}};
    gradient.startFocal = -0.5;
    gradient.endFocal = 0.5;
    morph.fills.push_back(gradient);
    morph.lines.push_back(MorphLine{200, 600, 0xFF000000u, 0xFF0000FFu});
    morph.start.setFill1(1);
    morph.start.setLine(1);
    morph.start.rectangle({0, 100, 0, 100});
    morph.end.rectangle({0, 100, 0, 100});
    const player::Shape shape = player::blendMorphShape(parse(morphShapeBody(1, morph, true), true), 32768);
    const auto& layer = onlyLayer(shape);
    ASSERT_EQ(layer.fills.size(), 1u);
    ASSERT_EQ(layer.lines.size(), 1u);
    const float t = 32768.0f / 65535.0f;
    EXPECT_NEAR(layer.lines[0].style.width, 200 + 400 * t, 0.01);
    EXPECT_EQ(layer.lines[0].style.fill.color, 0xFF000080u);
    const auto& g = layer.fills[0].style.gradient;
    ASSERT_EQ(g.kind, player::raster::Gradient::Kind::Focal);
    EXPECT_NEAR(g.toDevice.a, 0.01 + 0.02 * t, 1e-4);
    EXPECT_NEAR(g.toDevice.d, 0.02 + 0.02 * t, 1e-4);
    EXPECT_NEAR(g.toDevice.tx, 100 + 200 * t, 0.01);
    EXPECT_NEAR(g.toDevice.ty, 200 * t, 0.01);
    EXPECT_NEAR(g.focal, -0.5 + t, 1e-3);
    ASSERT_EQ(g.stops.size(), 2u);
    EXPECT_EQ(g.stops[0].ratio, 50);
    EXPECT_EQ(g.stops[1].ratio, 228);
    EXPECT_EQ(g.stops[0].argb, 0xFF808080u);
    EXPECT_EQ(g.stops[1].argb, 0x7F0000FFu);  // alpha 127.498
}

TEST(MorphBlend, EdgesBeyondTheShorterSideAreDropped) {
    Morph morph = rectangleMorph({0, 100, 0, 100}, {0, 100, 0, 100}, RED, RED);
    morph.end = ShapeBuilder{};
    morph.end.moveTo(0, 0);
    morph.end.lineTo(100, 0);
    morph.end.lineTo(100, 100);
    const player::Shape shape = player::blendMorphShape(parse(morphShapeBody(1, morph)), 0);
    EXPECT_EQ(onlyLayer(shape).fills[0].path.verbs.size(), 3u);  // a move and the two paired edges
}

TEST(MorphParse, OddFilesAreReadTheChosenWay) {
    const Morph good = rectangleMorph({0, 100, 0, 100}, {0, 300, 0, 300}, RED, BLUE);
    // An EndEdges offset of 0 or past the tag: the end edges follow the start edges.
    for (const std::uint32_t offset : {0u, 100000u}) {
        Morph odd = good;
        odd.offset = offset;
        const player::MorphShape parsed = parse(morphShapeBody(1, odd));
        ASSERT_TRUE(parsed.usable) << offset;
        ASSERT_EQ(parsed.endEdges.size(), 4u) << offset;
        EXPECT_EQ(parsed.endEdges[1].to.x, 300) << offset;
    }
    // An unknown fill type leaves nothing readable: the morph draws nothing.
    Morph unknown = good;
    unknown.fills[0].type = 0x20;
    const player::MorphShape parsed = parse(morphShapeBody(1, unknown));
    EXPECT_FALSE(parsed.usable);
    EXPECT_TRUE(player::blendMorphShape(parsed, 0).layers.empty());
    // Cut anywhere, parsing stays inside the bytes and keeps what it read.
    const Bytes whole = morphShapeBody(1, good);
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const player::MorphShape partial = parse(cut);
        EXPECT_LE(partial.startEdges.size(), 4u);
        player::blendMorphShape(partial, 30000);
    }
}

// A morph on the stage: placed at ratio 0, then moved by ratio alone each frame, as tweens do.
TEST(MorphOnStage, DrawsTheShapeOfItsPlacementsRatio) {
    MovieWriter movie(100, 100);
    movie.background(0xFFFFFF);
    movie.tag(scene_tag::DefineMorphShape, morphShapeBody(1, rectangleMorph({0, 400, 0, 400}, {0, 2000, 0, 1200}, RED, BLUE)));
    movie.tag(movie_writer::code::PlaceObject2, placeRatioBody(1, 1, 0, false));
    movie.showFrame();
    movie.tag(movie_writer::code::PlaceObject2, placeRatioBody(1, 0, 32768, true));
    movie.showFrame();
    movie.tag(movie_writer::code::PlaceObject2, placeRatioBody(1, 0, 65535, true));
    movie.showFrame();
    StubHost host(100, 100);
    ASSERT_TRUE(host.load(movie.finish()));
    host.step();
    EXPECT_EQ(host.pixel(10, 10), RED);
    EXPECT_EQ(host.pixel(30, 10), WHITE);  // beyond 20 px
    host.step();
    // Halfway: (0,0)-(60,40) px; red 127.498 and blue 127.502 round apart.
    EXPECT_EQ(host.pixel(55, 35), 0xFF7F0080u);
    EXPECT_EQ(host.pixel(65, 35), WHITE);
    EXPECT_EQ(host.pixel(55, 45), WHITE);
    host.step();
    EXPECT_EQ(host.pixel(95, 55), BLUE);
    EXPECT_EQ(host.pixel(95, 65), WHITE);
}

}  // namespace
