// Repainting only what changed: for movies with objects that move, change, come and go (filters
// and blend modes, morphs, glyph and edit text, drawings and scripts, masks, nested sprites),
// every frame repainted in place must equal the same frame drawn whole, pixel for pixel; a frame
// where nothing changed repaints nothing, one small mover repaints little, and a frame buffer the
// host registers again is repainted whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "player/display/movie_runtime.h"
#include "player/display/redraw_plan.h"
#include "player/format/movie_index.h"
#include "player/memory_budget.h"
#include "tests/player/drawing_script.h"
#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"
#include "tests/player/rich_movie.h"
#include "tests/player/scene_writer.h"
#include "tests/script/action_assembler.h"

namespace {

using namespace movie_writer;
using namespace drawing_script;
using player::MovieRuntime;
using player::raster::PixelRect;
using scene_writer::Place3;

constexpr int W = 160, H = 120;

// One runtime playing a movie into its own frame buffer.
struct Playing {
    Playing(const Bytes& bytes, int width, int height)
        : budget(64u << 20), pixels(std::size_t(width) * std::size_t(height)), canvas(pixels.data(), width, height, width * 4) {
        auto movie = player::loadMovie(bytes, player::MAX_MOVIE_INDEX_BYTES);
        if (movie) runtime = std::make_unique<MovieRuntime>(std::move(movie), budget, player::BudgetTicket());
    }
    void step(MovieRuntime::Repaint repaint) {
        runtime->step();
        runtime->draw(canvas, player::DrawServices{}, repaint);
    }
    player::MemoryBudget budget;
    std::vector<std::uint32_t> pixels;
    player::raster::Canvas canvas;
    std::unique_ptr<MovieRuntime> runtime;
};

struct Comparison {
    std::string mismatch;  // empty: every frame matched
    int partialFrames = 0;
};

// Steps the movie on two runtimes, one repainting what changed into the buffer it keeps, the other
// drawing each frame whole, and compares every frame.
Comparison compareFrames(const Bytes& movie, int steps, int width = W, int height = H) {
    Comparison result;
    Playing partial(movie, width, height), whole(movie, width, height);
    if (!partial.runtime || !whole.runtime) {
        result.mismatch = "the movie does not load";
        return result;
    }
    for (int frame = 1; frame <= steps; ++frame) {
        partial.step(MovieRuntime::Repaint::Changed);
        whole.step(MovieRuntime::Repaint::Whole);
        if (!partial.runtime->lastRepaint().whole) ++result.partialFrames;
        for (std::size_t i = 0; i < partial.pixels.size(); ++i) {
            if (partial.pixels[i] != whole.pixels[i]) {
                char text[160];
                std::snprintf(text, sizeof text, "step %d, pixel (%zu, %zu): %08X repainted, %08X whole", frame,
                              i % std::size_t(width), i / std::size_t(width), partial.pixels[i], whole.pixels[i]);
                result.mismatch = text;
                return result;
            }
        }
    }
    return result;
}

Bytes doAction(const std::string& source) {
    const auto assembled = script_test::assemble(source + "end\n");
    EXPECT_TRUE(assembled.ok()) << assembled.error << " at line " << assembled.line;
    return assembled.bytes;
}

Place moved(std::uint16_t depth, std::int32_t x, std::int32_t y) {
    Place p = Place::change(depth);
    p.hasMatrix = true;
    p.matrix = Matrix::translate(x, y);
    return p;
}

// Shapes from tags: a mitred outline, a gradient ellipse, a turned bitmap, colour changes, objects
// placed and removed, a nested sprite with its own motion, and the loop back to frame 1.
Bytes shapesMovie() {
    MovieWriter movie(W, H, 8);
    movie.background(0xF0F0E0);
    {
        ShapeBuilder b;
        LineStyle outline = LineStyle::solid(80, 0xFF000000u);
        outline.join = 2;
        outline.miterLimit = 4;
        b.setFill1(b.addFill(FillStyle::solid(0xFF3366CCu)));
        b.setLine(b.addLine(outline));
        b.polygon({{0, 0}, {1200, 200}, {300, 900}});
        movie.tag(code::DefineShape4, b.shapeBody(1, {-200, 1400, -200, 1100}, 4));
    }
    {
        ShapeBuilder b;
        b.setFill1(b.addFill(FillStyle::linear(Matrix::scale(0.03, 0.02), {{0, 0xFFFF0000u}, {255, 0x800000FFu}})));
        b.ellipse(0, 0, 500, 300);
        movie.tag(code::DefineShape3, b.shapeBody(2, {-500, 500, -300, 300}, 3));
    }
    std::vector<std::uint32_t> checker(64);
    for (int i = 0; i < 64; ++i) checker[std::size_t(i)] = ((i / 8 + i) & 1) ? 0xFFFFCC00u : 0xFF006633u;
    movie.tag(code::DefineBitsLossless, losslessBody(3, 8, 8, checker, false));
    movie.tag(code::DefineShape3, bitmapShape(4, 3, {0, 400, 0, 400}, true, true));
    movie.tag(code::DefineShape3, rectangleShape(5, {0, 300, 0, 300}, 0xFFFF8800u));
    // A sprite whose child walks right for four frames.
    TagList inner;
    inner.place2(Place::object(1, 5));
    for (int k = 0; k < 4; ++k) inner.place2(moved(1, 90 * k, 13 * k)).showFrame();
    movie.tag(code::DefineSprite, spriteBody(6, inner));

    movie.place2(Place::object(1, 1, Matrix::translate(200, 200)));
    movie.place2(Place::object(2, 2, Matrix::translate(600, 500)));
    movie.place2(Place::object(3, 4, Matrix{0.9, 0.9, 0.3, -0.3, 1700, 700}));
    movie.place2(Place::object(4, 5, Matrix::translate(2300, 300)));
    movie.place2(Place::object(8, 6, Matrix::scale(1.5, 1.5, 300, 1600)));
    for (int k = 1; k <= 12; ++k) {
        movie.place2(moved(2, 600 + 137 * k, 500 + 61 * k));
        Place tint = Place::change(4);
        tint.hasColorTransform = true;
        tint.colorTransform.multR = std::int16_t(256 - 18 * k);
        tint.colorTransform.addB = std::int16_t(10 * k);
        movie.place2(tint);
        if (k == 3) movie.place2(Place::object(6, 5, Matrix::translate(1900, 1500)));
        if (k == 6) movie.remove2(3);
        if (k == 8) movie.place2(Place::object(3, 1, Matrix::scale(0.5, 0.5, 2200, 1200)));
        movie.showFrame();
    }
    return movie.finish();
}

// Filters and blend modes: a shadowed, blurred mover passing under a multiplied square and over a
// glowing one whose glow changes once.
Bytes effectsMovie() {
    using namespace scene_writer;
    MovieWriter movie(W, H, 8);
    movie.background(0xFFFFFF);
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 1400, 0, 1000}, 0xFF4080C0u));
    movie.tag(code::DefineShape3, ellipseShape(2, 0, 0, 300, 240, 0xFFE04020u));
    movie.tag(code::DefineShape3, rectangleShape(3, {0, 600, 0, 600}, 0xFF80FF40u));
    const Bytes shadowAndBlur =
        filterList({dropShadowFilter(0xA0000000u, 6, 6, 0.785, 5, 1, false, false, true, 2), blurFilter(3, 3, 1)});
    auto place = [&](std::uint16_t depth, std::uint16_t id, std::int32_t x, std::int32_t y) {
        Place3 p;
        p.depth = depth;
        p.characterId = id;
        p.matrix = Matrix::translate(x, y);
        return p;
    };
    movie.tag(code::PlaceObject3, placeObject3Body(place(1, 1, 200, 200)));
    Place3 mover = place(2, 2, 300, 300);
    mover.filters = shadowAndBlur;
    movie.tag(code::PlaceObject3, placeObject3Body(mover));
    Place3 multiplied = place(3, 3, 1200, 900);
    multiplied.blendMode = 3;
    movie.tag(code::PlaceObject3, placeObject3Body(multiplied));
    Place3 glowing = place(4, 3, 2300, 1700);
    glowing.filters = filterList({glowFilter(0xFF00FF00u, 8, 8, 2, false, false, 1)});
    movie.tag(code::PlaceObject3, placeObject3Body(glowing));
    for (int k = 1; k <= 10; ++k) {
        Place3 step;
        step.depth = 2;
        step.move = true;
        step.matrix = Matrix::translate(300 + 211 * k, 300 + 127 * k);
        movie.tag(code::PlaceObject3, placeObject3Body(step));
        if (k == 5) {
            Place3 glow;
            glow.depth = 4;
            glow.move = true;
            // The same reach, another colour: only the filters tell the frames apart.
            glow.filters = filterList({glowFilter(0xFFFF00FFu, 8, 8, 2, false, false, 1)});
            movie.tag(code::PlaceObject3, placeObject3Body(glow));
        }
        movie.showFrame();
    }
    return movie.finish();
}

