/*
 * Builds the bytes of a three-frame movie that mixes many tag kinds: shapes, bitmaps, fonts, text,
 * an edit field, a sprite, a mask and actions. Characters are defined under numeric ids and then
 * placed by id at a depth, so a definition has to precede the tags that refer to it. The first
 * frame shows a red square, the second adds nearly everything else, and the third removes one
 * object and jumps back. Placed objects stay on the display list from frame to frame until they
 * are removed.
 */
#include "tests/player/rich_movie.h"

#include <cstdint>
#include <vector>

namespace movie_writer {
namespace {
constexpr std::uint32_t RED = 0xFFFF0000u;
}  // namespace

Bytes richMovie(bool compressed) {
    MovieWriter movie(100, 100, 8);
    movie.background(0x336699);
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 400, 0, 400}, RED));
    movie.place2(Place::object(1, 1));
    movie.showFrame();
    ShapeBuilder gradient;
    // The scale of 0.05 turns the gradient's radius of 16384 into about 819 twips, more than the
    // ellipse's 600 by 400, so the outline is reached before the last, half-transparent stop.
    gradient.setFill1(gradient.addFill(FillStyle::radial(Matrix::scale(0.05, 0.05, 1000, 1000), {{0, 0xFFFFFF00u}, {255, 0x800000FFu}})));
    gradient.setLine(gradient.addLine(LineStyle::solid(60, 0xFF000000u)));
    gradient.ellipse(1000, 1000, 600, 400);
    movie.tag(code::DefineShape4, gradient.shapeBody(2, {400, 1600, 600, 1400}, 4, true));
    movie.tag(code::DefineShape, rectangleShape(3, {0, 200, 1600, 2000}, 0xFF00FF00u, 1));
    std::vector<std::uint32_t> pixels(16 * 16, 0x80FF8000u);
    movie.tag(code::DefineBitsLossless2, losslessBody(4, 16, 16, pixels, true));
    movie.tag(code::DefineBitsJpeg2, jpeg2Body(5, encodeJpeg(16, 16, pixels)));
    auto [tables, image] = encodeJpegWithSharedTables(8, 8, std::vector<std::uint32_t>(64, 0xFF00FFFFu));
    // Bitmap 6 depends on these tables, so they precede its DefineBits tag.
    movie.tag(code::JpegTables, tables);
    movie.tag(code::DefineBits, defineBitsBody(6, image));
    movie.tag(code::DefineBitsJpeg3, jpeg3Body(7, encodeJpeg(16, 16, pixels), std::vector<std::uint8_t>(256, 128)));
    movie.tag(code::DefineShape2, bitmapShape(8, 4, {1200, 1520, 0, 320}, true, true));
    movie.tag(code::DefineShape3, bitmapShape(9, 6, {1600, 1760, 0, 160}));
    Glyph glyph;
    glyph.outline.setFill1(1);
    glyph.outline.ellipse(512, -512, 400, 400);
    glyph.code = 'o';
    glyph.advance = 1024;
    movie.tag(code::DefineFont2, font2Body(11, "Round", {glyph}));
    TextRecord record;
    record.fontId = 11;
    record.height = 300;
    record.y = 1800;
    record.glyphs = {{0, 300}, {0, 300}, {0, 300}};
    movie.tag(code::DefineText2, textBody(12, {0, 1000, 1500, 1900}, Matrix::translate(400, 0), {record}, true));
    movie.tag(code::DefineFont2, font2Body(13, "_serif", {}));
    EditText field;
    field.bounds = {0, 1400, 0, 600};
    field.fontId = 13;
    field.text = "<p>Hello <b>edit</b> text</p>";
    field.html = true;
    field.wordWrap = true;
    field.multiline = true;
    field.border = true;
    movie.tag(code::DefineEditText, editTextBody(14, field));
    TagList sprite;
    sprite.place2(Place::object(1, 8)).showFrame();
    // Depth 1 is freed before shape 9 takes it, so the sprite's second frame replaces the first
    // shape.
    sprite.remove2(1).place2(Place::object(1, 9)).actions(Actions().play()).showFrame();
    movie.tag(code::DefineSprite, spriteBody(15, sprite));
    // Shape 3 masks depths 3 and 4, which here means the gradient shape; the sprite and the texts
    // start at depth 5 and are not clipped.
    Place mask = Place::object(2, 3);
    mask.clipDepth = 4;
    movie.place2(mask);
    movie.place2(Place::object(3, 2));
    Place named = Place::object(5, 15, Matrix::translate(100, 100));
    // The name must match the setTarget call in this frame's actions, which uses it to stop the
    // sprite.
    named.name = "spin";
    movie.place2(named);
    movie.place2(Place::object(6, 12));
    movie.place2(Place::object(7, 14, Matrix::translate(0, 1300)));
    movie.label("second");
    movie.actions(Actions().setTarget("spin").stop().setTarget("").goToLabel("second").play());
    movie.showFrame();
    movie.remove2(3);
    // The wait skips one action, previousFrame, if frame 1 is not loaded yet. Frame numbers count
    // from 0, so gotoFrame(0) returns to the first frame.
    movie.actions(Actions().waitForFrame(1, 1).previousFrame().gotoFrame(0).play());
    movie.showFrame();
    return movie.finish(compressed);
}

}  // namespace movie_writer
