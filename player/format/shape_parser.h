// Shapes of DefineShape 1 to 4 and the glyph SHAPEs of fonts, parsed into paths in shape
// coordinates (twips) grouped by style and layer, ready to be mapped to the device and drawn.
// The parser trusts nothing: reads are bounds-checked, style indexes out of range count as none,
// and a shape that breaks off keeps the edges read before the break.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "player/format/records.h"
#include "player/raster/raster.h"

namespace player {

struct FillStyle {
    enum class Kind { Solid, Gradient, Bitmap } kind = Kind::Solid;
    std::uint32_t color = 0xFF000000u;  // Solid: non-premultiplied ARGB
    raster::Gradient gradient;          // toDevice holds the gradient's matrix in shape space
    std::uint16_t bitmapId = 0xFFFF;
    raster::Matrix bitmapMatrix;        // bitmap pixels to shape space
    bool repeat = true;
    bool smooth = true;
};

struct LineStyle {
    float width = 20;  // twips; 0 is a hairline
    raster::Cap startCap = raster::Cap::Round;
    raster::Cap endCap = raster::Cap::Round;
    raster::Join join = raster::Join::Round;
    float miterLimit = 3;
    bool noHScale = false;
    bool noVScale = false;
    bool noClose = false;  // an outline ending where it started keeps its caps instead of a join
    bool hasFill = false;
    FillStyle fill;  // the colour as a solid fill unless hasFill
};

struct ShapeLayer {
    struct Fill {
        FillStyle style;
        raster::Path path;
    };
    struct Line {
        LineStyle style;
        raster::Path path;
    };
    std::vector<Fill> fills;
    std::vector<Line> lines;
};

struct Shape {
    Rect bounds;
    raster::FillRule rule = raster::FillRule::EvenOdd;
    std::vector<ShapeLayer> layers;  // drawn first to last
};

// body: the whole tag body (id first); code: DefineShape, DefineShape2, DefineShape3 or DefineShape4.
Shape parseShape(std::uint16_t code, std::span<const std::uint8_t> body);

// An edge as the shape records give it, in shape coordinates: straight when not curved (control
// then equals to). The styles are 1-based indexes into the layer's arrays; 0 is none.
struct ShapeEdge {
    raster::Point from, control, to;
    bool curved = false;
    std::uint32_t fill0 = 0, fill1 = 0, line = 0;
};

// The edges of one SHAPE (its UB[4] fill and line bit counts first) starting at byte `start`, up to
// its end record or a StateNewStyles record, which also ends it. endByte, when given, receives the
// first byte boundary after the last record read.
std::vector<ShapeEdge> readShapeEdges(std::span<const std::uint8_t> bytes, std::size_t start,
                                      std::size_t* endByte = nullptr);

// A layer from its style arrays and edges: per fill style the edges that have it as fill1 as they
// run and those that have it as fill0 reversed; per line style the edges that carry it. Indexes out
// of range count as none.
ShapeLayer buildShapeLayer(std::span<const FillStyle> fills, std::span<const LineStyle> lines,
                           std::span<const ShapeEdge> edges);

// A glyph SHAPE starting at the reader's position: the outline of fill style 1, in font units.
raster::Path parseGlyph(std::span<const std::uint8_t> bytes);

}  // namespace player
