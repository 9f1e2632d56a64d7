// Frames drawn from byte-built movies: where shapes, bitmaps and text land on the frame buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <unistd.h>

#include "imaging/picture.h"

#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"

namespace {

using namespace movie_writer;
using player_test::StubHost;

constexpr std::uint32_t RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu, WHITE = 0xFFFFFFFFu;

// A 100 x 100 px stage drawn 1:1 into a 100 x 100 buffer on white, one frame holding `tags`.
StubHost& render(StubHost& host, const std::function<void(MovieWriter&)>& tags, std::uint8_t version = 10) {
    MovieWriter movie(100, 100, version);
    // This tag comes before the ones the callback adds, so a test that wants another background
    // writes a second background tag of its own.
    movie.background(0xFFFFFF);
    tags(movie);
    movie.showFrame();
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a reference. A failed load is therefore recorded, and the step and the
    // caller's pixel checks still run.
    EXPECT_TRUE(host.load(movie.finish()));
    EXPECT_EQ(host.step(), 1);
    return host;
}

// Compares the four 8-bit channels separately, alpha included, and accepts a difference equal to
// the tolerance. The casts to int come before the subtraction, since an unsigned difference would
// wrap when b's channel is the larger one.
bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

TEST(Stage, IsScaledToFitCentredWithTheBackgroundAroundIt) {
    // A 100 x 50 px stage, red from its left edge to its middle, in a 200 x 200 buffer: scale 2,
    // stage rows 50..149.
    MovieWriter movie(100, 50);
    movie.background(0x0000FF);
    // Shape coordinates are in twips, 20 to a pixel, and rectangles are given as x min, x max, y
    // min, y max. 0..1000 is thus 50 x 50 px on the stage and, at scale 2, columns 0..99 and rows
    // 50..149 of the buffer.
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 1000, 0, 1000}, RED));
    movie.place2(Place::object(1, 1));
    movie.showFrame();
    StubHost host(200, 200);
    ASSERT_TRUE(host.load(movie.finish(true)));
    EXPECT_EQ(host.step(), 1);
    EXPECT_EQ(host.pixel(5, 55), RED);
    EXPECT_EQ(host.pixel(95, 145), RED);
    EXPECT_EQ(host.pixel(105, 100), BLUE);  // stage right of the rectangle
    EXPECT_EQ(host.pixel(50, 20), BLUE);    // above the stage: background too
    EXPECT_EQ(host.pixel(50, 180), BLUE);
    // An exact count also proves that the edges are sharp: a blended pixel would not equal RED,
    // and a spilled one would raise the total.
    EXPECT_EQ(host.countPixels(RED), 100 * 100);
}

TEST(Stage, WithoutBackgroundTagIsWhite) {
    MovieWriter movie(10, 10);
    movie.showFrame();
    StubHost host(10, 10);
    ASSERT_TRUE(host.load(movie.finish()));
    host.step();
    EXPECT_EQ(host.countPixels(WHITE), 100);
}

// Every shape version draws the rectangle 20..60 x 30..50 px, whatever its colour format.
class ShapeVersions : public ::testing::TestWithParam<int> {};

TEST_P(ShapeVersions, RectangleLandsOnItsPixels) {
    const int version = GetParam();
    // The unused entry 0 lets the version number index the array directly.
    const std::uint16_t codes[] = {0, code::DefineShape, code::DefineShape2, code::DefineShape3, code::DefineShape4};
    StubHost host(100, 100);
    render(host, [&](MovieWriter& m) {
        m.tag(codes[version], rectangleShape(1, {400, 1200, 600, 1000}, RED, version));
        m.tag(code::PlaceObject, placeObjectBody(1, 1, Matrix{}));
    });
    // 400..1200 by 600..1000 twips is 40 x 20 px. The far edges are exclusive, so column 59 and
    // row 49 are the last ones painted, and column 60 is already background.
    EXPECT_EQ(host.countPixels(RED), 40 * 20);
    EXPECT_EQ(host.pixel(20, 30), RED);
    EXPECT_EQ(host.pixel(59, 49), RED);
    EXPECT_EQ(host.pixel(60, 49), WHITE);
}
INSTANTIATE_TEST_SUITE_P(Shapes, ShapeVersions, ::testing::Values(1, 2, 3, 4));

