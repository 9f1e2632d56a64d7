// Writers of the display tags authoring tools emit, for tests: morph shapes, buttons with their
// records and condition records, filter lists and PlaceObject3 with its effect fields. Built on the
// movie writer's records; nothing is validated, so tests can write odd values on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/player/movie_writer.h"

namespace scene_writer {

using movie_writer::Bytes;
using movie_writer::ColorTransform;
using movie_writer::Matrix;
using movie_writer::Rect;
using movie_writer::ShapeBuilder;

namespace scene_tag {
enum : std::uint16_t {
    DefineButton = 7, DefineButtonCxform = 23, DefineButton2 = 34, DefineMorphShape = 46, DefineScalingGrid = 78,
    DefineMorphShape2 = 84, DefineBitsJpeg4 = 90,
};
}

// ---- morph shapes ----
struct MorphStop {
    std::uint8_t startRatio, endRatio;
    std::uint32_t startArgb, endArgb;
};
struct MorphFill {
    std::uint8_t type = 0x00;  // the FILLSTYLE codes
    std::uint32_t startArgb = 0xFF000000u, endArgb = 0xFF000000u;
    Matrix startMatrix, endMatrix;  // gradient square or bitmap pixels to shape space
    std::vector<MorphStop> stops;
    double startFocal = 0, endFocal = 0;
    std::uint16_t bitmapId = 0xFFFF;

    static MorphFill solid(std::uint32_t start, std::uint32_t end);
};
struct MorphLine {
    std::uint16_t startWidth = 20, endWidth = 20;
    std::uint32_t startArgb = 0xFF000000u, endArgb = 0xFF000000u;
};
struct Morph {
    Rect startBounds, endBounds;
    std::vector<MorphFill> fills;
    std::vector<MorphLine> lines;
    ShapeBuilder start;  // edges and style changes (1-based indexes into fills and lines)
    ShapeBuilder end;    // edges and moves only
    std::optional<std::uint32_t> offset;  // the EndEdges offset as written; default: the true one
};
// DefineMorphShape body, or DefineMorphShape2 (lines as MORPHLINESTYLE2 with round caps).
Bytes morphShapeBody(std::uint16_t id, const Morph& morph, bool version2 = false);

// ---- filters ----
// Each returns the FILTER record: its id and fields.
Bytes dropShadowFilter(std::uint32_t argb, double blurX, double blurY, double angle, double distance, double strength,
                       bool inner, bool knockout, bool compositeSource, int passes);
Bytes blurFilter(double blurX, double blurY, int passes);
Bytes glowFilter(std::uint32_t argb, double blurX, double blurY, double strength, bool inner, bool knockout, int passes);
Bytes bevelFilter(std::uint32_t shadowArgb, std::uint32_t highlightArgb, double blurX, double blurY, double angle,
                  double distance, double strength, bool inner, bool knockout, bool onTop, int passes);
Bytes colorMatrixFilter(const std::vector<float>& twenty);
Bytes filterList(const std::vector<Bytes>& filters);

// ---- placements ----
struct Place3 {
    std::uint16_t depth = 1;
    std::uint16_t characterId = 0;  // 0: none
    bool move = false;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> colorTransform;
    std::optional<std::uint16_t> ratio;
    std::optional<Bytes> filters;  // a FILTERLIST
    std::optional<std::uint8_t> blendMode;
    std::optional<std::uint8_t> cacheAsBitmap;
    std::optional<std::uint8_t> visible;
    std::optional<std::uint32_t> background;  // ARGB
};
Bytes placeObject3Body(const Place3& place);
// PlaceObject2 of a character with only a ratio: a new object, or a move of the one at the depth.
Bytes placeRatioBody(std::uint16_t depth, std::uint16_t characterId, std::uint16_t ratio, bool move,
                     const Matrix* matrix = nullptr);

// ---- buttons ----
struct ButtonRecord {
    std::uint8_t states = 0x01;  // up 1, over 2, down 4, hit 8
    std::uint16_t characterId = 0;
    std::uint16_t depth = 1;
    Matrix matrix;
    ColorTransform colorTransform;  // DefineButton2 only
    std::optional<Bytes> filters;   // DefineButton2, version 8
    std::optional<std::uint8_t> blendMode;
};
struct ButtonCondition {
    std::uint16_t transitions = 0;  // first condition byte, and OverDownToIdle at bit 8
    std::uint8_t keyCode = 0;
    Bytes actions;  // action records and their closing 0
};
Bytes button2Body(std::uint16_t id, const std::vector<ButtonRecord>& records,
                  const std::vector<ButtonCondition>& conditions, bool trackAsMenu = false);
// DefineButton: records without colour transforms, then one action list.
Bytes button1Body(std::uint16_t id, const std::vector<ButtonRecord>& records, const Bytes& actions);
Bytes buttonCxformBody(std::uint16_t id, const ColorTransform& transform);
Bytes scalingGridBody(std::uint16_t id, const Rect& splitter);

}  // namespace scene_writer
