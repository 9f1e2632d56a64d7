/*
 * Builds whole PNG, BMP, JPEG, GIF and WBMP files in memory from pixel formulas. A case fills a
 * spec with sizes, colours and samples in the order the format stores them, then hands it to the
 * matching writer, which returns the file's bytes; small helpers in the unnamed namespaces preset
 * the fields that cases of one format share. Nothing depends on a clock, a random source or
 * outside files, so a case yields the same pixels on each call. Changing a formula changes both
 * what the tests compare and the samples made from it.
 */
#include "picture_cases.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>

namespace zarp::imaging::testing {

namespace {

// Clamps rather than wraps, so a formula that is meant to wrap masks with `& 255` before it calls
// this.
std::uint8_t byteOf(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Leaves the samples, palette and transparency for the caller; a case with another depth overrides
// bitDepth afterwards.
PngSpec png(int colourType) {
    PngSpec s;
    s.width = PNG_SIDE;
    s.height = PNG_SIDE;
    s.colourType = colourType;
    s.bitDepth = 8;
    return s;
}

// Distance from the picture's centre, 0 in the middle to about 1 at the corners.
double fromCentre(int x, int y, int width, int height) {
    // The half pixel moves to the pixel's middle, and dividing by sqrt(0.5), the half diagonal of
    // a unit square, scales the result. For a 32 x 32 picture the corner pixel gives 0.97 and the
    // four middle ones 0.03, so neither 0 nor 1 is reached.
    const double dx = (x + 0.5) / width - 0.5, dy = (y + 0.5) / height - 0.5;
    return std::sqrt(dx * dx + dy * dy) / std::sqrt(0.5);
}

}  // namespace

Bytes rgbPng() {
    PngSpec s = png(PNG_COLOR_TYPE_RGB);
    s.gamma = 1.0 / 2.2;
    for (int y = 0; y < PNG_SIDE; ++y) {
        for (int x = 0; x < PNG_SIDE; ++x) {
            s.samples.push_back(byteOf(x * 8));
            s.samples.push_back(byteOf(y * 8));
            s.samples.push_back(byteOf(255 - (x + y) * 4));
        }
    }
    return writePng(s);
}

Bytes rgbaPng() {
    PngSpec s = png(PNG_COLOR_TYPE_RGB_ALPHA);
    for (int y = 0; y < PNG_SIDE; ++y) {
        for (int x = 0; x < PNG_SIDE; ++x) {
            s.samples.push_back(byteOf(40 + x * 6));
            s.samples.push_back(byteOf(200 - y * 5));
            s.samples.push_back(byteOf(90 + (x ^ y) * 4));
            // With the distances 0.97 and 0.03, alpha runs from 8 at the corners to 247 in the
            // middle, so no pixel is fully transparent or fully opaque.
            s.samples.push_back(byteOf(static_cast<int>(std::lround(255 * (1.0 - fromCentre(x, y, PNG_SIDE, PNG_SIDE))))));
        }
    }
    return writePng(s);
}

Bytes palettePng() {
    PngSpec s = png(PNG_COLOR_TYPE_PALETTE);
    // Red equals the entry number, so no two entries share a colour and a wrong index shows up in
    // the decoded pixel.
    for (int i = 0; i < 256; ++i) s.palette.push_back({byteOf(i), byteOf((i * 7) & 255), byteOf(255 - i)});
    // The sum reaches 31 * 8 + 31 = 279 and wraps to 23; on the way it passes through every index
    // from 0 to 255, so the whole palette is used.
    for (int y = 0; y < PNG_SIDE; ++y)
        for (int x = 0; x < PNG_SIDE; ++x) s.samples.push_back(static_cast<std::uint8_t>((x * 8 + y) & 255));
    return writePng(s);
}

Bytes paletteKeyPng() {
    PngSpec s = png(PNG_COLOR_TYPE_PALETTE);
    for (int i = 0; i < 64; ++i) s.palette.push_back({byteOf(i * 4), byteOf(128 + i), byteOf(200 - i * 3)});
    s.trnsAlpha = {0};  // shorter than the palette: every later entry stays opaque
    for (int y = 0; y < PNG_SIDE; ++y) {
        for (int x = 0; x < PNG_SIDE; ++x) {
            // Holes are the corners and every ninth diagonal. Other pixels get 1 + n % 63, which
            // stays within 1 to 63, so the transparent entry 0 is never used by accident: (16, 16)
            // gets 1 + 48 = 49.
            const bool hole = fromCentre(x, y, PNG_SIDE, PNG_SIDE) > 0.8 || (x + y) % 9 == 0;
            s.samples.push_back(static_cast<std::uint8_t>(hole ? 0 : 1 + (x + 2 * y) % 63));
        }
    }
    return writePng(s);
}

Bytes lineEndDamagedPng() {
    PngSpec s = png(PNG_COLOR_TYPE_GRAY);
    // At 4 bits a sample byte holds two pixels, which is why the loop below steps x by 2: the left
    // pixel goes in the high half, the right one in the low half.
    s.bitDepth = 4;
    for (int y = 0; y < PNG_SIDE; ++y)
        for (int x = 0; x < PNG_SIDE; x += 2) s.samples.push_back(static_cast<std::uint8_t>(((x / 2) & 15) << 4 | (y & 15)));
    Bytes bytes = writePng(s);
    // The length stays the same. The fifth signature byte, 0x0D, becomes 0x0A, and any CR in the
    // chunks changes too, with no checksum recomputed.
    std::replace(bytes.begin(), bytes.end(), std::uint8_t{'\r'}, std::uint8_t{'\n'});
    return bytes;
}

namespace {

// The caller supplies the palette or masks and the data, which must already be in file order:
// bottom row first, padded or compressed as the bit count needs.
BmpSpec bmp(int bitCount) {
    BmpSpec s;
    s.width = BMP_WIDTH;
    s.height = BMP_HEIGHT;
    s.bitCount = bitCount;
    return s;
}

std::vector<Rgba> greys() {
    std::vector<Rgba> out;
    for (int i = 0; i < BMP_GREYS; ++i) {
        // Multiplying before dividing keeps the steps even: 0, 23, 46 and so on, ending exactly at
        // 255 for entry 11.
        const auto v = static_cast<std::uint8_t>(i * 255 / (BMP_GREYS - 1));
        out.push_back({v, v, v});
    }
    return out;
}

}  // namespace

Bytes greyPalette4Bmp() {
    BmpSpec s = bmp(4);
    s.palette = greys();
    // Rows are rounded up to a multiple of four bytes: 127 * 4 = 508 bits, and (508 + 31) / 32 * 4
    // = 64 bytes.
    const std::size_t stride = (static_cast<std::size_t>(BMP_WIDTH) * 4 + 31) / 32 * 4;
    for (int fileRow = 0; fileRow < BMP_HEIGHT; ++fileRow) {
        const int row = BMP_HEIGHT - 1 - fileRow;  // stored bottom row first
        // Must start zeroed, since pixels are ORed in; the unused low half of the last byte then
        // stays 0.
        Bytes line(stride, 0);
        for (int x = 0; x < BMP_WIDTH; ++x)
            line[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(bandIndex(x, row) << (x % 2 == 0 ? 4 : 0));
        s.data.insert(s.data.end(), line.begin(), line.end());
    }
    return writeBmp(s);
}

Bytes bitfields32Bmp() {
    BmpSpec s = bmp(32);
    s.compression = BI_BITFIELDS;
    // The masks are in red, green, blue order, while a little-endian pixel stores its lowest byte
    // first, so the bytes pushed below run blue, green, red.
    s.masks[0] = 0x00FF0000;
    s.masks[1] = 0x0000FF00;
    s.masks[2] = 0x000000FF;
    // Here fileRow is used directly, so green grows from the bottom of the picture upwards. At
    // four bytes a pixel the rows need no padding.
    for (int fileRow = 0; fileRow < BMP_HEIGHT; ++fileRow) {
        for (int x = 0; x < BMP_WIDTH; ++x) {
            s.data.push_back(byteOf(255 - x * 2));         // blue
            s.data.push_back(byteOf(fileRow * 4));         // green
            s.data.push_back(byteOf((x * fileRow) & 255)); // red
            s.data.push_back(0x5A);                        // no mask names it: not alpha
        }
    }
    return writeBmp(s);
}

Bytes rle4Bmp(bool damaged) {
    BmpSpec s = bmp(4);
    s.compression = BI_RLE4;
    s.palette = greys();
    // Must be even, because pixels are packed in pairs, and at least 3, because counts 0 to 2
    // after a zero byte are escape codes. Six pixels take three bytes, hence the single pad byte;
    // a count of 8 would need none.
    constexpr int ABSOLUTE = 6;  // each row opens with an absolute block, then runs
    for (int fileRow = 0; fileRow < BMP_HEIGHT; ++fileRow) {
        const int row = BMP_HEIGHT - 1 - fileRow;
        s.data.insert(s.data.end(), {0x00, ABSOLUTE});
        for (int x = 0; x < ABSOLUTE; x += 2)
            s.data.push_back(static_cast<std::uint8_t>(bandIndex(x, row) << 4 | bandIndex(x + 1, row)));
        s.data.push_back(0);  // absolute blocks end on a 16-bit boundary
        for (int x = ABSOLUTE; x < BMP_WIDTH;) {
            // The count must fit in one byte, hence the limit of 255. From x = 6 the bands give a
            // run of 5, ten runs of 11 and a last run of 6, which makes 121 pixels.
            const int v = bandIndex(x, row);
            int run = 1;
            while (x + run < BMP_WIDTH && run < 255 && bandIndex(x + run, row) == v) ++run;
            // RLE4 alternates between the two halves of the value byte, so both must hold the
            // index to give one solid colour.
            s.data.insert(s.data.end(), {static_cast<std::uint8_t>(run), static_cast<std::uint8_t>(v << 4 | v)});
            x += run;
        }
        s.data.insert(s.data.end(), {0x00, 0x00});  // end of line
    }
    // Five pixels of index 1 after all 64 rows have been closed, so a decoder is already at row 64
    // when it meets them.
    if (damaged) s.data.insert(s.data.end(), {0x05, 0x11, 0x00, 0x00});
    s.data.insert(s.data.end(), {0x00, 0x01});  // end of bitmap
    return writeBmp(s);
}

namespace {

JpegSpec jpeg(int components, J_COLOR_SPACE colour) {
    JpegSpec s;
    s.width = 32;
    s.height = 32;
    s.components = components;
    s.inColour = colour;
    // RGB input is stored as YCbCr; any other colour space is kept as it is.
    s.jpegColour = colour == JCS_RGB ? JCS_YCbCr : colour;
    s.quality = 90;
    return s;
}

}  // namespace

Bytes baselineJpeg() {
    JpegSpec s = jpeg(3, JCS_RGB);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            s.samples.push_back(byteOf(x * 8));
            // The sine swings green between 28 and 228, and 32 rows cover nearly one full period.
            s.samples.push_back(byteOf(128 + static_cast<int>(std::lround(100 * std::sin(y / 5.0)))));
            s.samples.push_back(byteOf((x + y) * 4));
        }
    }
    return writeJpeg(s);
}

Bytes progressiveGreyJpeg() {
    JpegSpec s = jpeg(1, JCS_GRAYSCALE);
    s.progressive = true;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) s.samples.push_back(byteOf(static_cast<int>(std::lround(255 * (1.0 - fromCentre(x, y, 32, 32))))));
    return writeJpeg(s);
}

