// Turns the packed pixels of one frame into a pixel stream: the 12-byte stream header and
// blocks of whole rows, each a BE32 compressed length and one compressed block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "codec/token_trace.h"
#include "container/zarp_format.h"

namespace zarp {

enum class StreamStatus {
    Ok,
    RowTooWide,           // one row is longer than the block size: no block of whole rows exists
    DestinationTooSmall,  // the stream does not fit; size the buffer with maxPixelStreamSize
    InvalidArguments,     // pixels shorter than width*height*bytesPerPixel, a tag not 4 bytes,
                          // bytesPerPixel 0, or a block size of 0 or above 65536
    CompressionFailed,    // a block did not fit even its worst-case bound (not expected to happen)
};

struct StreamResult {
    StreamStatus status;
    std::size_t written;  // bytes of the stream (Ok), else 0
};

// The nominal block size B: the raw size when it is below blockSize, else the most whole rows
// that fit in blockSize. 0 when a row is longer than blockSize.
std::size_t nominalBlockSize(std::size_t width, std::size_t height, std::size_t bytesPerPixel,
                             std::size_t blockSize = STREAM_BLOCK_SIZE);

// An upper bound of the stream size writePixelStream can produce for such a frame (every block
// coded as literals), or 0 when a row is longer than blockSize.
std::size_t maxPixelStreamSize(std::size_t width, std::size_t height, std::size_t bytesPerPixel,
                               std::size_t blockSize = STREAM_BLOCK_SIZE);

// Writes the stream for `pixels` (rows top to bottom, already in the stream's byte order) into
// `destination`: tag, "UCLB", B as BE32, then the blocks. The caller overwrites byte 7 with the
// byte-order letter. A block that does not shrink within its raw size is compressed again with
// room for its worst case and stored anyway, so every stream written decodes.
// Never writes past `destination`; on any failure the result says why and `written` is 0
// (the destination's contents are then unspecified).
// The token trace of each stored block goes to `trace` (nothing when null); only the attempt that
// was stored is traced, and all text has been handed to the trace's sink when this returns.
StreamResult writePixelStream(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height,
                              std::span<std::uint8_t> destination, std::size_t blockSize,
                              std::size_t bytesPerPixel, std::string_view tag, TokenTrace* trace);

}  // namespace zarp
