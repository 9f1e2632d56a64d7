// Morph shapes (DefineMorphShape, DefineMorphShape2): a start and an end version of one shape,
// parsed once, and the shape between them for a placement's Ratio. The k-th edge of the start
// edges pairs with the k-th of the end edges; styles come from the start side. Untrusted input:
// reads are bounds-checked, a morph with an unknown fill type is unusable (draws nothing), and
// edges beyond the shorter side are dropped.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "player/format/records.h"
#include "player/format/shape_parser.h"

namespace player {

struct MorphFillStyle {
    FillStyle start, end;  // the same kind on both sides
};

struct MorphLineStyle {
    LineStyle start, end;  // caps, joins and flags only on the start side
};

struct MorphShape {
    Rect startBounds, endBounds;
    std::vector<MorphFillStyle> fills;
    std::vector<MorphLineStyle> lines;
    std::vector<ShapeEdge> startEdges, endEdges;
    bool usable = false;
};

// body: the whole tag body (id first); code: DefineMorphShape or DefineMorphShape2.
MorphShape parseMorphShape(std::uint16_t code, std::span<const std::uint8_t> body);

// The shape at ratio / 65535 of the way from start to end (0 the start shape), filled with the
// even-odd rule. An unusable morph gives an empty shape.
Shape blendMorphShape(const MorphShape& morph, std::uint16_t ratio);

}  // namespace player
