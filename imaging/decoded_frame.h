// What a decoder hands back to Picture: one frame in the layer's pixel conventions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "imaging/picture.h"

namespace zarp::imaging {

struct DecodeLimits {
    std::size_t maxPixels = DEFAULT_MAX_PIXELS;
    int frame = 0;  // frame asked for; stills accept only 0
    // GIF composition state carried from one decode of a picture to the next; may be null.
    std::shared_ptr<GifProgress>* gifProgress = nullptr;
};

struct DecodedFrame {
    PixelBuffer<Bgra> pixels;            // bottom row first, fourth byte as pixelWithAlpha returns it
    PixelBuffer<std::uint8_t> indices;   // palette pictures only, same order
    std::array<Bgra, PALETTE_SIZE> palette{};
    int width = 0;
    int height = 0;
    int paletteSize = 0;
    int transparentIndex = -1;
    int frameCount = 1;
    int frameDelay = 0;
    bool hasAlphaChannel = false;
    bool hasPalette = false;
};

// True when width x height is positive, within MAX_DIMENSION per side and within maxPixels.
bool sizeAllowed(long long width, long long height, std::size_t maxPixels);

// Sets the palette to black entries with fourth byte 255 (the layer's opaque entry).
void resetPalette(std::array<Bgra, PALETTE_SIZE>& palette);

// Fills frame.pixels from frame.indices through the palette (palette pictures).
void expandIndices(DecodedFrame& frame);

// Each decoder: untrusted bytes in; Ok with `out` filled, or a failure with `out` unspecified.
DecodeResult decodeBmp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedFrame& out);
DecodeResult decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedFrame& out);
DecodeResult decodeGif(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedFrame& out);
DecodeResult decodePng(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedFrame& out);
DecodeResult decodeWbmp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedFrame& out);

// Cheap signature tests used by detection; each decoder still checks everything it reads.
bool looksLikeBmp(std::span<const std::uint8_t> bytes);
bool looksLikeJpeg(std::span<const std::uint8_t> bytes);
bool looksLikeGif(std::span<const std::uint8_t> bytes);
bool looksLikePng(std::span<const std::uint8_t> bytes);
bool looksLikeWbmp(std::span<const std::uint8_t> bytes);

}  // namespace zarp::imaging