TEST(Shapes, Fill0EdgesFillTheirLeftSide) {
    // The rectangle drawn anticlockwise on screen with its fill as fill0.
    ShapeBuilder shape;
    shape.setFill0(shape.addFill(FillStyle::solid(GREEN)));
    // The first edge runs down the left side. With y growing downwards, the left hand of someone
    // walking down the screen points to larger x, which is the inside of the square, so fill0 is
    // the side that must be painted.
    shape.polygon({{200, 200}, {200, 1000}, {1000, 1000}, {1000, 200}});
    StubHost host(100, 100);
    render(host, [&](MovieWriter& m) {
        m.tag(code::DefineShape3, shape.shapeBody(1, {200, 1000, 200, 1000}, 3));
        m.place2(Place::object(1, 1));
    });
    EXPECT_EQ(host.countPixels(GREEN), 40 * 40);
}

TEST(Shapes, OverlappingOutlinesFollowTheFillRule) {
    // Two nested squares in the same direction: a hole with even-odd, filled with non-zero.
    auto movieFor = [](bool nonZero) {
        ShapeBuilder shape;
        shape.setFill1(shape.addFill(FillStyle::solid(RED)));
        // The squares cover 0..100 px and 30..70 px. A ray from the centre crosses two outlines,
        // which is even and so a hole, while the winding number there is 2 and so non-zero.
        // Drawing one square in the opposite direction would bring the winding to 0 and make both
        // rules agree.
        shape.rectangle({0, 2000, 0, 2000});
        shape.rectangle({600, 1400, 600, 1400});
        return shape.shapeBody(1, {0, 2000, 0, 2000}, 4, nonZero);
    };
    for (bool nonZero : {false, true}) {
        StubHost host(100, 100);
        render(host, [&](MovieWriter& m) {
            m.tag(code::DefineShape4, movieFor(nonZero));
            m.place2(Place::object(1, 1));
        });
        EXPECT_EQ(host.pixel(50, 50), nonZero ? RED : WHITE) << "nonZero " << nonZero;
        EXPECT_EQ(host.pixel(10, 10), RED);
    }
}

TEST(Shapes, NewStylesMakeALayerAboveTheFirst) {
    ShapeBuilder shape;
    shape.setFill1(shape.addFill(FillStyle::solid(RED)));
    shape.rectangle({0, 2000, 0, 2000});
    // New style tables replace the current ones, so the fill has to be added and selected again
    // before the next outline. The second rectangle overlaps the left half of the first; as a
    // separate layer it covers the red there instead of forming a shared outline with it.
    shape.newStyles();
    shape.setFill1(shape.addFill(FillStyle::solid(BLUE)));
    shape.rectangle({0, 1000, 0, 2000});
    StubHost host(100, 100);
    render(host, [&](MovieWriter& m) {
        m.tag(code::DefineShape2, shape.shapeBody(1, {0, 2000, 0, 2000}, 2));
        m.place2(Place::object(1, 1));
    });
    EXPECT_EQ(host.pixel(25, 50), BLUE);
    EXPECT_EQ(host.pixel(75, 50), RED);
}

TEST(Shapes, LinesAreStrokedAboveFillsScaledByTheMatrix) {
    // A 2 px (40 twips) black line over a red fill, drawn at twice the size: x 20..80 px, 4 px wide
    // around y = 50 px (rows 48..51), round caps 2 px beyond the ends.
    ShapeBuilder shape;
    shape.setFill1(shape.addFill(FillStyle::solid(RED)));
    shape.rectangle({200, 800, 900, 1100});
    // The fill is switched off before the line is drawn, so that this open segment is only stroked
    // and does not also count as an edge of the red area.
    shape.setFill1(0);
    shape.setLine(shape.addLine(LineStyle::solid(40, 0xFF000000u)));
    shape.moveTo(200, 1000);
    shape.lineTo(800, 1000);
    StubHost host(100, 100);
    render(host, [&](MovieWriter& m) {
        m.tag(code::DefineShape3, shape.shapeBody(1, {0, 1000, 0, 1100}, 3));
        // The matrix maps x to 2x and y to 2y - 1000 twips. The line at y = 1000 stays at 1000, or
        // 50 px, and the red rectangle's 900..1100 becomes 800..1200, or 40..60 px, so rows 46 and
        // 53 are red on either side of the line.
        m.place2(Place::object(1, 1, Matrix::scale(2, 2, 0, -1000)));
    });
    for (int y : {48, 49, 50, 51}) EXPECT_EQ(host.pixel(40, y), 0xFF000000u) << y;
    EXPECT_EQ(host.pixel(40, 46), RED);
    EXPECT_EQ(host.pixel(40, 53), RED);
    // The centre of this pixel is about 0.7 px from the line's end at (20, 50), well inside the
    // cap's radius of 2. Column 16 is more than 3 px away and stays background.
    EXPECT_EQ(host.pixel(19, 50), 0xFF000000u);  // the round cap
    EXPECT_EQ(host.pixel(16, 50), WHITE);
}