namespace {

// Passing -1 as `transparent` means the frame has no transparent index. Disposal 1 keeps the
// frame, 2 restores the background; the delay is in hundredths of a second.
GifFrameSpec gifFrame(int left, int top, int width, int height, int disposal, int delay, int transparent) {
    GifFrameSpec f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.disposal = disposal;
    f.delay = delay;
    f.transparent = transparent;
    return f;
}

// A square of index 1 with a border of index 0.
void framedSquare(GifFrameSpec& f) {
    // Appends to the indices and reads the frame's size, so the size must be set first and the
    // indices still be empty. A 30 x 30 frame gets a 24 x 24 fill inside a border of three.
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            f.indices.push_back(x < 3 || y < 3 || x >= f.width - 3 || y >= f.height - 3 ? 0 : 1);
}

}  // namespace

Bytes animatedTransparentGif() {
    GifSpec spec;
    spec.width = 100;
    spec.height = 100;
    spec.globalColours = {{96, 160, 112}, {0, 0, 0}};
    spec.background = 0;
    spec.loopCount = 0;
    spec.comment = "ZARP sample: four frames, transparent holes, background disposal";
    GifFrameSpec first = gifFrame(0, 0, 100, 100, 1, 100, 1);
    // Holes are the far corners and 10-pixel tiles whose tile coordinates add up to a multiple of
    // 4, such as tile (1, 3).
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) first.indices.push_back(fromCentre(x, y, 100, 100) > 0.9 || (x / 10 + y / 10) % 4 == 0 ? 1 : 0);
    spec.frames.push_back(first);
    // Each square overlaps the one before it, at 30 to 39 and then at 60 to 69 on both axes, so a
    // frame that is not disposed of leaves visible remains.
    const struct {
        int left, top, side;
        Rgba border, fill;
    } squares[] = {{10, 10, 30, {20, 40, 160}, {250, 210, 40}},
                   {30, 30, 40, {160, 20, 40}, {240, 240, 240}},
                   {60, 60, 30, {20, 120, 60}, {90, 200, 250}}};
    for (const auto& q : squares) {
        GifFrameSpec f = gifFrame(q.left, q.top, q.side, q.side, 2, 100, -1);
        f.localColours = {q.border, q.fill};
        framedSquare(f);
        spec.frames.push_back(f);
    }
    return writeGif(spec);
}