// A morph tweening, static glyph text sliding and edit text drawn with glyphs whose text grows.
Bytes textAndMorphMovie() {
    using namespace scene_writer;
    MovieWriter movie(W, H, 8);
    movie.background(0xFFFFFF);
    movie.tag(code::DefineFont2, blockyFont());
    TextRecord record;
    record.fontId = 1;
    record.argb = 0xFF202080u;
    record.y = 400;
    record.height = 400;
    record.glyphs = {{0, 240}, {0, 240}, {0, 240}};
    movie.tag(code::DefineText, textBody(2, {0, 800, 0, 500}, Matrix(), {record}, false));
    Morph morph;
    morph.startBounds = {0, 400, 0, 400};
    morph.endBounds = {800, 1600, 400, 1200};
    morph.fills.push_back(MorphFill::solid(0xFFFF0000u, 0x800000FFu));
    morph.start.setFill1(1);
    morph.start.rectangle(morph.startBounds);
    morph.end.rectangle(morph.endBounds);
    movie.tag(scene_tag::DefineMorphShape, morphShapeBody(3, morph));
    // A tween of colour alone: only the ratio tells its frames apart.
    Morph tint = morph;
    tint.endBounds = tint.startBounds;
    tint.end = ShapeBuilder();
    tint.end.rectangle(tint.startBounds);
    movie.tag(scene_tag::DefineMorphShape, morphShapeBody(5, tint));
    EditText field;
    field.bounds = {0, 2400, 0, 600};
    field.fontId = 1;
    field.fontHeight = 400;
    field.useOutlines = true;
    field.variable = "t";
    field.border = true;
    field.text = "A";
    movie.tag(code::DefineEditText, editTextBody(4, field));

    const Matrix tintPlace = Matrix::translate(2600, 1700);
    movie.place2(Place::object(1, 2, Matrix::translate(100, 1600)));
    movie.tag(code::PlaceObject2, placeRatioBody(2, 3, 0, false));
    movie.place2(Place::object(3, 4, Matrix::translate(200, 100)));
    movie.tag(code::PlaceObject2, placeRatioBody(4, 5, 0, false, &tintPlace));
    std::string text = "A";
    for (int k = 1; k <= 10; ++k) {
        movie.place2(moved(1, 100 + 71 * k, 1600 + 9 * k));
        movie.tag(code::PlaceObject2, placeRatioBody(2, 0, std::uint16_t(k * 6500), true));
        movie.tag(code::PlaceObject2, placeRatioBody(4, 0, std::uint16_t(k * 6500), true));
        text += k % 3 ? "A" : " A";
        movie.tag(code::DoAction, doAction(str("t") + str(text) + "setvariable\n"));
        movie.showFrame();
    }
    return movie.finish();
}