TEST(Shapes, LinearGradientRunsAcrossItsSquare) {
    // The gradient square scaled to 100 px wide and centred: red at the left, blue at the right.
    ShapeBuilder shape;
    // A gradient is defined on a square running from -16384 to 16384, which is 32768 units wide.
    // Scaling by 2000 / 32768 makes it 2000 twips, and the offset of 1000 moves its left edge from
    // -1000 to 0.
    const double s = 2000.0 / 32768.0;
    shape.setFill1(shape.addFill(FillStyle::linear(Matrix::scale(s, s, 1000, 1000), {{0, RED}, {255, BLUE}})));
    shape.rectangle({0, 2000, 0, 2000});
    StubHost host(100, 100);
    render(host, [&](MovieWriter& m) {
        m.tag(code::DefineShape3, shape.shapeBody(1, {0, 2000, 0, 2000}, 3));
        m.place2(Place::object(1, 1));
    });
    EXPECT_TRUE(near(host.pixel(1, 50), RED, 12)) << std::hex << host.pixel(1, 50);
    EXPECT_TRUE(near(host.pixel(98, 50), BLUE, 12)) << std::hex << host.pixel(98, 50);
    // Halfway between the stops red and blue are both near 128. The tolerance leaves room for the
    // pixel centre lying at 50.5 rather than 50, and for rounding in the colour ramp.
    EXPECT_TRUE(near(host.pixel(50, 50), 0xFF800080u, 16)) << std::hex << host.pixel(50, 50);
}

TEST(DisplayList, ColourTransformsComposeThroughSprites) {
    // A white square in a sprite; the sprite's transform keeps only red, the object's halves it.
    TagList inner;
    ColorTransform half;
    // Multipliers are fixed-point numbers in which 256 means 1, so 128 halves a channel: 255 * 128
    // / 256 is about 0x80.
    half.multR = half.multG = half.multB = 128;
    Place placed = Place::object(1, 1);
    placed.hasColorTransform = true;
    placed.colorTransform = half;
    // The sprite has its own display list and its own frames, so depth 1 in here does not clash
    // with depth 1 on the main timeline, where the sprite itself is placed.
    inner.place2(placed).showFrame();
    ColorTransform redOnly;
    redOnly.multG = redOnly.multB = 0;
    StubHost host(100, 100);
    render(host, [&](MovieWriter& m) {
        m.background(0x000000);
        m.tag(code::DefineShape3, rectangleShape(1, {0, 2000, 0, 2000}, WHITE));
        m.tag(code::DefineSprite, spriteBody(2, inner));
        m.tag(code::PlaceObject, placeObjectBody(2, 1, Matrix{}, &redOnly));
    });
    // Both transforms must have been applied to give this colour. The inner one alone would leave
    // grey 0x808080, and the outer one alone full red 0xFF0000.
    EXPECT_TRUE(near(host.pixel(50, 50), 0xFF800000u, 2)) << std::hex << host.pixel(50, 50);
}

TEST(DisplayList, ClipDepthMasksTheDepthsAboveIt) {
    // A mask covering the left half at depth 1 clips depth 2 (a full red square); depth 3 is above
    // the clip range and draws everywhere.
    StubHost host(100, 100);
    render(host, [&](MovieWriter& m) {
        m.tag(code::DefineShape3, rectangleShape(1, {0, 1000, 0, 2000}, GREEN));
        m.tag(code::DefineShape3, rectangleShape(2, {0, 2000, 0, 2000}, RED));
        m.tag(code::DefineShape3, rectangleShape(3, {0, 2000, 1800, 2000}, BLUE));
        Place mask = Place::object(1, 1);
        // The range includes its upper end: placed at depth 1 with clip depth 2, the mask affects
        // depth 2 and nothing above it. Shape 3 crosses the mask's edge at depth 3, so its blue at
        // x = 75 shows that clipping has ended.
        mask.clipDepth = 2;
        m.place2(mask);
        m.place2(Place::object(2, 2));
        m.place2(Place::object(3, 3));
    });
    EXPECT_EQ(host.pixel(25, 50), RED);
    EXPECT_EQ(host.pixel(75, 50), WHITE);  // outside the mask; the mask itself is not drawn
    EXPECT_EQ(host.pixel(75, 95), BLUE);
    EXPECT_EQ(host.countPixels(GREEN), 0);
}

