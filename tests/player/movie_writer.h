// A small writer of movie files for tests and sample movies: basic records (RECT, MATRIX, CXFORM),
// shapes with fill and line styles, bitmaps (lossless, JPEG with or without shared tables and
// alpha), glyph fonts and static text, device-font edit text, sprites, frame actions and labels.
// Everything is built in memory; nothing is validated beyond what the format's fields can hold, so
// tests can also write malformed movies on purpose (raw tags, raw bytes).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace movie_writer {

using Bytes = std::vector<std::uint8_t>;

// Tag codes used by the helpers.
namespace code {
enum : std::uint16_t {
    End = 0, ShowFrame = 1, DefineShape = 2, PlaceObject = 4, RemoveObject = 5, DefineBits = 6, JpegTables = 8,
    SetBackgroundColor = 9, DefineFont = 10, DefineText = 11, DoAction = 12, DefineFontInfo = 13,
    DefineBitsLossless = 20, DefineBitsJpeg2 = 21, DefineShape2 = 22, PlaceObject2 = 26, RemoveObject2 = 28,
    DefineShape3 = 32, DefineText2 = 33, DefineBitsJpeg3 = 35, DefineBitsLossless2 = 36, DefineEditText = 37,
    DefineSprite = 39, FrameLabel = 43, DefineFont2 = 48, DefineFontInfo2 = 62, PlaceObject3 = 70,
    DefineFont3 = 75, DefineShape4 = 83,
};
}

// ---- bytes and bits ----
void putU8(Bytes& out, std::uint8_t v);
void putU16(Bytes& out, std::uint16_t v);
void putU32(Bytes& out, std::uint32_t v);
void putString(Bytes& out, const std::string& text);  // with its 0 byte
void putRgb(Bytes& out, std::uint32_t argb);
void putRgba(Bytes& out, std::uint32_t argb);

class BitWriter {
public:
    void ub(unsigned bits, std::uint32_t value);
    void sb(unsigned bits, std::int32_t value);
    void fb(unsigned bits, double value);  // 16.16
    // Pads to a byte and appends the bytes written so far to out; the writer starts empty again.
    void flushTo(Bytes& out);

private:
    Bytes bytes_;
    unsigned used_ = 0;  // bits used in the last byte
};
// Bits an SB field needs for value (at least 1).
unsigned signedBits(std::int64_t value);

// ---- records ----
struct Rect {
    std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // twips
};
struct Matrix {
    double scaleX = 1, scaleY = 1, rotate0 = 0, rotate1 = 0;  // x' = x*scaleX + y*rotate1 + tx
    std::int32_t tx = 0, ty = 0;                             // twips
    static Matrix translate(std::int32_t x, std::int32_t y) { return {1, 1, 0, 0, x, y}; }
    static Matrix scale(double sx, double sy, std::int32_t x = 0, std::int32_t y = 0) { return {sx, sy, 0, 0, x, y}; }
};
struct ColorTransform {
    std::int16_t multR = 256, multG = 256, multB = 256, multA = 256;
    std::int16_t addR = 0, addG = 0, addB = 0, addA = 0;
};
void putRect(Bytes& out, const Rect& rect);
void putMatrix(Bytes& out, const Matrix& matrix);
void putColorTransform(Bytes& out, const ColorTransform& transform, bool withAlpha);

// ---- shapes ----
struct GradientStop {
    std::uint8_t ratio;
    std::uint32_t argb;
};
struct FillStyle {
    std::uint8_t type = 0x00;  // 0x00 solid, 0x10 linear, 0x12 radial, 0x13 focal, 0x40..0x43 bitmap
    std::uint32_t argb = 0xFF000000u;
    Matrix matrix;             // gradient square or bitmap pixels to shape space
    std::vector<GradientStop> stops;
    std::uint8_t spread = 0, interpolation = 0;
    double focal = 0;
    std::uint16_t bitmapId = 0xFFFF;

    static FillStyle solid(std::uint32_t argb);
    static FillStyle linear(const Matrix& m, std::vector<GradientStop> stops);
    static FillStyle radial(const Matrix& m, std::vector<GradientStop> stops);
    static FillStyle focalRadial(const Matrix& m, std::vector<GradientStop> stops, double focal);
    // repeat/smooth choose among 0x40..0x43.
    static FillStyle bitmap(std::uint16_t id, const Matrix& m, bool repeat = false, bool smooth = true);
};
struct LineStyle {
    std::uint16_t width = 20;  // twips
    std::uint32_t argb = 0xFF000000u;
    // LINESTYLE2 (DefineShape4) only: 0 round, 1 none, 2 square / 0 round, 1 bevel, 2 miter.
    std::uint8_t startCap = 0, endCap = 0, join = 0;
    double miterLimit = 3;
    bool noHScale = false, noVScale = false;
    bool hasFill = false;
    FillStyle fill;

    static LineStyle solid(std::uint16_t width, std::uint32_t argb) {
        LineStyle line;
        line.width = width;
        line.argb = argb;
        return line;
    }
};

