// The movie's small bit-field records: RECT, MATRIX, CXFORM and colours. Each reader starts at the
// reader's byte position, consumes the record (padded to the next byte) and leaves failure in the
// reader when the bytes end inside it. Nothing is trusted.
#pragma once

#include <cstdint>

#include "player/format/bit_reader.h"
#include "player/raster/raster.h"

namespace player {

struct Rect {
    std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

Rect readRect(ByteReader& in);
// Translation in twips, scale and rotation as plain factors.
raster::Matrix readMatrix(ByteReader& in);
// CXFORM (withAlpha false) or CXFORMWITHALPHA.
raster::ColorTransform readColorTransform(ByteReader& in, bool withAlpha);
// RGB (opaque) or RGBA as a non-premultiplied ARGB word.
std::uint32_t readColor(ByteReader& in, bool withAlpha);

}  // namespace player
