// Small pictures made on the fly for the imaging tests, written through the real libraries
// (libpng, libjpeg, giflib) or assembled byte by byte (BMP, WBMP).
#pragma once

#include <cstdint>
#include <string>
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
    double gamma = 0;                 // a gAMA chunk with this file gamma when positive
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
    int loopCount = -1;   // a NETSCAPE2.0 looping extension after the screen when >= 0 (0: forever)
    std::string comment;  // a comment extension after the screen when not empty
    std::vector<GifFrameSpec> frames;
};
Bytes writeGif(const GifSpec& spec);

// BMP with a BITMAPINFOHEADER (infoSize 40), a V4/V5 header (108, 124, masks from `masks`) or the
// OS/2 core header (12). `data` is the pixel data exactly as stored.
inline constexpr std::uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;
struct BmpSpec {
    int width = 0;
    int height = 0;       // rows of the picture; stored negated when topDown
    bool topDown = false;
    int bitCount = 24;
    std::uint32_t infoSize = 40;
    std::uint32_t compression = BI_RGB;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    std::vector<Rgba> palette;  // written entries (and biClrUsed); alpha is not stored
    Bytes data;
};
Bytes writeBmp(const BmpSpec& spec);

// WBMP type 0: `pixels` holds 0 (black) or 1 (white) per pixel, rows top first; `trailing` zero
// bytes follow the rows.
Bytes writeWbmp(int width, int height, const std::vector<std::uint8_t>& pixels, std::size_t trailing = 0);

void putLe16(Bytes& out, std::uint32_t v);
void putLe32(Bytes& out, std::uint32_t v);

}  // namespace zarp::imaging::testing