std::vector<std::uint32_t> quadrants(int size) {
    // Red top-left, green top-right, blue bottom-left, white bottom-right.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            pixels[static_cast<std::size_t>(y) * size + x] =
                y < size / 2 ? (x < size / 2 ? RED : GREEN) : (x < size / 2 ? BLUE : WHITE);
        }
    }
    return pixels;
}

// The quadrants as a PNG file's bytes, written by the imaging layer.
Bytes quadrantsPng(int size) {
    // The picture is written to a temporary file and read back. The process id in the file name
    // keeps test processes running at the same time apart. If the picture cannot be created or
    // saved, the result is empty.
    zarp::imaging::Picture picture;
    if (!picture.create(size, size)) return {};
    const auto pixels = quadrants(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The imaging layer counts rows from the bottom.
            picture.setPixelRgb(x, size - 1 - y, pixels[static_cast<std::size_t>(y) * size + x] & 0xFFFFFFu);
        }
    }
    const auto path = std::filesystem::temp_directory_path() / ("zarp-player-png-" + std::to_string(::getpid()) + ".png");
    if (!picture.savePng(path.string())) return {};
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator are needed; without them this line would
    // declare a function instead of a vector.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// One bitmap format to test. The tolerance is 0 for lossless data and 40 for JPEG, whose
// compression changes the colours. The background is plain RGB, whereas the expected colour
// includes alpha because it is compared with a whole frame buffer pixel.
struct BitmapCase {
    const char* name;
    std::function<void(MovieWriter&)> define;  // defines bitmap id 5 (and what it needs)
    int tolerance;
    std::uint32_t background = 0xFFFFFF;
    std::uint32_t expectedBottomRight = WHITE;
};

class Bitmaps : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(Bitmaps, FillTheirShapeOnePixelPerPixel) {
    const BitmapCase& c = GetParam();
    StubHost host(100, 100);
    MovieWriter movie(100, 100);
    movie.background(c.background);
    c.define(movie);
    // 400..1040 twips is 20..52 px, exactly the 32 px of the bitmap, so its quadrants meet at 36
    // px. The samples at 24 and 44 fall on bitmap pixels 4 and 24, which keeps them at least 8 px
    // from the boundary at 16, where JPEG mixes neighbouring colours.
    movie.tag(code::DefineShape3, bitmapShape(1, 5, {400, 1040, 400, 1040}));
    movie.place2(Place::object(1, 1));
    movie.showFrame();
    ASSERT_TRUE(host.load(movie.finish()));
    host.step();
    EXPECT_TRUE(near(host.pixel(24, 24), RED, c.tolerance)) << std::hex << host.pixel(24, 24);
    EXPECT_TRUE(near(host.pixel(44, 24), GREEN, c.tolerance)) << std::hex << host.pixel(44, 24);
    EXPECT_TRUE(near(host.pixel(24, 44), BLUE, c.tolerance)) << std::hex << host.pixel(24, 44);
    EXPECT_TRUE(near(host.pixel(44, 44), c.expectedBottomRight, c.tolerance)) << std::hex << host.pixel(44, 44);
    EXPECT_EQ(host.pixel(10, 10), 0xFF000000u | c.background);
}

