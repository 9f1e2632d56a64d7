// Bitmaps of the movie's bitmap tags (DefineBitsLossless/2, DefineBits with JPEGTables,
// DefineBitsJPEG2/3/4 with alpha; PNG and GIF data in the JPEG tags) decoded to premultiplied ARGB.
// Untrusted input: sizes are checked against limits before anything is allocated, decoder errors
// are caught, and a bitmap that cannot be decoded is nullopt. Thread-safe (no shared state).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace player {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // premultiplied ARGB, rows top-down, no padding
};

// A side above this many pixels is refused as absurd.
inline constexpr int MAX_BITMAP_SIDE = 8192;

// code: the tag code; body: the tag body (character id first); jpegTables: the movie's JPEGTables
// body (may be empty); maxPixels: the caller's budget, in pixels, for this bitmap. overBudget, when
// given, is set when a bitmap of sane size was refused only for that budget.
std::optional<Bitmap> decodeBitmap(std::uint16_t code, std::span<const std::uint8_t> body,
                                   std::span<const std::uint8_t> jpegTables, std::size_t maxPixels,
                                   bool* overBudget = nullptr);

}  // namespace player
