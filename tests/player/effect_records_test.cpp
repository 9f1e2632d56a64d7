// The effect fields of PlaceObject3 and button records: every filter record, the lists that stop at
// an unknown filter, the fields after the list, and on the stage what a move keeps and what the
// visibility and background fields show.
#include <gtest/gtest.h>

#include <cstring>
#include <numbers>

#include "player/format/effect_records.h"
#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"
#include "tests/player/scene_writer.h"

namespace {

using namespace scene_writer;
namespace raster = player::raster;

// Checks filter and placement effects first as bytes, then on the stage. The record tests put
// records together by hand or with the scene writer's helpers, read them back through a byte
// reader and compare the decoded fields, including lists that break off early. The placement tests
// decode the optional fields into a set of changes and apply it to the effects an object already
// has. The stage tests put the same fields into PlaceObject3 tags, step a stub host frame by frame
// and compare pixels.
player::FilterList read(const Bytes& bytes) {
    player::ByteReader in(bytes);
    return player::readFilterList(in);
}

// Serves two kinds, since ids 4 and 7 share this layout. Both colours come first and then both
// ratios, so the reader has to pair them by index.
Bytes gradientRecord(std::uint8_t id) {
    Bytes out;
    movie_writer::putU8(out, id);
    movie_writer::putU8(out, 2);
    movie_writer::putRgba(out, 0x00FF0000u);
    movie_writer::putRgba(out, 0xFF0000FFu);
    movie_writer::putU8(out, 0);
    movie_writer::putU8(out, 255);
    // 16.16 fixed point, the value times 65536: blur 2 and 3, an angle of 0xC90F / 65536 = 0.7854
    // (pi/4), and distance 5. The strength that follows is 8.8, so 0x0200 is 2.
    for (std::uint32_t fixed : {0x00020000u, 0x00030000u, 0x0000C90Fu, 0x00050000u}) movie_writer::putU32(out, fixed);
    movie_writer::putU16(out, 0x0200);  // strength 2
    // 0x93 is 0x80 + 0x10 + 3: two flags and, in the low bits, the number of passes.
    movie_writer::putU8(out, 0x93);     // inner, on top, 3 passes
    return out;
}

TEST(FilterRecords, EachKindReadsItsFields) {
    Bytes convolution;
    movie_writer::putU8(convolution, 5);
    movie_writer::putU8(convolution, 3);
    movie_writer::putU8(convolution, 1);
    // In order the divisor, the bias and the three matrix values of a 3 x 1 convolution.
    for (float v : {2.0f, 8.0f, 1.0f, -1.0f, 0.5f}) {
        // The bit pattern of the float is copied, because a plain conversion to an integer would
        // write 2 instead of 0x40000000.
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        movie_writer::putU32(convolution, bits);
    }
    movie_writer::putRgba(convolution, 0x80102030u);
    movie_writer::putU8(convolution, 0x03);
    Bytes bevel;
    movie_writer::putU8(bevel, 3);
    movie_writer::putRgba(bevel, 0xFF000000u);  // shadow first
    movie_writer::putRgba(bevel, 0xFFFFFFFFu);
    // Blur 4 and 4, angle pi/4 and distance 16, again as 16.16 values.
    for (std::uint32_t fixed : {0x00040000u, 0x00040000u, 0x0000C90Fu, 0x00100000u}) movie_writer::putU32(bevel, fixed);
    movie_writer::putU16(bevel, 0x0100);
    movie_writer::putU8(bevel, 0xC1);  // inner, knockout, 1 pass

    // The position of each record here is its index in the checks below, so a new record belongs
    // at the end. Any field read with the wrong length would also shift all the records after it.
    const player::FilterList list = read(filterList({
        dropShadowFilter(0x80000000u, 4, 6, std::numbers::pi / 2, 14, 1.5, false, true, false, 2),
        blurFilter(16, 8, 3),
        glowFilter(0xFFFFFF00u, 16, 16, 8, true, false, 1),
        bevel,
        gradientRecord(4),
        convolution,
        colorMatrixFilter({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}),
        gradientRecord(7),
    }));
    ASSERT_TRUE(list.complete);
    ASSERT_EQ(list.filters.size(), 8u);

    // std::get throws when the list holds another kind, so a record decoded as the wrong filter
    // fails the test here.
    const auto& shadow = std::get<raster::ShadowFilter>(list.filters[0]);
    EXPECT_EQ(shadow.color, 0x80000000u);
    EXPECT_FLOAT_EQ(shadow.blurX, 4);
    EXPECT_FLOAT_EQ(shadow.blurY, 6);
    // The angle went through 16.16 fixed point, whose step is about 0.000015, so it cannot come
    // back exactly.
    EXPECT_NEAR(shadow.angle, std::numbers::pi / 2, 1e-4);
    EXPECT_FLOAT_EQ(shadow.distance, 14);
    EXPECT_FLOAT_EQ(shadow.strength, 1.5);
    EXPECT_FALSE(shadow.inner);
    EXPECT_TRUE(shadow.knockout);
    EXPECT_FALSE(shadow.compositeSource);
    EXPECT_EQ(shadow.passes, 2);

    const auto& blur = std::get<raster::BlurFilter>(list.filters[1]);
    EXPECT_FLOAT_EQ(blur.blurX, 16);
    EXPECT_FLOAT_EQ(blur.blurY, 8);
    EXPECT_EQ(blur.passes, 3);

    // A glow is decoded as a shadow with distance 0, and the gradient glow further down as a
    // shadow whose gradient list is filled.
    const auto& glow = std::get<raster::ShadowFilter>(list.filters[2]);
    EXPECT_EQ(glow.color, 0xFFFFFF00u);
    EXPECT_FLOAT_EQ(glow.distance, 0);
    EXPECT_FLOAT_EQ(glow.strength, 8);
    EXPECT_TRUE(glow.inner);
    EXPECT_TRUE(glow.compositeSource);

    const auto& b = std::get<raster::BevelFilter>(list.filters[3]);
    EXPECT_EQ(b.shadow, 0xFF000000u);
    EXPECT_EQ(b.highlight, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(b.distance, 16);
    EXPECT_TRUE(b.inner);
    EXPECT_TRUE(b.knockout);
    EXPECT_FALSE(b.onTop);
    EXPECT_EQ(b.passes, 1);

    const auto& gradientGlow = std::get<raster::ShadowFilter>(list.filters[4]);
    ASSERT_EQ(gradientGlow.gradient.size(), 2u);
    EXPECT_EQ(gradientGlow.gradient[1].argb, 0xFF0000FFu);
    EXPECT_EQ(gradientGlow.gradient[1].ratio, 255);
    EXPECT_FLOAT_EQ(gradientGlow.blurY, 3);
    EXPECT_FLOAT_EQ(gradientGlow.distance, 5);
    EXPECT_FLOAT_EQ(gradientGlow.strength, 2);
    EXPECT_TRUE(gradientGlow.inner);
    EXPECT_EQ(gradientGlow.passes, 3);

    const auto& conv = std::get<raster::ConvolutionFilter>(list.filters[5]);
    EXPECT_EQ(conv.matrixX, 3);
    EXPECT_EQ(conv.matrixY, 1);
    EXPECT_FLOAT_EQ(conv.divisor, 2);
    EXPECT_FLOAT_EQ(conv.bias, 8);
    EXPECT_EQ(conv.matrix, (std::vector<float>{1, -1, 0.5f}));
    EXPECT_EQ(conv.defaultColor, 0x80102030u);
    EXPECT_TRUE(conv.clamp);
    EXPECT_TRUE(conv.preserveAlpha);

    const auto& matrix = std::get<raster::ColorMatrixFilter>(list.filters[6]);
    // The first row takes red from blue, so entry 2 is 1 and entry 0 is 0. An identity matrix or a
    // reading by columns would not give this pair.
    EXPECT_FLOAT_EQ(matrix.m[2], 1);
    EXPECT_FLOAT_EQ(matrix.m[0], 0);

    const auto& gradientBevel = std::get<raster::BevelFilter>(list.filters[7]);
    EXPECT_EQ(gradientBevel.gradient.size(), 2u);
    EXPECT_TRUE(gradientBevel.onTop);
}

TEST(FilterRecords, AnUnknownFilterEndsTheListKeepingTheOnesBefore) {
    // Nothing tells how long a record with an unknown id is, so the blur after it cannot be
    // located and is lost along with it.
    Bytes unknown = {8, 1, 2, 3};
    const player::FilterList list = read(filterList({blurFilter(2, 2, 1), unknown, blurFilter(4, 4, 1)}));
    EXPECT_FALSE(list.complete);
    ASSERT_EQ(list.filters.size(), 1u);
    // A convolution whose matrix the record cannot hold fails without reading on.
    const Bytes huge = {1, 5, 255, 255, 0, 0, 0x80, 0x3F};
    // A 255 x 255 matrix would need 65025 floats, or 260100 bytes, while only four bytes follow
    // the two sizes.
    const player::FilterList bad = read(huge);
    EXPECT_FALSE(bad.complete);
    EXPECT_TRUE(bad.filters.empty());
}

TEST(PlaceEffects, FieldsAfterTheListAndWhatACutOffRecordLeaves) {
    auto readChanges = [](const Bytes& bytes, std::uint8_t flags2, player::EffectChanges& changes) {
        player::ByteReader in(bytes);
        return player::readEffectChanges(in, flags2, changes);
    };
    Bytes all = filterList({blurFilter(2, 2, 1)});
    all.insert(all.end(), {9, 1, 0, 0x11, 0x22, 0x33, 0x00});  // subtract, cached, hidden, background
    player::EffectChanges changes;
    // 0x67 has five bits set, one for each field written above: filters, blend mode, caching,
    // visibility and background.
    ASSERT_TRUE(readChanges(all, 0x67, changes));
    ASSERT_TRUE(changes.filters);
    EXPECT_EQ(changes.filters->size(), 1u);
    EXPECT_EQ(changes.blendMode, raster::BlendMode::Subtract);
    EXPECT_EQ(changes.cacheAsBitmap, true);
    EXPECT_EQ(changes.visible, false);
    EXPECT_EQ(changes.background, 0xFF112233u);  // opaque whatever the alpha byte says

    // Announced bitmap caching with the tag ending before its byte: caching on.
    player::EffectChanges cut;
    EXPECT_TRUE(readChanges(Bytes{}, 0x04, cut));
    EXPECT_EQ(cut.cacheAsBitmap, true);

    // An unknown filter: no blend mode is read after it.
    player::EffectChanges stopped;
    // The flags announce filters and a blend mode, and the 3 after the unknown id 9 could pass for
    // one. Once the list fails the position is unknown, so that byte must not be used.
    EXPECT_FALSE(readChanges(Bytes{1, 9, 3}, 0x03, stopped));
    EXPECT_FALSE(stopped.blendMode);

    // A move keeps what it does not give.
    player::DisplayEffects effects;
    changes.applyTo(effects);
    player::EffectChanges onlyBlend;
    onlyBlend.blendMode = raster::BlendMode::Screen;
    // Its filter field is unset, which is not the same as an empty list, so the blur applied
    // before stays in place.
    onlyBlend.applyTo(effects);
    EXPECT_EQ(effects.filters.size(), 1u);
    EXPECT_EQ(effects.blendMode, raster::BlendMode::Screen);
    EXPECT_TRUE(effects.needsLayer());
}

// A 40 x 40 px blue box at depth 2 over an opaque #808080 backdrop, placed with PlaceObject3.
movie_writer::MovieWriter effectsMovie(const std::vector<Place3>& frames) {
    using namespace movie_writer;
    MovieWriter movie(100, 100);
    // Grey leaves room to see the adding: on blue, 0x80 + 0xFF is held at 0xFF while red and green
    // stay 0x80. On white every channel would already be full.
    movie.background(0x808080);
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 800, 0, 800}, 0xFF0000FFu));
    // One frame for each placement, so every step of the host shows the next one.
    for (const Place3& p : frames) {
        movie.tag(code::PlaceObject3, placeObject3Body(p));
        movie.showFrame();
    }
    return movie;
}

