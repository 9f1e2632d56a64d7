// Clip drawings: the record the drawing methods build (edges, layers, bounds, budget), and the
// methods themselves run by movies through the player, checked on the frame they draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "player/display/clip_drawing.h"
#include "tests/player/drawing_script.h"
#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"
#include "tests/script/action_assembler.h"

namespace {

using player::ClipDrawing;
using player::DrawingBounds;
using player::FillStyle;
using player::LineStyle;
using player::MemoryBudget;
using player::raster::Path;
using player::raster::Point;

// Checks clip drawings at two levels. The record tests call the drawing object directly, under a
// byte budget of their own, and inspect the layers, paths, bounds and pen it keeps in twips. The
// movie tests build script text, which is assembled, wrapped in a small movie, loaded into a stub
// host and stepped, after which single pixels or counts of white pixels are compared. Colours are
// compared as ARGB with alpha in the top byte, and sizes are written in px, so the record tests
// multiply by this factor.
constexpr float TW = 20;  // twips per px

// Lets the record tests state positions in px while the record receives twips: px(10, 30) becomes
// (200, 600).
Point px(float x, float y) { return {x * TW, y * TW}; }

// Fields other than the colour keep the defaults of a fresh FillStyle. The top byte of the value
// is alpha, so 0xFFFF0000 is opaque red.
FillStyle solidFill(std::uint32_t argb) {
    FillStyle fill;
    fill.color = argb;
    return fill;
}

// The width is scaled like the coordinates, 4 px to 80 twips. A width of 0 stays 0 and still
// counts as a line style, which the hairline case relies on.
LineStyle solidLine(float widthPx, std::uint32_t argb) {
    LineStyle line;
    line.width = widthPx * TW;
    line.fill.color = argb;
    return line;
}

// The fourth edge ends exactly on the starting point, so the subpath is already closed when
// endFill runs. The test that expects no closing stroke depends on this, and on there being four
// edges after a single move.
void drawRectangle(ClipDrawing& d, float x0, float y0, float x1, float y1) {
    d.moveTo(px(x0, y0));
    d.lineTo(px(x1, y0));
    d.lineTo(px(x1, y1));
    d.lineTo(px(x0, y1));
    d.lineTo(px(x0, y0));
}

// The comparison yields 0 or 1, so the sum is the number of matching verbs.
int count(const Path& path, Path::Verb verb) {
    int n = 0;
    for (Path::Verb v : path.verbs) n += v == verb;
    return n;
}

// ---- the record ----

struct BoundsCase {
    const char* name;
    std::function<void(ClipDrawing&)> draw;
    // An empty optional means that the drawing has no bounds at all, which differs from a box of
    // zero height such as the line-only case. The four values are xMin, xMax, yMin, yMax.
    std::optional<DrawingBounds> withoutStrokes;  // px
    std::optional<DrawingBounds> withStrokes;
};

TEST(ClipDrawingRecord, BoundsWithAndWithoutStrokes) {
    const std::vector<BoundsCase> cases = {
        {"outlined fill",
         [](ClipDrawing& d) {
             // Half of the 4 px width lies outside the edge, so with strokes 10..50 grows to 8..52
             // and 20..40 to 18..42.
             d.setLine(solidLine(4, 0xFF000000u));
             d.beginFill(solidFill(0xFFFF0000u));
             drawRectangle(d, 10, 20, 50, 40);
             d.endFill();
         },
         DrawingBounds{10, 50, 20, 40}, DrawingBounds{8, 52, 18, 42}},
        {"line only",
         [](ClipDrawing& d) {
             // The 4 px of half width widen the box past the ends of the line as well as to its
             // sides, so x runs from 6 to 94 although the points span 10..90.
             d.setLine(solidLine(8, 0xFF0000FFu));
             d.moveTo(px(10, 30));
             d.lineTo(px(90, 30));
         },
         DrawingBounds{10, 90, 30, 30}, DrawingBounds{6, 94, 26, 34}},
        {"curve by its extent, not its control point",
         [](ClipDrawing& d) {
             d.beginFill(solidFill(0xFFFF6600u));
             d.moveTo(px(10, 60));
             // The curve peaks at its middle: y = 60/4 + 0/2 + 60/4 = 30. A box taken from the
             // control point would start at y = 0 instead.
             d.curveTo(px(50, 0), px(90, 60));
             d.endFill();
         },
         DrawingBounds{10, 90, 30, 60}, DrawingBounds{10, 90, 30, 60}},
        {"hairline has no width", 
         [](ClipDrawing& d) {
             d.setLine(solidLine(0, 0xFF000000u));
             d.moveTo(px(5, 5));
             d.lineTo(px(15, 25));
         },
         DrawingBounds{5, 15, 5, 25}, DrawingBounds{5, 15, 5, 25}},
        {"edges without styles only move the pen",
         [](ClipDrawing& d) {
             // Neither a fill nor a line style is set here, so the edges have nothing to be
             // recorded in and the drawing stays without bounds.
             d.moveTo(px(10, 10));
             d.lineTo(px(50, 50));
             d.curveTo(px(0, 0), px(80, 10));
         },
         std::nullopt, std::nullopt},
        {"a fill with no edges draws nothing",
         [](ClipDrawing& d) {
             d.beginFill(solidFill(0xFF00FF00u));
             d.moveTo(px(30, 30));
             d.endFill();
         },
         std::nullopt, std::nullopt},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with a new budget and drawing, so no style or pen position leaks from
        // the case before. The budget is declared first and therefore outlives the drawing that
        // uses it.
        MemoryBudget budget(1 << 20);
        ClipDrawing d(budget);
        c.draw(d);
        for (bool strokes : {false, true}) {
            const auto got = d.bounds(strokes);
            const auto& want = strokes ? c.withStrokes : c.withoutStrokes;
            // Presence is compared before the values, so the boxes below are dereferenced only
            // when both sides have one.
            ASSERT_EQ(got.has_value(), want.has_value()) << "strokes " << strokes;
            if (!want) continue;
            // The table is in px and the record in twips, hence the factor. The tolerance is a
            // thousandth of a twip, enough for float rounding in the curve's extent.
            EXPECT_NEAR(got->xMin, want->xMin * TW, 1e-3) << "strokes " << strokes;
            EXPECT_NEAR(got->xMax, want->xMax * TW, 1e-3) << "strokes " << strokes;
            EXPECT_NEAR(got->yMin, want->yMin * TW, 1e-3) << "strokes " << strokes;
            EXPECT_NEAR(got->yMax, want->yMax * TW, 1e-3) << "strokes " << strokes;
        }
    }
}

// Two open subpaths are drawn with a fill but no line style: (0,0), (10,0), (10,10) and (20,20),
// (30,20), (30,30). Closing them therefore gives the only strokes, from (10,10) to (0,0) and from
// (30,30) to (20,20).
TEST(ClipDrawingRecord, EndFillClosesEveryOpenSubpathWithAStrokedEdge) {
    MemoryBudget budget(1 << 20);
    ClipDrawing d(budget);
    d.beginFill(solidFill(0xFFFF0000u));
    d.lineTo(px(10, 0));  // the first subpath starts at the pen, (0, 0)
    d.lineTo(px(10, 10));
    // Moving the pen inside a fill starts a second subpath of the same fill. The fill stays open,
    // which is why one fill with two moves is expected below.
    d.moveTo(px(20, 20));
    d.lineTo(px(30, 20));
    d.lineTo(px(30, 30));
    // The closing edges take the line style in effect at endFill.
    d.setLine(solidLine(2, 0xFF000000u));
    d.endFill();
    EXPECT_FALSE(d.filling());

    ASSERT_EQ(d.shape().layers.size(), 1u);
    const auto& layer = d.shape().layers[0];
    ASSERT_EQ(layer.fills.size(), 1u);
    EXPECT_EQ(count(layer.fills[0].path, Path::Verb::Close), 2);
    EXPECT_EQ(count(layer.fills[0].path, Path::Verb::Move), 2);
    ASSERT_EQ(layer.lines.size(), 1u);
    const Path& stroke = layer.lines[0].path;
    // Only the two closing edges are stroked, as separate subpaths.
    EXPECT_EQ(count(stroke, Path::Verb::Line), 2);
    EXPECT_EQ(count(stroke, Path::Verb::Move), 2);
    // The points come in pairs, (10,10), (0,0), (30,30), (20,20), so indexes 1 and 3 are the
    // starts that the closing edges return to.
    ASSERT_EQ(stroke.points.size(), 4u);
    EXPECT_EQ(stroke.points[0].x, 10 * TW);
    EXPECT_EQ(stroke.points[1].x, 0);
    EXPECT_EQ(stroke.points[1].y, 0);
    EXPECT_EQ(stroke.points[3].x, 20 * TW);
    EXPECT_EQ(stroke.points[3].y, 20 * TW);
}

TEST(ClipDrawingRecord, AClosedSubpathGetsNoClosingStroke) {
    MemoryBudget budget(1 << 20);
    ClipDrawing d(budget);
    d.setLine(solidLine(2, 0xFF000000u));
    d.beginFill(solidFill(0xFFFF0000u));
    drawRectangle(d, 0, 0, 10, 10);
    // If endFill added a closing edge here as well, the stroke would have five lines instead of
    // four, the last of zero length.
    d.endFill();
    const auto& layer = d.shape().layers.at(0);
    // One polyline of four edges, back at its start, so the stroker joins it there.
    EXPECT_EQ(count(layer.lines.at(0).path, Path::Verb::Line), 4);
    EXPECT_EQ(count(layer.lines.at(0).path, Path::Verb::Move), 1);
}

// Layers keep the painting order: within a layer the lines lie over the fills, and a later layer
// lies over an earlier one. The second fill must therefore open a new layer, or the first fill's
// outline would show on top of it.
TEST(ClipDrawingRecord, LaterFillsLieOverEarlierLines) {
    MemoryBudget budget(1 << 20);
    ClipDrawing d(budget);
    d.setLine(solidLine(1, 0xFF000000u));
    d.beginFill(solidFill(0xFFFF0000u));
    d.lineTo(px(10, 0));
    d.lineTo(px(10, 10));
    // A new fill ends the open one (closing it) before it starts.
    d.beginFill(solidFill(0xFF0000FFu));
    EXPECT_TRUE(d.filling());
    d.lineTo(px(20, 10));
    d.lineTo(px(20, 20));
    d.endFill();
    // The line style is still in effect after endFill, so this edge continues the lines of the
    // last layer instead of opening a third one.
    d.lineTo(px(30, 30));  // a line after the fills, over them

    const auto& layers = d.shape().layers;
    ASSERT_EQ(layers.size(), 2u);
    ASSERT_EQ(layers[0].fills.size(), 1u);
    EXPECT_EQ(layers[0].fills[0].style.color, 0xFFFF0000u);
    // No endFill was called for the first fill, so its Close verb can only come from the second
    // beginFill. Closing leaves the pen at (10,10) and does not take it back to (0,0), as the next
    // fill's first point shows.
    EXPECT_EQ(layers[0].fills[0].path.verbs.back(), Path::Verb::Close);
    ASSERT_EQ(layers[1].fills.size(), 1u);
    EXPECT_EQ(layers[1].fills[0].style.color, 0xFF0000FFu);
    // The second fill starts where the pen was when it began.
    EXPECT_EQ(layers[1].fills[0].path.points[0].x, 10 * TW);
    EXPECT_EQ(layers[1].fills[0].path.points[0].y, 10 * TW);
    EXPECT_EQ(layers[0].lines.size(), 1u);
    ASSERT_EQ(layers[1].lines.size(), 1u);
    EXPECT_EQ(layers[1].lines[0].path.points.back().x, 30 * TW);
}

TEST(ClipDrawingRecord, ClearForgetsEverythingAndGivesTheBytesBack) {
    MemoryBudget budget(1 << 20);
    ClipDrawing d(budget);
    d.setLine(solidLine(6, 0xFF00FF00u));
    d.beginFill(solidFill(0xFFFF0000u));
    drawRectangle(d, 10, 10, 50, 50);
    EXPECT_GT(budget.used(), 0u);
    // The fill is still open at this point, so clear has to drop the fill state and pen position
    // along with the recorded edges.
    d.clear();
    EXPECT_EQ(budget.used(), 0u);
    EXPECT_TRUE(d.empty());
    EXPECT_FALSE(d.filling());
    EXPECT_EQ(d.pen().x, 0);
    EXPECT_EQ(d.pen().y, 0);
    // No line style survives a clear.
    d.lineTo(px(90, 80));
    // With a style left over, the lineTo above would have recorded an edge from (0, 0) and the
    // drawing would no longer be empty.
    EXPECT_TRUE(d.empty());
}

TEST(ClipDrawingRecord, EdgesBeyondTheBudgetAreDroppedAndTheRefusalKept) {
    // Small enough that 100000 edges cannot fit even at one byte each, so the refusal is certain
    // to happen during the loop.
    constexpr std::size_t LIMIT = 20000;
    MemoryBudget budget(LIMIT);
    ClipDrawing d(budget);
    d.setLine(solidLine(1, 0xFF000000u));
    for (int i = 0; i < 100000; ++i) d.lineTo(px(static_cast<float>(i % 100), static_cast<float>(i % 7)));
    EXPECT_LE(budget.used(), LIMIT);
    EXPECT_TRUE(budget.takeRefusal());
    // This has to stop the test on failure, because the next line indexes the first layer and its
    // first line.
    ASSERT_FALSE(d.empty());
    const std::size_t kept = d.shape().layers[0].lines[0].path.points.size();
    // The range is deliberately loose, so it does not fix the size of a stored edge. It shows that
    // a usable part of the drawing was kept and nearly all of the 100000 edges were dropped.
    EXPECT_GT(kept, 100u);
    EXPECT_LT(kept, 5000u);
    // The pen follows the script even when the edge is dropped.
    EXPECT_EQ(d.pen().x, 99 * TW);
    // Giving the bytes back lets drawing go on.
    d.clear();
    d.setLine(solidLine(1, 0xFF000000u));
    d.lineTo(px(1, 1));
    EXPECT_FALSE(d.empty());
}

TEST(ClipDrawingRecord, CloneCopiesTheEdgesAndIsRefusedBeyondTheBudget) {
    MemoryBudget budget(1 << 20);
    ClipDrawing d(budget);
    d.beginFill(solidFill(0xFFFF0000u));
    d.moveTo(px(10, 60));
    d.curveTo(px(50, 0), px(90, 60));
    // Set after the curve, so only the closing edge from (90,60) back to (10,60) is stroked. That
    // gives the clone both a fill and a line to copy.
    d.setLine(solidLine(2, 0xFF0000FFu));
    d.endFill();
    const std::size_t one = budget.used();
    auto copy = d.clone();
    ASSERT_TRUE(copy);
    // The copy is charged to the same budget with as many bytes as the original, so the total
    // doubles exactly.
    EXPECT_EQ(budget.used(), 2 * one);
    ASSERT_EQ(copy->shape().layers.size(), 1u);
    EXPECT_EQ(copy->shape().layers[0].fills[0].path.points.size(), d.shape().layers[0].fills[0].path.points.size());
    EXPECT_EQ(copy->shape().layers[0].lines.size(), 1u);
    EXPECT_FALSE(copy->filling());
    // The copy starts with no line style of its own.
    copy->lineTo(px(0, 0));
    // Equal point counts show that the lineTo above added nothing to the copy, although the
    // original had a line style in effect when it was cloned.
    EXPECT_EQ(copy->shape().layers[0].lines[0].path.points.size(), d.shape().layers[0].lines[0].path.points.size());

    // One and a half times the bytes of the first drawing. A clone needs as many bytes again as
    // its source, and when they do not fit the result is null, not a partial copy.
    MemoryBudget tight(one + one / 2);
    ClipDrawing big(tight);
    big.beginFill(solidFill(0xFFFF0000u));
    drawRectangle(big, 0, 0, 10, 10);
    EXPECT_EQ(big.clone(), nullptr);
}

// ---- the methods, through movies ----

using namespace movie_writer;
using player_test::StubHost;
using namespace drawing_script;

constexpr std::uint32_t WHITE = 0xFFFFFFFFu;

// The closing "end" is added here, so a source must not bring its own and has to finish with a
// newline. The failure is reported with EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value.
Bytes doAction(const std::string& source) {
    const auto assembled = script_test::assemble(source + "end\n");
    EXPECT_TRUE(assembled.ok()) << assembled.error << " at line " << assembled.line;
    return assembled.bytes;
}

// A 100 x 100 px stage on white, drawn 1:1 after one step of a frame holding `tags` and `script`.
void play(StubHost& host, const std::string& script, std::uint8_t version = 6,
          const std::function<void(MovieWriter&)>& tags = {}) {
    MovieWriter movie(100, 100, version);
    movie.background(0xFFFFFF);
    // The caller's tags go in before the script, so the clips they place can already be reached by
    // name when the script runs. The default empty function tests as false and is skipped.
    if (tags) tags(movie);
    movie.tag(code::DoAction, doAction(script));
    movie.showFrame();
    // ASSERT leaves only this helper. The calling test goes on to its pixel checks, so a failed
    // load is usually followed by further failures there.
    ASSERT_TRUE(host.load(movie.finish()));
    host.step();
}

// Compares the four channels one by one, alpha included. Each is cast to int before subtracting,
// because an unsigned difference such as 0x7E - 0x80 would wrap round instead of giving -2.
bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

// A macro, so that a failure is reported at the line of the check and not inside a shared helper.
// The second read of the pixel happens only when the check fails and the message is built.
#define EXPECT_PIXEL(host, x, y, argb, tolerance) \
    EXPECT_TRUE(near((host).pixel(x, y), argb, tolerance)) << std::hex << "pixel " << std::dec << (x) << "," << (y) \
                                                            << " is " << std::hex << (host).pixel(x, y)

TEST(DrawingMethods, LinesAndFillsOnTheRootInPxOfItsSpace) {
    StubHost host(100, 100);
    play(host, call(var("this"), "lineStyle", {num(8), num(0x0000FF), num(100)}) +
                   call(var("this"), "moveTo", {num(10), num(10)}) + call(var("this"), "lineTo", {num(90), num(10)}) +
                   call(var("this"), "lineStyle", {}) +  // no thickness: the next edges only move the pen
                   call(var("this"), "lineTo", {num(90), num(90)}) +
                   call(var("this"), "beginFill", {num(0xFF0000), num(50)}) + call(var("this"), "lineTo", {num(50), num(90)}) +
                   call(var("this"), "lineTo", {num(50), num(50)}) + call(var("this"), "endFill", {}));
    // The 8 px line at y = 10 covers y 6 to 14, so y = 7 is still blue while y = 2 is clear of it.
    EXPECT_PIXEL(host, 50, 10, 0xFF0000FFu, 8);
    EXPECT_PIXEL(host, 50, 7, 0xFF0000FFu, 8);
    EXPECT_PIXEL(host, 50, 2, WHITE, 8);
    EXPECT_PIXEL(host, 90, 50, WHITE, 8);   // the pen moved without a line
    // The fill starts where the unstyled lineTo left the pen, giving the triangle (90,90),
    // (50,90), (50,50) with its closing edge along y = x. Points with y greater than x are inside.
    // Half of red over white leaves green and blue at about 128, hence FF8080.
    EXPECT_PIXEL(host, 65, 80, 0xFFFF8080u, 8);  // half-transparent red over white, closed by endFill
    EXPECT_PIXEL(host, 60, 85, 0xFFFF8080u, 8);
    EXPECT_PIXEL(host, 60, 55, WHITE, 8);    // on the other side of the closing edge
}

TEST(DrawingMethods, TheDrawingLiesUnderTheClipsChildrenAndMovesWithTheClip) {
    // Sprite "s" at (20, 0) holds a green square 0..30 at depth 1; its drawing is a red square 0..60.
    StubHost host(100, 100);
    play(host,
         call(var("s"), "beginFill", {num(0xFF0000)}) + rectangle(var("s"), 0, 0, 60, 60) + call(var("s"), "endFill", {}), 6,
         [](MovieWriter& movie) {
             movie.tag(code::DefineShape3, rectangleShape(1, {0, 600, 0, 600}, 0xFF00FF00u));
             TagList sprite;
             sprite.place2(Place::object(1, 1));
             sprite.showFrame();
             movie.tag(code::DefineSprite, spriteBody(2, sprite));
             // The arguments are depth, character and matrix, and 400 twips make 20 px. The name
             // set next is what lets the script find the clip as "s".
             Place place = Place::object(1, 2, Matrix::translate(400, 0));
             place.name = "s";
             movie.place2(place);
         });
    // In the clip's space this is (10, 15), where the green child and the red drawing overlap, so
    // green shows which is on top. The drawing covers x 20 to 80 on the stage, which puts the two
    // white checks just outside it on either side.
    EXPECT_PIXEL(host, 30, 15, 0xFF00FF00u, 0);
    EXPECT_PIXEL(host, 70, 50, 0xFFFF0000u, 0);
    EXPECT_PIXEL(host, 10, 50, WHITE, 0);
    EXPECT_PIXEL(host, 85, 50, WHITE, 0);
}

TEST(DrawingMethods, AClipThatLeftTheDisplayIgnoresThem) {
    // Frame 1 keeps the sprite in a variable; frame 2 removes it, then draws through the variable.
    MovieWriter movie(100, 100, 6);
    movie.background(0xFFFFFF);
    movie.tag(code::DefineSprite, spriteBody(1, TagList().showFrame()));
    Place place = Place::object(1, 1);
    place.name = "s";
    movie.place2(place);
    // Pushes the name, then the clip, and stores the clip under that name, so the second frame can
    // still refer to it after the removal.
    movie.tag(code::DoAction, doAction(str("kept") + var("s") + "setvariable\n"));
    movie.showFrame();
    movie.remove2(1);
    movie.tag(code::DoAction, doAction(call(var("kept"), "lineStyle", {num(10), num(0)}) +
                                       call(var("kept"), "lineTo", {num(100), num(100)}) + "stop\n"));
    movie.showFrame();
    StubHost host(100, 100);
    ASSERT_TRUE(host.load(movie.finish()));
    // Two steps play both frames. The second script ends with stop, so the movie does not loop
    // back and place the sprite again.
    host.step(2);
    // Had the calls been honoured, a 10 px black diagonal would cross the stage. Counting every
    // pixel rules out a trace of it anywhere.
    EXPECT_EQ(host.countPixels(WHITE), 100 * 100);
}

TEST(DrawingMethods, ArriveWithVersion6) {
    for (std::uint8_t version : {5, 6}) {
        SCOPED_TRACE(static_cast<int>(version));
        StubHost host(100, 100);
        // There is no endFill, so for version 6 this also shows that a fill still open at the end
        // of the script is drawn.
        play(host, call(var("this"), "beginFill", {num(0)}) + rectangle(var("this"), 0, 0, 100, 100), version);
        EXPECT_EQ(host.countPixels(WHITE), version < 6 ? 100 * 100 : 0);
    }
}

TEST(DrawingMethods, CallsShortOfCoordinatesAreIgnored) {
    StubHost host(100, 100);
    play(host, call(var("this"), "lineStyle", {num(10), num(0)}) + call(var("this"), "moveTo", {num(50)}) +
                   call(var("this"), "lineTo", {num(100)}) + call(var("this"), "curveTo", {num(10), num(10), num(20)}) +
                   call(var("this"), "lineTo", {num(0), num(100)}));
    // Only the last edge is drawn, from the pen still at (0, 0).
    EXPECT_PIXEL(host, 2, 50, 0xFF000000u, 8);
    // A missing y read as 0 would have put a 10 px line along the top edge, across this pixel.
    EXPECT_PIXEL(host, 50, 2, WHITE, 8);
    EXPECT_PIXEL(host, 50, 50, WHITE, 8);
}

TEST(DrawingMethods, NumbersOutOfEveryRangeStayOnTheStage) {
    // NaN coordinates draw at 0, huge ones are held at the largest twips, huge widths at 255 px and
    // huge gradient matrices stay finite: the frame is drawn and the sane parts of it are right.
    const std::string nan = num(0) + num(0) + "divide\n";
    // Finite as a double but far beyond the range of a float, so narrowing it before limiting it
    // would not give a usable number.
    const std::string huge = "push d:1e308\n";
    const std::string hugeBox = object({{"matrixType", str("box")}, {"x", huge}, {"y", num(0)}, {"w", huge},
                                        {"h", huge}, {"r", huge}});
    StubHost host(100, 100);
    // The fourth and fifth arguments are of the wrong kind too: a string where the caps test
    // passes a boolean, and a number where it passes a string.
    play(host, call(var("this"), "lineStyle", {num(4), num(0), huge, str("none"), huge}) +
                   call(var("this"), "moveTo", {nan, nan}) + call(var("this"), "lineTo", {num(100), num(100)}) +
                   call(var("this"), "lineStyle", {huge, num(0x00FF00), huge}) +
                   call(var("this"), "moveTo", {num(0), huge}) + call(var("this"), "lineTo", {huge, huge}) +
                   call(var("this"), "lineStyle", {}) +
                   call(var("this"), "beginGradientFill", {str("radial"), array({0xFF0000, 0x0000FF}), array({100, 100}),
                                                           array({0, 255}), hugeBox}) +
                   call(var("this"), "moveTo", {num(60), num(0)}) + call(var("this"), "lineTo", {num(100), num(0)}) +
                   call(var("this"), "lineTo", {num(100), num(20)}) + call(var("this"), "endFill", {}),
         8);
    EXPECT_PIXEL(host, 50, 50, 0xFF000000u, 16);  // the diagonal from (0, 0)
    EXPECT_PIXEL(host, 30, 10, WHITE, 8);
    // The wide green line runs along the largest y, far below the stage, so even half of its 255
    // px width does not reach up here.
    EXPECT_PIXEL(host, 20, 80, WHITE, 8);
    // Inside the triangle (60,0), (100,0), (100,20), whose long side is at y = 17.5 for x = 95.
    // The exact colour is left open, because it depends on how the huge matrix is limited.
    EXPECT_NE(host.pixel(95, 5), WHITE);  // the gradient triangle is filled with something
}

TEST(DrawingMethods, LineCapsAndJointsCountFromVersion8) {
    // A 10 px line from (20, 50) to (80, 50): a round cap reaches 4 px past its end, no cap does not.
    struct Case {
        std::uint8_t version;
        const char* caps;
        bool capDrawn;
    };
    // Version 6 is given "none" and still expects a cap, so there the argument has to be ignored
    // in favour of the default.
    for (const Case& c : {Case{6, "none", true}, Case{8, "none", false}, Case{8, "round", true}, Case{8, "square", true}}) {
        SCOPED_TRACE(std::string(c.caps) + " v" + std::to_string(c.version));
        StubHost host(100, 100);
        play(host,
             call(var("this"), "lineStyle",
                  {num(10), num(0), num(100), "push false\n", str("normal"), str(c.caps), str("miter"), num(3)}) +
                 call(var("this"), "moveTo", {num(20), num(50)}) + call(var("this"), "lineTo", {num(80), num(50)}),
             c.version);
        EXPECT_PIXEL(host, 50, 50, 0xFF000000u, 8);
        // Pixel 83 lies 3 to 4 px past the end at x = 80, within the 5 px that half the line's
        // width adds for a cap.
        EXPECT_PIXEL(host, 83, 50, c.capDrawn ? 0xFF000000u : WHITE, 16);
    }
}

TEST(DrawingMethods, GradientFillArguments) {
    // A 100 x 100 square over the whole stage; a red-to-blue gradient across it, or no fill at all.
    const std::string box = object({{"matrixType", str("box")}, {"x", num(0)}, {"y", num(0)}, {"w", num(100)},
                                    {"h", num(100)}, {"r", num(0)}});
    // One entry more than the eight allowed before version 8. All nine colours are 0, so the
    // accepted case paints plain black.
    const std::vector<double> nine(9, 0), nineRatios = {0, 30, 60, 90, 120, 150, 180, 210, 255};
    const std::vector<double> nineAlphas(9, 100);
    struct Case {
        const char* name;
        std::uint8_t version;
        // Script fragments passed on unchanged as the arguments of beginGradientFill. The case
        // without a matrix simply has one fewer.
        std::vector<std::string> args;
        bool filled;
    };
    const std::vector<Case> cases = {
        {"linear", 6, {str("linear"), array({0xFF0000, 0x0000FF}), array({100, 100}), array({0, 255}), box}, true},
        {"unknown type", 6, {str("conic"), array({0xFF0000, 0x0000FF}), array({100, 100}), array({0, 255}), box}, false},
        {"lengths differ", 6, {str("linear"), array({0xFF0000, 0x0000FF}), array({100}), array({0, 255}), box}, false},
        {"alpha past 100", 6, {str("linear"), array({0xFF0000, 0x0000FF}), array({100, 101}), array({0, 255}), box},
         false},
        {"ratio past 255", 6, {str("linear"), array({0xFF0000, 0x0000FF}), array({100, 100}), array({0, 256}), box},
         false},
        {"no matrix", 6, {str("linear"), array({0xFF0000, 0x0000FF}), array({100, 100}), array({0, 255})}, false},
        {"no entries", 6, {str("linear"), array({}), array({}), array({}), box}, false},
        {"nine entries before version 8", 6, {str("linear"), array(nine), array(nineAlphas), array(nineRatios), box},
         false},
        {"nine entries in version 8", 8, {str("linear"), array(nine), array(nineAlphas), array(nineRatios), box}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StubHost host(100, 100);
        play(host, call(var("this"), "beginGradientFill", c.args) + rectangle(var("this"), 0, 0, 100, 100) +
                       call(var("this"), "endFill", {}),
             c.version);
        // The rectangle covers the whole stage and no gradient here contains white. An accepted
        // fill leaves no white pixel, while a refused one leaves the edges without a style and the
        // stage white.
        EXPECT_EQ(host.countPixels(WHITE) == 0, c.filled);
        // The version 8 case is black throughout, so the red-to-blue checks apply only to the
        // accepted version 6 case.
        if (c.filled && c.version == 6) {
            EXPECT_PIXEL(host, 1, 50, 0xFFFF0000u, 12);
            EXPECT_PIXEL(host, 98, 50, 0xFF0000FFu, 12);
            EXPECT_PIXEL(host, 50, 50, 0xFF800080u, 12);
        }
    }
}

TEST(DrawingMethods, GradientMatricesInBothForms) {
    // The same radial gradient, white at (30, 40) to black 20 px away, as a box and as a 3x3 matrix
    // mapping the unit square.
    const std::vector<std::string> matrices = {
        object({{"matrixType", str("box")}, {"x", num(10)}, {"y", num(20)}, {"w", num(40)}, {"h", num(40)},
                {"r", num(0)}}),
        object({{"a", num(40)}, {"b", num(0)}, {"c", num(0)}, {"d", num(0)}, {"e", num(40)}, {"f", num(0)},
                {"g", num(30)}, {"h", num(40)}, {"i", num(1)}}),
    };
    // The box spans 10..50 by 20..60, so its centre is (30, 40) and its radius 20. The matrix
    // scales the unit square by 40 and puts its centre at (g, h) = (30, 40), which is the same
    // circle.
    for (const std::string& matrix : matrices) {
        StubHost host(100, 100);
        play(host, call(var("this"), "beginGradientFill",
                        {str("radial"), array({0xFFFFFF, 0x000000}), array({100, 100}), array({0, 255}), matrix}) +
                       rectangle(var("this"), 0, 0, 100, 100) + call(var("this"), "endFill", {}));
        EXPECT_PIXEL(host, 30, 40, WHITE, 16);
        // 10 px from the centre out of a radius of 20 is ratio 0.5, so white to black has reached
        // about 0x80.
        EXPECT_PIXEL(host, 40, 40, 0xFF808080u, 20);  // half way out
        EXPECT_PIXEL(host, 30, 50, 0xFF808080u, 20);
        EXPECT_PIXEL(host, 30, 63, 0xFF000000u, 4);   // past the radius: the last colour
        EXPECT_PIXEL(host, 80, 80, 0xFF000000u, 4);
    }
}

TEST(DrawingMethods, ARotatedBoxTurnsTheGradient) {
    // r = pi/2 turns the red-to-blue run from left-right to top-bottom.
    StubHost host(100, 100);
    play(host, call(var("this"), "beginGradientFill",
                    {str("linear"), array({0xFF0000, 0x0000FF}), array({100, 100}), array({0, 255}),
                     object({{"matrixType", str("box")}, {"x", num(0)}, {"y", num(0)}, {"w", num(100)},
                             {"h", num(100)}, {"r", num(std::acos(0.0))}})}) +
                   rectangle(var("this"), 0, 0, 100, 100) + call(var("this"), "endFill", {}));
    // Red at the top also fixes the direction of the turn, since a quarter turn the other way
    // would put blue here. The box turns about its centre, so the run still fills 0 to 100.
    EXPECT_PIXEL(host, 50, 1, 0xFFFF0000u, 12);
    EXPECT_PIXEL(host, 50, 98, 0xFF0000FFu, 12);
    // Both ends of the middle row have the halfway colour, so the gradient no longer varies with
    // x.
    EXPECT_PIXEL(host, 1, 50, 0xFF800080u, 12);
    EXPECT_PIXEL(host, 98, 50, 0xFF800080u, 12);
}

}  // namespace