// Builds SHAPEWITHSTYLE (or a glyph's SHAPE) record by record. Style indexes are 1-based, as in the
// file; 0 means none. Coordinates are twips in shape space.
class ShapeBuilder {
public:
    // Style arrays for the first layer (or the next one, after newStyles).
    std::uint32_t addFill(const FillStyle& fill);
    std::uint32_t addLine(const LineStyle& line);
    // Starts a new layer: the arrays written afterwards replace the current ones (DefineShape2+).
    void newStyles();

    void moveTo(std::int32_t x, std::int32_t y);
    void setFill0(std::uint32_t index);
    void setFill1(std::uint32_t index);
    void setLine(std::uint32_t index);
    void lineTo(std::int32_t x, std::int32_t y);
    void curveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y);

    // Closed outlines in the current styles (fill on fill1, i.e. on the right when clockwise on
    // screen, y down): an axis-aligned rectangle, an ellipse of eight quadratic curves, a polygon.
    void rectangle(const Rect& r);
    void ellipse(std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry);
    void polygon(const std::vector<std::pair<std::int32_t, std::int32_t>>& points);

    // A DefineShape body (id, bounds, [DefineShape4 edge bounds and flags], styles, records).
    // version: 1..4 for DefineShape..DefineShape4; nonZero sets DefineShape4's winding-rule flag.
    Bytes shapeBody(std::uint16_t id, const Rect& bounds, int version, bool nonZero = false) const;
    // A glyph SHAPE (fill and line bit counts, records); the styles given are ignored, fill 1 is the text.
    Bytes glyphShape() const;
    // A SHAPE whose bit counts follow the styles added to the first layer (their contents are not
    // written), as morph shapes hold their edges.
    Bytes shape() const;

private:
    struct Record {
        enum class Kind { Style, Line, Curve } kind;
        bool move = false, f0 = false, f1 = false, ln = false, styles = false;
        std::int32_t x = 0, y = 0, cx = 0, cy = 0;
        std::uint32_t fill0 = 0, fill1 = 0, line = 0;
        std::size_t layer = 0;  // index into layers_ for a new-styles record
    };
    struct Layer {
        std::vector<FillStyle> fills;
        std::vector<LineStyle> lines;
    };
    Record& styleRecord();
    void writeRecords(Bytes& out, int version, bool glyph) const;
    static void writeStyles(Bytes& out, const Layer& layer, int version);

    std::vector<Layer> layers_ = std::vector<Layer>(1);
    std::vector<Record> records_;
    std::int32_t penX_ = 0, penY_ = 0;
};

// A rectangle filled with one colour, optionally outlined, as a DefineShape body of that version.
Bytes rectangleShape(std::uint16_t id, const Rect& r, std::uint32_t fillArgb, int version = 3,
                     const LineStyle* line = nullptr);
Bytes ellipseShape(std::uint16_t id, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                   std::uint32_t fillArgb, int version = 3);
// A rectangle filled with a bitmap mapped one bitmap pixel per 20 twips, from the rectangle's corner.
Bytes bitmapShape(std::uint16_t id, std::uint16_t bitmapId, const Rect& r, bool repeat = false, bool smooth = false);

// ---- bitmaps (pixels: non-premultiplied ARGB, rows top-down) ----
// DefineBitsLossless (format 5, alpha ignored) or DefineBitsLossless2 (format 5, alpha kept) body.
Bytes losslessBody(std::uint16_t id, int width, int height, const std::vector<std::uint32_t>& argb, bool withAlpha);
// Format 3 (colour-mapped): palette entries ARGB and one index per pixel.
Bytes losslessPaletteBody(std::uint16_t id, int width, int height, const std::vector<std::uint32_t>& palette,
                          const std::vector<std::uint8_t>& indexes, bool withAlpha);
// A complete JPEG of the pixels' colours.
Bytes encodeJpeg(int width, int height, const std::vector<std::uint32_t>& argb, int quality = 90);
// The tables (a JPEGTables body) and the abbreviated image (DefineBits data without tables).
std::pair<Bytes, Bytes> encodeJpegWithSharedTables(int width, int height, const std::vector<std::uint32_t>& argb,
                                                   int quality = 90);
Bytes jpeg2Body(std::uint16_t id, const Bytes& imageData);
Bytes jpeg3Body(std::uint16_t id, const Bytes& jpeg, const std::vector<std::uint8_t>& alpha);
Bytes defineBitsBody(std::uint16_t id, const Bytes& abbreviatedJpeg);

// ---- fonts and text ----
struct Glyph {
    ShapeBuilder outline;  // in em units (1024 per em; 20480 for DefineFont3)
    std::uint16_t code = 0;
    std::int16_t advance = 0;
};
// DefineFont2 (or DefineFont3 when version3) body; no glyphs makes a device font.
Bytes font2Body(std::uint16_t id, const std::string& name, const std::vector<Glyph>& glyphs, bool bold = false,
                bool italic = false, bool version3 = false);