// Scripts: a drawing that grows every frame and moves every other one, a clip shown and hidden in
// turn, then moved to another depth.
Bytes scriptedMovie() {
    MovieWriter movie(W, H, 8);
    movie.background(0xFFFFFF);
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 500, 0, 400}, 0xFF8040FFu));
    movie.tag(code::DefineSprite, spriteBody(2, TagList().showFrame()));
    TagList holder;
    holder.place2(Place::object(1, 1));
    holder.showFrame();
    movie.tag(code::DefineSprite, spriteBody(3, holder));
    Place c = Place::object(10, 2, Matrix::translate(200, 200));
    c.name = "c";
    movie.place2(c);
    Place v = Place::object(11, 3, Matrix::translate(1000, 600));
    v.name = "v";
    movie.place2(v);
    movie.place2(Place::object(2, 1, Matrix::translate(1400, 1200)));
    const std::string clip = var("c"), shown = var("v");
    movie.tag(code::DoAction, doAction(call(clip, "lineStyle", {num(4), num(0x0000FF)}) +
                                       call(clip, "beginFill", {num(0x00FF00), num(50)}) +
                                       call(clip, "moveTo", {num(10), num(10)})));
    for (int k = 1; k <= 10; ++k) {
        std::string code = call(clip, "lineTo", {num(10 + (k * 37) % 90), num(10 + (k * 23) % 70)});
        // Every other frame only the drawing changes.
        if (k % 2) code += clip + str("_x") + member(clip, "_x") + num(3) + "add2\nsetmember\n";
        code += shown + str("_visible") + member(shown, "_visible") + "not\nsetmember\n";
        if (k == 5) code += call(shown, "swapDepths", {num(-5)});
        movie.tag(code::DoAction, doAction(code));
        movie.showFrame();
    }
    return movie.finish();
}

