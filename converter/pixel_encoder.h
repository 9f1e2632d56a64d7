// One decoded frame into the data of its BMP0 chunk: format choice, dither, packing and compression.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "converter/container_builder.h"
#include "converter/pixel_format.h"
#include "codec/token_trace.h"

namespace zarp {

namespace imaging {
class Picture;
}

enum class EncodeStatus {
    Ok,
    RowTooWide,     // a packed row is longer than the stream's block size
    TooLarge,       // the frame's byte counts do not fit the container's 32-bit lengths
    StreamFailed,   // the stream writer refused the frame for another reason
};

struct EncodedFrame {
    EncodeStatus status = EncodeStatus::StreamFailed;
    PixelFormat format = PixelFormat::Rgb565;
    std::optional<ChunkRecord> record;        // the BMP0 chunk, owning its stream (Ok only)
    std::vector<std::uint8_t> packedPixels;   // the raw rows that were compressed, when asked for
    std::size_t rowBytes = 0;                 // width · bytes per pixel (for messages)
};

// Chooses the format from the frame's partial alpha and `hasTransparency`.
PixelFormat choosePixelFormat(const imaging::Picture& picture, bool hasTransparency);

// Encodes the picture's current frame. Dithers the picture in place before a 16-bit format. The
// stream buffer is sized by the writer's worst case for the frame, so no picture is refused for
// its size alone. The token trace goes to `trace` (none when null). With `keepPackedPixels` the
// packed rows are returned as well. Throws std::bad_alloc when a buffer cannot be allocated.
EncodedFrame encodeFrame(imaging::Picture& picture, bool hasTransparency, bool littleEndian, TokenTrace* trace,
                         bool keepPackedPixels = false);

}  // namespace zarp