// The lambdas run inside the test body, so encoding and temporary files happen only for the cases
// that are run. The last argument turns each case's name into part of the test name, so it may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, Bitmaps,
    ::testing::Values(
        BitmapCase{"Lossless24", [](MovieWriter& m) { m.tag(code::DefineBitsLossless, losslessBody(5, 32, 32, quadrants(32), false)); }, 0},
        BitmapCase{"Lossless2Alpha",
                   [](MovieWriter& m) {
                       auto pixels = quadrants(32);
                       for (int y = 16; y < 32; ++y)
                           for (int x = 16; x < 32; ++x) pixels[static_cast<std::size_t>(y) * 32 + x] = 0x00FFFFFFu;
                       m.tag(code::DefineBitsLossless2, losslessBody(5, 32, 32, pixels, true));
                   },
                   0, 0x000000, 0xFF000000u},
        BitmapCase{"Palette",
                   [](MovieWriter& m) {
                       std::vector<std::uint8_t> indexes(32 * 32);
                       for (int y = 0; y < 32; ++y)
                           for (int x = 0; x < 32; ++x)
                               indexes[static_cast<std::size_t>(y) * 32 + x] =
                                   static_cast<std::uint8_t>((y < 16 ? 0 : 2) + (x < 16 ? 0 : 1));
                       m.tag(code::DefineBitsLossless, losslessPaletteBody(5, 32, 32, {RED, GREEN, BLUE, WHITE}, indexes, false));
                   },
                   0},
        BitmapCase{"PngInJpeg2", [](MovieWriter& m) { m.tag(code::DefineBitsJpeg2, jpeg2Body(5, quadrantsPng(32))); }, 0},
        BitmapCase{"Jpeg2", [](MovieWriter& m) { m.tag(code::DefineBitsJpeg2, jpeg2Body(5, encodeJpeg(32, 32, quadrants(32)))); }, 40},
        BitmapCase{"DefineBitsWithTables",
                   [](MovieWriter& m) {
                       auto [tables, image] = encodeJpegWithSharedTables(32, 32, quadrants(32));
                       // The image in DefineBits lacks its own coding tables, so the tag that
                       // carries them has to come first.
                       m.tag(code::JpegTables, tables);
                       m.tag(code::DefineBits, defineBitsBody(5, image));
                   },
                   40},
        BitmapCase{"Jpeg3Alpha",
                   [](MovieWriter& m) {
                       // JPEG has no alpha channel, so opacity travels separately, one byte per
                       // pixel in row order. The colour data still holds white in the bottom
                       // right, and only these zeros hide it.
                       std::vector<std::uint8_t> alpha(32 * 32, 255);
                       for (int y = 16; y < 32; ++y)
                           for (int x = 16; x < 32; ++x) alpha[static_cast<std::size_t>(y) * 32 + x] = 0;
                       m.tag(code::DefineBitsJpeg3, jpeg3Body(5, encodeJpeg(32, 32, quadrants(32)), alpha));
                   },
                   40, 0x000000, 0xFF000000u}),
    [](const ::testing::TestParamInfo<BitmapCase>& info) { return std::string(info.param.name); });

// A font with one glyph: a full em square (1024 units), code 'A'.
std::vector<Glyph> squareGlyph(int em) {
    Glyph glyph;
    // A glyph outline has no style table, so fill 1 is selected without adding a fill and simply
    // marks the inside. The square runs from -em to 0 because y grows downwards and the baseline
    // is at 0, so the glyph stands on the baseline.
    glyph.outline.setFill1(1);
    glyph.outline.rectangle({0, em, -em, 0});
    glyph.code = 'A';
    glyph.advance = static_cast<std::int16_t>(em);
    return {glyph};
}

TEST(Text, GlyphFontsDrawTheirOutlinesAtTheTextHeight) {
    // Two glyphs of 400 twips (20 px) on the baseline y = 60 px from x = 10 px: 10..50 x 40..60.
    struct Case {
        const char* name;
        std::uint16_t fontCode;
        bool text2;
    };
    for (const Case& c : {Case{"Font1", code::DefineFont, false}, Case{"Font2", code::DefineFont2, true},
                          Case{"Font3", code::DefineFont3, true}}) {
        // DefineFont3 stores outlines in units 20 times finer, so its em is 20 * 1024 = 20480.
        // With this em the three fonts must all produce the same pixels.
        const int em = c.fontCode == code::DefineFont3 ? 20480 : 1024;
        StubHost host(100, 100);
        render(host, [&](MovieWriter& m) {
            const auto glyphs = squareGlyph(em);
            // DefineFont holds outlines only; the name and the character codes come in a separate
            // DefineFontInfo tag. The later font tags carry everything in one body.
            if (c.fontCode == code::DefineFont) {
                m.tag(code::DefineFont, font1Body(3, glyphs));
                m.tag(code::DefineFontInfo, fontInfoBody(3, "Square", glyphs));
            } else {
                m.tag(c.fontCode, font2Body(3, "Square", glyphs, false, false, c.fontCode == code::DefineFont3));
            }
            TextRecord record;
            record.fontId = 3;
            record.argb = RED;
            record.x = 200;
            record.y = 1200;
            record.height = 400;
            // Each entry is a glyph index and an advance in twips. The first square spans 10..30
            // px and the advance of 400 starts the second at 30 px, so they touch without a gap
            // and the exact count of 40 * 20 also checks the advance.
            record.glyphs = {{0, 400}, {0, 400}};
            m.tag(c.text2 ? code::DefineText2 : code::DefineText, textBody(4, {0, 2000, 0, 2000}, Matrix{}, {record}, c.text2));
            m.place2(Place::object(1, 4));
        });
        EXPECT_EQ(host.countPixels(RED), 40 * 20) << c.name;
        EXPECT_EQ(host.pixel(10, 40), RED) << c.name;
        EXPECT_EQ(host.pixel(49, 59), RED) << c.name;
    }
}

}  // namespace