// Forty small squares all moving in one corner, and one still square far off: past the count of
// changes merged one by one, so the box around them is repainted.
Bytes manyMoversMovie() {
    MovieWriter movie(W, H, 8);
    movie.background(0xFFFFFF);
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 100, 0, 100}, 0xC0206040u));
    for (int i = 0; i < 40; ++i) movie.place2(Place::object(std::uint16_t(i + 1), 1, Matrix::translate(130 * (i % 8), 170 * (i / 8))));
    movie.place2(Place::object(50, 1, Matrix::translate(2800, 2000)));
    for (int k = 1; k <= 6; ++k) {
        for (int i = 0; i < 40; ++i) movie.place2(moved(std::uint16_t(i + 1), 130 * (i % 8) + 17 * k, 170 * (i / 8) + 11 * k));
        movie.showFrame();
    }
    return movie.finish();
}

// A mask over a mover: not followed item by item, so repainted whole, and still right.
Bytes maskedMovie() {
    MovieWriter movie(W, H, 8);
    movie.background(0xFFFFFF);
    movie.tag(code::DefineShape3, ellipseShape(1, 1600, 1200, 1000, 800, 0xFF000000u));
    movie.tag(code::DefineShape3, rectangleShape(2, {0, 600, 0, 600}, 0xFFCC2200u));
    Place mask = Place::object(1, 1);
    mask.clipDepth = 3;
    movie.place2(mask);
    movie.place2(Place::object(2, 2, Matrix::translate(0, 0)));
    for (int k = 1; k <= 6; ++k) movie.place2(moved(2, 300 * k, 200 * k)).showFrame();
    return movie.finish();
}

TEST(PartialRedraw, EveryFrameMatchesTheSameFrameDrawnWhole) {
    struct Case {
        const char* name;
        Bytes movie;
        int steps;
        int width, height;
        int partial;  // frames repainted in part at least (0: none may be)
    };
    const Case cases[] = {
        {"shapes", shapesMovie(), 30, W, H, 20},
        // Wider than the stage: borders beside it, drawing confined to the stage.
        {"shapes beside borders", shapesMovie(), 14, W + 50, H, 10},
        {"filters and blend modes", effectsMovie(), 22, W, H, 15},
        {"morph and text", textAndMorphMovie(), 22, W, H, 15},
        // The open fill reaches the right edge: many of its frames are past the share repainted in part.
        {"scripts", scriptedMovie(), 22, W, H, 5},
        {"many movers", manyMoversMovie(), 12, W, H, 8},
        {"mask", maskedMovie(), 8, W, H, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Comparison result = compareFrames(c.movie, c.steps, c.width, c.height);
        EXPECT_EQ(result.mismatch, "");
        if (c.partial > 0) {
            EXPECT_GE(result.partialFrames, c.partial);
        } else {
            EXPECT_EQ(result.partialFrames, 0);
        }
    }
}

// The scene movies of the rendering checks (filters, blend modes, morphs, text, 9-slice, buttons,
// video) and the tests' rich movie, at a size that scales the stage and leaves borders.
TEST(PartialRedraw, SceneMoviesMatchTheSameFramesDrawnWhole) {
    EXPECT_EQ(compareFrames(richMovie(), 16, 230, 140).mismatch, "");
    int movies = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SCENE_MOVIE_DIR)) {
        if (entry.path().extension() != ".swf") continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(compareFrames(bytes, 16, 230, 140).mismatch, "");
        ++movies;
    }
    EXPECT_GT(movies, 20);
}

// Fifty squares standing still, and in the second movie one small one moving.
Bytes stillMovie(bool oneMoves) {
    MovieWriter movie(W, H, 8);
    movie.background(0xFFFFFF);
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 200, 0, 200}, 0xFF336699u));
    for (int i = 0; i < 50; ++i) {
        movie.place2(Place::object(std::uint16_t(i + 1), 1, Matrix::translate(300 * (i % 10), 400 * (i / 10))));
    }
    movie.place2(Place::object(60, 1, Matrix::translate(1000, 1000)));
    for (int k = 1; k <= 4; ++k) {
        if (oneMoves) movie.place2(moved(60, 1000 + 40 * k, 1000));
        movie.showFrame();
    }
    return movie.finish();
}