Bytes keepDisposalGif() {
    GifSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.globalColours = {{20, 30, 90}, {250, 160, 30}};
    spec.loopCount = 0;
    GifFrameSpec first = gifFrame(0, 0, 2, 2, 1, 50, -1);
    first.indices = {0, 0, 0, 0};
    spec.frames.push_back(first);
    // The frames go clockwise one pixel at a time; only if earlier ones are kept does the last
    // picture show three orange pixels and one navy.
    for (auto [x, y] : {std::pair{1, 0}, {1, 1}, {0, 1}}) {
        GifFrameSpec f = gifFrame(x, y, 1, 1, 1, 50, -1);
        f.indices = {1};
        spec.frames.push_back(f);
    }
    return writeGif(spec);
}

Bytes transparentStillGif() {
    GifSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.globalColours = {{10, 10, 10}, {240, 230, 200}, {128, 128, 128}, {200, 40, 40},
                          {40, 90, 200}, {60, 180, 90}, {170, 60, 170}, {230, 200, 40}};
    GifFrameSpec f = gifFrame(0, 0, 2, 2, 0, 0, 2);
    // Entry 2 has a grey of its own, so a decoder that ignores transparency shows grey where the
    // holes belong.
    f.indices = {1, 2, 2, 4};
    spec.frames.push_back(f);
    return writeGif(spec);
}

