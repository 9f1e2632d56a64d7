// Decoder of one compressed block of a pixel stream (the 8-bit LZ77 bit stream with gamma-coded numbers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarp {

enum class DecompressStatus {
    Ok,         // the end marker was reached; `written` bytes are valid
    Malformed,  // the stream would read past its end, write past the destination, copy from before
                // the destination's start, or carries a gamma number beyond the end marker's
};

struct DecompressResult {
    DecompressStatus status;
    std::size_t written;  // bytes written before the end marker (Ok) or before decoding stopped
};

// Safe for any input: never reads outside `source` nor writes outside `destination`; bytes of
// `destination` after the `written` ones may be overwritten.
// Allocation-free and reentrant: may be called from several threads at once on different buffers.
// Takes about 12 KiB of stack for the block's flag and data bytes, which it separates first.
DecompressResult decompressBlock(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);

}  // namespace zarp
