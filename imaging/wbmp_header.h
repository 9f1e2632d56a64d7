// Header of a type 0 WBMP (black and white, one bit per pixel, rows padded to whole bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zarp::imaging {

struct WbmpHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t dataOffset = 0;  // first byte of the top row
};

// Only a well-formed type 0 header whose rows fill the rest of the bytes, leaving at most one
// row's worth of bytes after them, counts; random bytes that happen to start with 0 are refused.
// Untrusted input, bounds-checked.
std::optional<WbmpHeader> parseWbmpHeader(std::span<const std::uint8_t> bytes);

}  // namespace zarp::imaging