std::vector<std::uint8_t> codeSize11Indices() {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(CODE_SIZE_11_SIDE) * CODE_SIZE_11_SIDE);
    std::uint32_t seed = 11;
    for (auto& v : out) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform.
        // Bits 12 to 15 are taken because the lowest bits of such a generator repeat after a few
        // steps. The noise keeps LZW phrases short, so the picture needs more codes than it takes
        // to fill the table.
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>((seed >> 12) & 15);
    }
    return out;
}

std::vector<Rgba> sixteenColours() {
    std::vector<Rgba> out;
    for (int i = 0; i < 16; ++i) out.push_back({byteOf(i * 17), byteOf(255 - i * 13), byteOf((i * 89) & 255)});
    return out;
}

Bytes codeSize11Gif(WhenTableFull whenFull) {
    LzwEncoding encoding;
    // Must match the frame's literalWidth below, or the codes would be read at the wrong width.
    // With 2048 literals plus the clear and end codes, 4096 - 2050 = 2046 entries are free.
    encoding.literalWidth = 11;
    encoding.whenFull = whenFull;
    RawGifFrame frame;
    frame.width = CODE_SIZE_11_SIDE;
    frame.height = CODE_SIZE_11_SIDE;
    frame.literalWidth = 11;
    frame.codes = lzwEncode(codeSize11Indices(), encoding).bytes;
    RawGif gif;
    gif.width = CODE_SIZE_11_SIDE;
    gif.height = CODE_SIZE_11_SIDE;
    gif.globalColours = sixteenColours();
    gif.frames = {frame};
    return assembleGif(gif);
}

std::uint8_t ringPixel(int x, int y, int width, int height) {
    // Measured in pixels, not scaled to the picture: rings are six pixels wide, starting with a
    // black disc, so a 3 x 2 picture is black throughout.
    const double dx = x + 0.5 - width / 2.0, dy = y + 0.5 - height / 2.0;
    return static_cast<std::uint8_t>(static_cast<int>(std::sqrt(dx * dx + dy * dy) / 6) % 2);
}

// Pixels are one per byte with the top row first; `trailing` bytes follow the packed rows.
Bytes ringsWbmp(int width, int height, std::size_t trailing) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(ringPixel(x, y, width, height));
    return writeWbmp(width, height, pixels, trailing);
}

}  // namespace zarp::imaging::testing