TEST(PartialRedraw, AFrameWhereNothingChangedRepaintsNothing) {
    Playing still(stillMovie(false), W, H);
    ASSERT_TRUE(still.runtime);
    still.step(MovieRuntime::Repaint::Changed);
    EXPECT_TRUE(still.runtime->lastRepaint().whole);  // the first frame
    const std::vector<std::uint32_t> first = still.pixels;
    // Through the loop back to frame 1 as well.
    for (int step = 2; step <= 9; ++step) {
        still.step(MovieRuntime::Repaint::Changed);
        const auto& count = still.runtime->lastRepaint();
        EXPECT_FALSE(count.whole) << step;
        EXPECT_EQ(count.rects, 0u) << step;
        EXPECT_EQ(count.pixels, 0u) << step;
    }
    EXPECT_EQ(still.pixels, first);
}

TEST(PartialRedraw, OneSmallMoverRepaintsOnlyAroundItself) {
    Playing one(stillMovie(true), W, H);
    ASSERT_TRUE(one.runtime);
    one.step(MovieRuntime::Repaint::Changed);
    for (int step = 2; step <= 4; ++step) {
        one.step(MovieRuntime::Repaint::Changed);
        const auto& count = one.runtime->lastRepaint();
        EXPECT_FALSE(count.whole) << step;
        EXPECT_EQ(count.rects, 1u) << step;
        // A 10 px square moved 2 px: old and new places with a few pixels around, not the frame.
        EXPECT_GT(count.pixels, 12u * 10u) << step;
        EXPECT_LT(count.pixels, 20u * 20u) << step;
    }
    EXPECT_EQ(compareFrames(stillMovie(true), 9).mismatch, "");
}

TEST(PartialRedraw, AFrameBufferRegisteredAgainIsRepaintedWhole) {
    player_test::StubHost host(W, H);
    ASSERT_TRUE(host.load(stillMovie(false)));
    host.step(2);
    ASSERT_TRUE(host.state().runtime);
    EXPECT_FALSE(host.state().runtime->lastRepaint().whole);
    // The host scribbles over its buffer and hands it over again.
    const std::vector<std::uint32_t> drawn = host.pixels;
    std::fill(host.pixels.begin(), host.pixels.end(), 0xFF00FF00u);
    const auto setFrameBuffer =
        tableSlot<PlayerSetFrameBufferFn>(host.instance()->descriptor->operations, OP_PLAYER_SET_FRAME_BUFFER);
    ASSERT_EQ(setFrameBuffer(host.instance(), host.pixels.data(), W, H, W * 4), 1);
    // Registering it draws the current frame at once, and whole.
    EXPECT_TRUE(host.state().runtime->lastRepaint().whole);
    EXPECT_EQ(host.pixels, drawn);
    host.step();
    EXPECT_EQ(host.pixels, drawn);
}

TEST(DirtyRects, MergeWhatTouchesAndKeepToTheLimit) {
    struct Case {
        const char* name;
        std::vector<PixelRect> in;
        std::size_t limit;
        std::vector<PixelRect> out;  // in any order
    };
    const Case cases[] = {
        {"apart", {{0, 0, 10, 10}, {20, 0, 30, 10}}, 8, {{0, 0, 10, 10}, {20, 0, 30, 10}}},
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 15, 15}}, 8, {{0, 0, 15, 15}}},
        {"touching edges", {{0, 0, 10, 10}, {10, 0, 20, 10}}, 8, {{0, 0, 20, 10}}},
        // Merging two makes a union that now overlaps a third.
        {"chain", {{0, 0, 10, 10}, {30, 0, 40, 10}, {12, 0, 30, 5}, {9, 4, 13, 6}}, 8, {{0, 0, 40, 10}}},
        {"empty dropped", {{5, 5, 5, 9}, {0, 0, 2, 2}}, 8, {{0, 0, 2, 2}}},
        // Three apart, two allowed: the two closest become one.
        {"over the limit", {{0, 0, 10, 10}, {12, 0, 22, 10}, {100, 100, 110, 110}}, 2,
         {{0, 0, 22, 10}, {100, 100, 110, 110}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PixelRect> rects = c.in;
        player::mergeRects(rects, c.limit);
        ASSERT_EQ(rects.size(), c.out.size());
        for (const PixelRect& want : c.out) {
            EXPECT_NE(std::find(rects.begin(), rects.end(), want), rects.end())
                << want.x0 << "," << want.y0 << "," << want.x1 << "," << want.y1;
        }
    }
}

}  // namespace