// Font 1, "Blocky", for tests of embedded text: its 'A' is a block 512 units wide from the baseline
// up to 800, advance 600 (em 1024).
Bytes blockyFont();
// DefineFont body (glyph outlines only) and the DefineFontInfo body that names it.
Bytes font1Body(std::uint16_t id, const std::vector<Glyph>& glyphs);
Bytes fontInfoBody(std::uint16_t id, const std::string& name, const std::vector<Glyph>& glyphs);

struct TextRecord {
    std::uint16_t fontId = 0;
    std::uint32_t argb = 0xFF000000u;
    std::int16_t x = 0, y = 0;  // pen start on the baseline, twips
    std::uint16_t height = 240;
    std::vector<std::pair<std::uint32_t, std::int32_t>> glyphs;  // glyph index, advance in twips
};
// DefineText (withAlpha false) or DefineText2 body.
Bytes textBody(std::uint16_t id, const Rect& bounds, const Matrix& m, const std::vector<TextRecord>& records,
               bool withAlpha);

struct EditText {
    Rect bounds;
    std::uint16_t fontId = 0;  // 0: no font
    std::uint16_t fontHeight = 240;
    std::uint32_t argb = 0xFF000000u;
    std::uint8_t align = 0;  // 0 left, 1 right, 2 centre
    std::uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    std::int16_t leading = 0;
    bool layout = false;     // writes align, margins, indent, leading
    bool wordWrap = false, multiline = false, html = false, border = false, readOnly = true;
    bool useOutlines = false;  // drawn with the font's glyphs
    std::string variable;
    std::string text;        // empty: no initial text
};
Bytes editTextBody(std::uint16_t id, const EditText& field);

// ---- display list, frames and actions ----
struct Place {
    std::uint16_t depth = 1;
    std::uint16_t characterId = 0;  // 0: none (a move)
    bool move = false;
    bool hasMatrix = false;
    Matrix matrix;
    bool hasColorTransform = false;
    ColorTransform colorTransform;
    std::uint16_t clipDepth = 0;
    std::string name;

    // A new object of that character at that depth, optionally with a matrix.
    static Place object(std::uint16_t depth, std::uint16_t id);
    static Place object(std::uint16_t depth, std::uint16_t id, const Matrix& m);
    // Changes of the object at that depth (move); set the fields to change afterwards.
    static Place change(std::uint16_t depth);
};
Bytes placeObjectBody(std::uint16_t id, std::uint16_t depth, const Matrix& m, const ColorTransform* cx = nullptr);
Bytes placeObject2Body(const Place& place);
Bytes placeObject3Body(const Place& place);

// One CLIPACTIONRECORD: the events it handles (32-bit flags), the key of a KeyPress, its actions.
struct ClipAction {
    std::uint32_t events = 0;
    std::uint8_t keyCode = 0;
    Bytes actions;  // action records and their closing 0
};
// PlaceObject2 of a new named sprite instance with clip actions (the flags of version 6 on).
Bytes placeWithClipActions(std::uint16_t depth, std::uint16_t id, const std::string& name,
                           const std::vector<ClipAction>& clipActions, const Matrix* matrix = nullptr);

class Actions {
public:
    Actions& nextFrame();
    Actions& previousFrame();
    Actions& play();
    Actions& stop();
    Actions& gotoFrame(std::uint16_t frame);
    Actions& getUrl(const std::string& url, const std::string& target);
    Actions& waitForFrame(std::uint16_t frame, std::uint8_t skip);
    Actions& setTarget(const std::string& target);
    Actions& goToLabel(const std::string& label);
    Actions& raw(std::uint8_t code, const Bytes& payload = {});
    // The DoAction body: the records and the closing 0.
    Bytes body() const;

private:
    Bytes bytes_;
};

// Tags of a timeline (the movie's or a sprite's).
class TagList {
public:
    // Short header for bodies under 63 bytes unless forceLong.
    TagList& tag(std::uint16_t code, const Bytes& body, bool forceLong = false);
    TagList& showFrame();
    TagList& place2(const Place& place);
    TagList& remove2(std::uint16_t depth);
    TagList& actions(const Actions& actions);
    TagList& label(const std::string& name);
    TagList& raw(const Bytes& bytes);  // bytes appended as they are
    std::uint16_t frames() const { return frames_; }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::uint16_t frames_ = 0;
};

// DefineSprite body: id, frame count (the ShowFrames in tags), tags and End.
Bytes spriteBody(std::uint16_t id, const TagList& tags);

class MovieWriter : public TagList {
public:
    // Stage in pixels; version 10 unless told; 12 frames per second.
    explicit MovieWriter(int widthPixels = 550, int heightPixels = 400, std::uint8_t version = 10);
    MovieWriter& background(std::uint32_t rgb);
    // The header's frame count; by default the number of ShowFrame tags.
    MovieWriter& declaredFrames(std::uint16_t count);
    // The file: header, tags, End. compressed: "CWS" with everything after the header deflated.
    Bytes finish(bool compressed = false) const;

    Rect stage;
    std::uint8_t version;
    std::uint16_t frameRate88 = 12 << 8;

private:
    int declared_ = -1;
};

}  // namespace movie_writer
