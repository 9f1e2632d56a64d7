// Packing of a decoded frame's pixels into the raw rows of a pixel stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/pixel_format.h"

namespace zarp {

namespace imaging {
class Picture;
}

// Bytes of the packed rows of a width × height frame in `format`, or 0 when the size does not fit.
std::size_t packedFrameSize(int width, int height, PixelFormat format);

// Packs every pixel, top row first, each row left to right, in the given byte order. With
// `hasTransparency` the pixel's alpha is used (else 255) and fully transparent pixels lose their
// colour; a transparent index turns alpha into 0 for its pixels and 255 for all others.
// `destination` must hold packedFrameSize() bytes; nothing is written otherwise (returns false).
bool packFrame(const imaging::Picture& picture, PixelFormat format, bool hasTransparency, bool littleEndian,
               std::span<std::uint8_t> destination);

}  // namespace zarp
