// A strict, silent look at the frames of a ZARP container: the layout of each pixel stream, and a
// decode that stops at the first fault and names it instead of reporting assertions and going on.
// Used by zarpinfo and the ImageIO natives, which must not print to standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "reader/frame_decoder.h"

namespace zarp {

// What the pixel stream of one frame declares, and how its blocks are framed.
struct FrameLayout {
    std::string_view tag;  // the 4-byte pixel format tag as stored
    StreamFormat format;
    bool bigEndian;
    char byteOrder;               // the stored letter
    std::uint32_t nominalBlockSize;
    std::uint32_t blockCount;      // whole blocks before the end of the stream (or before one reaching past it)
    std::size_t streamBytes;       // the chunk's data length, stream header included
};

enum class FrameFault {
    None,
    NotContainer,       // too short for a header or the magic does not match
    NoFrame,            // fewer frame chunks than the index asks for
    StreamHeaderShort,  // the chunk holds less than the 12-byte stream header
    UnknownFormat,      // pixel format tag is none of "565 ", "55X5", "ARGB"
    BadCoderName,       // stream bytes 4..6 are not "UCL"
    BadByteOrder,       // byte-order letter neither 'L' nor 'B'
    BlockSizeTooLarge,  // nominal block size above 8192
    BadFrameSize,       // width or height negative, zero-sized picture, or a row beyond 8192 bytes
    PixelsTooSmall,     // the caller's pixel buffer is smaller than width * height
    BlockPastEnd,       // a block's length reaches past the stream
    BlockMalformed,     // a block does not decompress
    BlockNotWholeRows,  // a block decompresses to a size that is not a positive whole number of rows
    TooManyRows,        // the blocks hold more rows than the picture's height
    MissingRows,        // the blocks hold fewer rows than the picture's height
};

// A short English description of a fault, for messages.
std::string_view describeFault(FrameFault fault);

struct FrameCheck {
    FrameFault fault = FrameFault::None;
    std::uint32_t block = 0;  // the block at fault (from 0) for the block faults
};

// The layout of frame index (the index+1-th chunk whose id starts with "BMP"), or nothing with the
// fault. Safe for any bytes; prints nothing; thread-safe.
struct LayoutResult {
    std::optional<FrameLayout> layout;
    FrameFault fault = FrameFault::None;
};
LayoutResult describeFrame(std::span<const std::uint8_t> file, std::int32_t index);

// Decodes frame index with the header's size into pixels (ARGB rows from the top) when pixels is
// not empty, else only checks that every block decodes and the frame is complete. Pixels needs
// width * height values; on a fault the pixels written so far stay. Safe for any bytes, allocates
// one block buffer only, prints nothing; thread-safe for distinct pixel buffers.
FrameCheck decodeFrameStrict(std::span<const std::uint8_t> file, std::int32_t index, std::span<std::uint32_t> pixels);

}  // namespace zarp
