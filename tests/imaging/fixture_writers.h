// Small pictures made on the fly for the imaging tests, written through the real libraries
// (libpng, libjpeg, giflib) or assembled byte by byte (BMP, WBMP).
#pragma once

#include <cstdint>
#include <vector>

namespace zarp::imaging::testing {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// PNG: `samples` holds rows top first, packed as libpng expects for colourType/bitDepth
// (big-endian 16-bit samples, sub-byte samples packed from the high bits).
struct PngSpec {
    int width = 0, height = 0;
    int colourType = 0;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<Rgba> palette;        // colour type 3
    std::vector<std::uint8_t> trnsAlpha;  // palette tRNS
    bool hasTrnsColour = false;       // grey / truecolour tRNS
    std::uint16_t trnsGrey = 0, trnsRed = 0, trnsGreen = 0, trnsBlue = 0;
    std::vector<std::uint8_t> samples;
};
Bytes writePng(const PngSpec& spec);

// JPEG: `samples` rows top first with `components` bytes per pixel in colour space `inColour`
// (a J_COLOR_SPACE value); `jpegColour` is the colour space stored in the file.
struct JpegSpec {
    int width = 0, height = 0;
    int components = 3;
    int inColour = 0;
    int jpegColour = 0;
    bool progressive = false;
    bool adobeMarker = false;
    int quality = 95;
    std::vector<std::uint8_t> samples;
};
Bytes writeJpeg(const JpegSpec& spec);

struct GifFrameSpec {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<Rgba> localColours;     // empty: use the global table
    std::vector<std::uint8_t> indices;  // rows top first
    int disposal = 0;
    int delay = 0;
    int transparent = -1;
    bool withControlBlock = true;
    bool interlaced = false;
};
struct GifSpec {
    int width = 0, height = 0;
    std::vector<Rgba> globalColours;
    int background = 0;
    std::vector<GifFrameSpec> frames;
};
Bytes writeGif(const GifSpec& spec);

void putLe16(Bytes& out, std::uint32_t v);
void putLe32(Bytes& out, std::uint32_t v);

}  // namespace zarp::imaging::testing