TEST(PlaceEffectsOnStage, AMoveKeepsTheBlendModeAndVisibilityHides) {
    Place3 first;
    first.depth = 2;
    first.characterId = 1;
    first.blendMode = 8;  // add
    Place3 moved;
    moved.depth = 2;
    // No character is given with a move: it changes the object already at depth 2. The 1000 twips
    // below take the box to x 50..90.
    moved.move = true;
    moved.matrix = Matrix::translate(1000, 0);
    Place3 hidden;
    hidden.depth = 2;
    hidden.move = true;
    hidden.visible = 0;
    auto movie = effectsMovie({first, moved, hidden});
    player_test::StubHost host(100, 100);
    ASSERT_TRUE(host.load(movie.finish()));
    host.step();
    EXPECT_EQ(host.pixel(20, 20), 0xFF8080FFu);  // #808080 + #0000ff
    host.step();
    EXPECT_EQ(host.pixel(20, 20), 0xFF808080u);
    EXPECT_EQ(host.pixel(70, 20), 0xFF8080FFu);  // moved, still added
    host.step();
    EXPECT_EQ(host.pixel(70, 20), 0xFF808080u);  // hidden
}

TEST(PlaceEffectsOnStage, BackgroundFillsTheBoundsUnderTheContentAndFiltersSeeIt) {
    using namespace movie_writer;
    MovieWriter movie(100, 100);
    movie.background(0xFFFFFF);
    // A sprite of two 10 px boxes 20 px apart: its bounds span the gap between them.
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 200, 0, 200}, 0xFFFF0000u));
    TagList sprite;
    sprite.place2(Place::object(1, 1));
    // 600 twips put the second box at 30..40, leaving a gap from 10 to 30. Placed at (10, 10), the
    // sprite's bounds cover x 10 to 50 on the stage.
    sprite.place2(Place::object(2, 1, Matrix::translate(600, 0)));
    sprite.showFrame();
    movie.tag(code::DefineSprite, spriteBody(2, sprite));
    Place3 p;
    p.depth = 1;
    p.characterId = 2;
    p.matrix = Matrix::translate(200, 200);
    // The alpha byte is 0, yet the background has to come out opaque.
    p.background = 0x0000FF00u;
    movie.tag(code::PlaceObject3, placeObject3Body(p));
    // The same record is reused, so the second sprite keeps the character and the green background
    // and differs in depth, position and filters.
    p.depth = 2;
    p.matrix = Matrix::translate(200, 1200);
    p.filters = filterList({colorMatrixFilter({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 1, 0})});
    movie.tag(code::PlaceObject3, placeObject3Body(p));
    movie.showFrame();
    player_test::StubHost host(100, 100);
    ASSERT_TRUE(host.load(movie.finish()));
    host.step();
    EXPECT_EQ(host.pixel(15, 15), 0xFFFF0000u);  // the first box
    EXPECT_EQ(host.pixel(25, 15), 0xFF00FF00u);  // between the boxes: the background, opaque
    EXPECT_EQ(host.pixel(55, 15), 0xFFFFFFFFu);  // beyond the bounds
    // The colour matrix (G' = R, B' = 255) sees the green background as well as the red boxes.
    EXPECT_EQ(host.pixel(15, 65), 0xFF00FFFFu);
    // Green has no red in it, so G' is 0 and only the constant blue remains. If the filter ran
    // before the background was filled in, this pixel would still be green.
    EXPECT_EQ(host.pixel(25, 65), 0xFF0000FFu);
}

}  // namespace
