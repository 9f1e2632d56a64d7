// BMP decoding: every depth, RLE8/RLE4, bit fields with and without alpha, top-down rows, the
// OS/2 core header and the V4/V5 headers; damaged headers and streams refused.
#include <gtest/gtest.h>

#include <string>

#include "fixture_writers.h"
#include "imaging/picture.h"

namespace zarp::imaging {
namespace {

using testing::Bytes;
using testing::putLe16;
using testing::putLe32;

using testing::BI_ALPHABITFIELDS;
using testing::BI_BITFIELDS;
using testing::BI_RGB;
using testing::BI_RLE4;
using testing::BI_RLE8;
using testing::BmpSpec;

// Fields go in blue, green, red, alpha order, so index 7 gives blue 70, green 165, red 50. The
// casts wrap modulo 256 for large indices (green goes negative from i = 41), which matters only
// for the 256-entry palette; pixels use indices below 12, where nothing wraps. Alpha is 255
// because pixelWithAlpha is expected to report palette pixels as opaque.
Bgra paletteColour(int i) {
    return Bgra{static_cast<std::uint8_t>(i * 10), static_cast<std::uint8_t>(200 - i * 5), static_cast<std::uint8_t>(i * 7 + 1), 255};
}

// The first `count` entries of paletteColour, as the writer takes them.
std::vector<testing::Rgba> testPalette(int count) {
    std::vector<testing::Rgba> out;
    for (int i = 0; i < count; ++i) {
        const Bgra c = paletteColour(i);
        // The writer's colours go red first, the reverse of Bgra, so the fields are passed by name
        // rather than copied in order.
        out.push_back({c.red, c.green, c.blue});
    }
    return out;
}

Bytes makeBmp(const BmpSpec& s) { return testing::writeBmp(s); }

// Nine columns leave 1-bit and 4-bit rows ending in a partly used byte, and make rows of each
// depth except 32 bits need padding.
constexpr int W = 9;
constexpr int H = 4;

// Index and colour of the picture's pixel at column x of row `row` counted from the top.
int indexAt(int x, int row, int count) { return (x * 3 + row) % count; }
// Over the 9 x 4 picture red stays within 0 to 163, green within 0 to 180 and blue within 175 to
// 255, so none of them wraps. Red and blue vary by column and green by row, which exposes swapped
// channels or misplaced rows.
int redAt(int x, int row) { return x * 20 + row; }
int greenAt(int, int row) { return row * 60; }
int blueAt(int x, int) { return 255 - x * 10; }
// The modulus matters only at the last pixel of the 9 x 4 picture: x = 8, row = 3 gives 240 + 21 =
// 261, which becomes 5.
int alphaAt(int x, int row) { return (x * 30 + row * 7) % 256; }

// Rows in file order (bottom first unless topDown), each padded to 4 bytes.
Bytes packedRows(const BmpSpec& s, int paletteCount) {
    Bytes data;
    // Rounds the row's bits up to whole 32-bit words. Nine pixels at 24 bits are 216 bits: (216 +
    // 31) / 32 = 7 words, or 28 bytes, of which 27 hold pixels.
    const std::size_t stride = (static_cast<std::size_t>(s.width) * s.bitCount + 31) / 32 * 4;
    for (int fileRow = 0; fileRow < s.height; ++fileRow) {
        const int row = s.topDown ? fileRow : s.height - 1 - fileRow;
        // The row must start as zeros, because the packed depths OR their indices into it and the
        // padding bytes are never written.
        Bytes line(stride, 0);
        for (int x = 0; x < s.width; ++x) {
            const unsigned r = redAt(x, row) & 255, g = greenAt(x, row) & 255, b = blueAt(x, row) & 255,
                           a = alphaAt(x, row) & 255;
            switch (s.bitCount) {
            case 1:
            case 4:
            case 8: {
                // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 2 goes to
                // byte 1 shifted by 4 and x = 3 to the same byte shifted by 0; at 1 bit, x = 8
                // goes to byte 1 shifted by 7.
                const int perByte = 8 / s.bitCount;
                line[static_cast<std::size_t>(x / perByte)] |=
                    static_cast<std::uint8_t>(indexAt(x, row, paletteCount) << (8 - s.bitCount * (x % perByte + 1)));
                break;
            }
            case 16: {
                // The green mask alone selects the layout; masks left at zero mean 5-5-5.
                // DecodesEveryPixel repeats this check to work out its expected colours, so the
                // two must agree.
                const bool is565 = s.masks[1] == 0x07E0;
                // At x = 1, row = 1 the colour is red 21, green 60, blue 245. As 5-6-5 that is 2
                // << 11 | 15 << 5 | 30 = 0x11FE, stored low byte first as FE 11.
                const unsigned v = is565 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3) : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
                line[static_cast<std::size_t>(2 * x)] = static_cast<std::uint8_t>(v);
                line[static_cast<std::size_t>(2 * x + 1)] = static_cast<std::uint8_t>(v >> 8);
                break;
            }
            case 24:
                line[static_cast<std::size_t>(3 * x)] = static_cast<std::uint8_t>(b);
                line[static_cast<std::size_t>(3 * x + 1)] = static_cast<std::uint8_t>(g);
                line[static_cast<std::size_t>(3 * x + 2)] = static_cast<std::uint8_t>(r);
                break;
            case 32: {
                // Layout B G R A (masks 0xFF0000 red etc.) or, for the swapped case, R G B A.
                const bool swapped = s.masks[0] == 0x000000FF;
                line[static_cast<std::size_t>(4 * x)] = static_cast<std::uint8_t>(swapped ? r : b);
                line[static_cast<std::size_t>(4 * x + 1)] = static_cast<std::uint8_t>(g);
                line[static_cast<std::size_t>(4 * x + 2)] = static_cast<std::uint8_t>(swapped ? b : r);
                // The fourth byte is filled even when the case declares no alpha mask, so those
                // cases also check that the decoder ignores it.
                line[static_cast<std::size_t>(4 * x + 3)] = static_cast<std::uint8_t>(a);
                break;
            }
            }
        }
        data.insert(data.end(), line.begin(), line.end());
    }
    return data;
}

// Expected 8-bit value of a channel that was stored in only `bits` bits: drops the low bits as
// packedRows does, then stretches the rest to 0..255, rounding to nearest through max / 2. For v =
// 245 in 5 bits, 30 * 255 + 15 = 7665, and 7665 / 31 = 247.
std::uint8_t scaled(unsigned v, int bits) {
    const unsigned max = (1u << bits) - 1;
    return static_cast<std::uint8_t>(((v >> (8 - bits)) * 255 + max / 2) / max);
}

// One BMP variant to write and decode. infoSize is the info header's size in bytes, which selects
// the header version (12 is the core header), and masks are in red, green, blue, alpha order.
struct DepthCase {
    const char* name;
    int bitCount;
    std::uint32_t infoSize;
    std::uint32_t compression;
    std::uint32_t masks[4];
    bool topDown;
    bool expectAlpha;
};

// Cases without bit fields leave the masks at zero, which packedRows takes as 5-5-5 at 16 bits and
// as B G R A at 32 bits. Alpha is expected only where an alpha mask is given.
constexpr DepthCase DEPTH_CASES[] = {
    {"pal1", 1, 40, BI_RGB, {}, false, false},
    {"pal4", 4, 40, BI_RGB, {}, false, false},
    {"pal8", 8, 40, BI_RGB, {}, false, false},
    {"pal8TopDown", 8, 40, BI_RGB, {}, true, false},
    {"pal8Core", 8, 12, BI_RGB, {}, false, false},
    {"pal4V5", 4, 124, BI_RGB, {}, false, false},
    {"rgb555", 16, 40, BI_RGB, {}, false, false},
    {"rgb565Bitfields", 16, 40, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F, 0}, false, false},
    {"rgb24", 24, 40, BI_RGB, {}, false, false},
    {"rgb24TopDown", 24, 40, BI_RGB, {}, true, false},
    {"rgb24Core", 24, 12, BI_RGB, {}, false, false},
    {"rgb24V4", 24, 108, BI_RGB, {}, false, false},
    {"rgb32NoAlpha", 32, 40, BI_RGB, {}, false, false},
    {"rgb32Bitfields", 32, 40, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, false, false},
    {"rgb32SwappedBitfields", 32, 52, BI_BITFIELDS, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}, false, false},
    {"rgba32V4", 32, 108, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, false, true},
    {"rgba32V5TopDown", 32, 124, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, true, true},
    {"rgba32AlphaBitfields", 32, 40, BI_ALPHABITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, false, true},
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in DepthCase's
// namespace. Failures then show the case's name instead of a dump of its bytes.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class BmpDepths : public ::testing::TestWithParam<DepthCase> {};

// Writes a file from the case's formulas, decodes it and recomputes each pixel from the same
// formulas, with 16-bit colours reduced to the precision the file kept.
TEST_P(BmpDepths, DecodesEveryPixel) {
    const DepthCase& c = GetParam();
    BmpSpec s;
    s.width = W;
    s.height = H;
    s.topDown = c.topDown;
    s.bitCount = c.bitCount;
    s.infoSize = c.infoSize;
    s.compression = c.compression;
    for (int i = 0; i < 4; ++i) s.masks[i] = c.masks[i];
    // Number of indices the pixels use: 2 at 1 bit, 12 at 4 and 8 bits, and 0 for direct colour.
    // indexAt divides by it, so it may be 0 only where no index is computed.
    const int paletteCount = c.bitCount <= 8 ? std::min(1 << c.bitCount, 12) : 0;
    // The core header has no field for a colour count, so its palette must be full: 256 entries at
    // 8 bits, though the pixels still use only the first 12.
    s.palette = testPalette(c.infoSize == 12 && c.bitCount <= 8 ? (1 << c.bitCount) : paletteCount);
    s.data = packedRows(s, paletteCount);

    Picture p;
    ASSERT_EQ(p.decodeFromMemory(makeBmp(s)), DecodeResult::Ok);
    EXPECT_EQ(p.sourceFormat(), FormatCode::Bmp);
    ASSERT_EQ(p.width(), W);
    ASSERT_EQ(p.height(), H);
    EXPECT_EQ(p.hasPalette(), c.bitCount <= 8);
    EXPECT_EQ(p.hasAlphaChannel(), c.expectAlpha);
    EXPECT_EQ(p.transparentIndex(), -1);
    for (int row = 0; row < H; ++row) {
        for (int x = 0; x < W; ++x) {
            // Picture counts y from the bottom whichever way the file stores its rows, so top row
            // 0 is y = 3 here for top-down files too.
            const int y = H - 1 - row;
            const Bgra got = p.pixelWithAlpha(x, y);
            Bgra want{};
            if (c.bitCount <= 8) {
                const int idx = indexAt(x, row, paletteCount);
                want = paletteColour(idx);
                EXPECT_EQ(p.paletteIndexAt(x, y), idx);
            } else {
                const unsigned r = redAt(x, row) & 255, g = greenAt(x, row) & 255, b = blueAt(x, row) & 255;
                if (c.bitCount == 16) {
                    const bool is565 = c.masks[1] == 0x07E0;
                    want = Bgra{scaled(b, 5), scaled(g, is565 ? 6 : 5), scaled(r, 5), 0};
                } else {
                    want = Bgra{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r),
                                c.expectAlpha ? static_cast<std::uint8_t>(alphaAt(x, row)) : std::uint8_t{0}};
                }
                // A picture without a palette is expected to answer 0 for the index.
                EXPECT_EQ(p.paletteIndexAt(x, y), 0);
            }
            // The casts to int make the channels print as numbers; a std::uint8_t would print as a
            // character.
            EXPECT_EQ(got, want) << "x " << x << " row " << row << " got " << int(got.blue) << "," << int(got.green)
                                 << "," << int(got.red) << "," << int(got.alpha);
            // Without an alpha channel alphaAt is expected to give 0, even for palette pixels,
            // whose pixelWithAlpha carries 255.
            EXPECT_EQ(p.alphaAt(x, y), c.expectAlpha ? want.alpha : 0);
        }
    }
}

// The case name becomes part of the test name, so GoogleTest needs it to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(AllDepths, BmpDepths, ::testing::ValuesIn(DEPTH_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// An alpha mask alone does not make an alpha channel: here the fourth byte of both pixels is 0, so
// the picture must count as having none while its colours stay intact.
TEST(BmpDecoder, AlphaFieldFullOfZerosMeansNoAlpha) {
    BmpSpec s;
    s.width = 2;
    s.height = 1;
    s.bitCount = 32;
    s.infoSize = 108;
    s.compression = BI_BITFIELDS;
    s.masks[0] = 0x00FF0000;
    s.masks[1] = 0x0000FF00;
    s.masks[2] = 0x000000FF;
    s.masks[3] = 0xFF000000;
    s.data = {1, 2, 3, 0, 4, 5, 6, 0};
    Picture p;
    ASSERT_EQ(p.decodeFromMemory(makeBmp(s)), DecodeResult::Ok);
    EXPECT_FALSE(p.hasAlphaChannel());
    EXPECT_EQ(p.pixelWithAlpha(1, 0), (Bgra{4, 5, 6, 0}));
}

// A one-bit alpha field must stretch to 0 or 255. The pixels are 0xFFFF, with all fields full, and
// 0x7C00, with only red full; the one set alpha bit is enough for the channel to be kept.
TEST(BmpDecoder, SixteenBitsWithAnAlphaBit) {
    BmpSpec s;
    s.width = 2;
    s.height = 1;
    s.bitCount = 16;
    s.infoSize = 108;
    s.compression = BI_BITFIELDS;
    s.masks[0] = 0x7C00;
    s.masks[1] = 0x03E0;
    s.masks[2] = 0x001F;
    s.masks[3] = 0x8000;
    s.data = {0xFF, 0xFF, 0x00, 0x7C};  // white with the alpha bit, then red without it
    Picture p;
    ASSERT_EQ(p.decodeFromMemory(makeBmp(s)), DecodeResult::Ok);
    EXPECT_TRUE(p.hasAlphaChannel());
    EXPECT_EQ(p.pixelWithAlpha(0, 0), (Bgra{255, 255, 255, 255}));
    EXPECT_EQ(p.pixelWithAlpha(1, 0), (Bgra{0, 0, 255, 0}));
}

// The stream goes into the file as given, so it must carry its own end markers and padding. Its
// indices must stay below 12 to have a colour in the palette.
BmpSpec rleSpec(std::uint32_t compression, int w, int h, Bytes stream) {
    BmpSpec s;
    s.width = w;
    s.height = h;
    s.bitCount = compression == BI_RLE8 ? 8 : 4;
    s.compression = compression;
    s.palette = testPalette(12);
    s.data = std::move(stream);
    return s;
}

// Indices of a picture, rows from the bottom up.
std::vector<std::vector<int>> indexRows(const Picture& p) {
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < p.height(); ++y) {
        rows.emplace_back();
        for (int x = 0; x < p.width(); ++x) rows.back().push_back(p.paletteIndexAt(x, y));
    }
    return rows;
}

// A pair is a count and an index; a zero count introduces an escape: 0 ends the row, 1 ends the
// bitmap, 2 moves by the next two bytes, and 3 or more starts that many literal indices, padded to
// an even length. In the top row the move goes from x = 1 to x = 3, and the two pixels passed over
// must read as index 0.
TEST(BmpDecoder, Rle8RunsAbsoluteBlocksDeltasAndSkippedPixels) {
    const Bytes stream = {
        0x03, 0x07, 0x02, 0x01, 0x00, 0x00,              // bottom row: 7 7 7 1 1
        0x00, 0x03, 0x04, 0x05, 0x06, 0x00, 0x02, 0x02,  // absolute 4 5 6 (padded), run 2 2
        0x00, 0x00,                                      //
        0x01, 0x03, 0x00, 0x02, 0x02, 0x00, 0x02, 0x09,  // 3, skip two, 9 9
        0x00, 0x01,                                      // end of bitmap
    };
    Picture p;
    ASSERT_EQ(p.decodeFromMemory(makeBmp(rleSpec(BI_RLE8, 5, 3, stream))), DecodeResult::Ok);
    EXPECT_TRUE(p.hasPalette());
    const std::vector<std::vector<int>> want = {{7, 7, 7, 1, 1}, {4, 5, 6, 2, 2}, {3, 0, 0, 9, 9}};
    EXPECT_EQ(indexRows(p), want);
    EXPECT_EQ(p.pixelWithAlpha(0, 0), paletteColour(7));
}

// A run alternates the two halves of its byte, high half first, so count 5 with 0x12 gives 1 2 1 2
// 1. The literal block's five indices fill two and a half bytes, leaving the low half of 0x70
// unused. The second row goes straight to the end-of-bitmap marker without an end-of-row one.
TEST(BmpDecoder, Rle4RunsAndAbsoluteBlocks) {
    const Bytes stream = {
        0x05, 0x12, 0x00, 0x00,                    // bottom row: 1 2 1 2 1
        0x00, 0x05, 0x34, 0x56, 0x70, 0x00,        // absolute 3 4 5 6 7, padded to 4 bytes
        0x00, 0x01,
    };
    Picture p;
    ASSERT_EQ(p.decodeFromMemory(makeBmp(rleSpec(BI_RLE4, 5, 2, stream))), DecodeResult::Ok);
    const std::vector<std::vector<int>> want = {{1, 2, 1, 2, 1}, {3, 4, 5, 6, 7}};
    EXPECT_EQ(indexRows(p), want);
}

TEST(BmpDecoder, RefusesRleStreamsThatLeaveThePicture) {
    struct Case {
        const char* name;
        std::uint32_t compression;
        Bytes stream;
    };
    // Each stream is decoded as a 5 x 3 picture, which sets the limits: a run of 6 passes the
    // row's end, a move of 5 up passes the top, and four row ends put the next run above the last
    // row.
    const Case cases[] = {
        {"run past the row end", BI_RLE8, {0x06, 0x01, 0x00, 0x01}},
        {"absolute block past the row end", BI_RLE8, {0x00, 0x06, 1, 2, 3, 4, 5, 6, 0x00, 0x01}},
        {"absolute block past the data", BI_RLE8, {0x00, 0x04, 1, 2}},
        {"delta past the right edge", BI_RLE8, {0x00, 0x02, 0x06, 0x00, 0x00, 0x01}},
        {"delta past the top", BI_RLE8, {0x00, 0x02, 0x00, 0x05, 0x00, 0x01}},
        {"rows past the top", BI_RLE8, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}},
        {"ends before the picture is complete", BI_RLE8, {0x05, 0x01, 0x00, 0x00}},
        {"odd trailing byte", BI_RLE8, {0x05, 0x01}},
        {"rle4 run past the row end", BI_RLE4, {0x07, 0x12, 0x00, 0x01}},
        {"rle4 absolute block past the data", BI_RLE4, {0x00, 0x05, 0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        EXPECT_EQ(p.decodeFromMemory(makeBmp(rleSpec(c.compression, 5, 3, c.stream))), DecodeResult::Malformed);
        // A refused stream must not leave a partly decoded picture behind.
        EXPECT_FALSE(p.isValid());
    }
}

TEST(BmpDecoder, RefusesDamagedHeaders) {
    BmpSpec good;
    good.width = 4;
    good.height = 2;
    good.bitCount = 24;
    good.data = packedRows(good, 0);
    const Bytes base = makeBmp(good);
    // The unpatched file must decode, otherwise the refusals below would prove nothing about the
    // patched fields.
    ASSERT_EQ(Picture().decodeFromMemory(base), DecodeResult::Ok);

    struct Case {
        const char* name;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;  // written little-endian at offset
        DecodeResult want;
    };
    // Offsets count from the start of the file, whose 14-byte file header precedes the info
    // header: 10 is the data offset, 18 the width, 22 the height, 28 the depth and 30 the
    // compression. Height 9 needs 9 * 12 = 108 bytes of rows where 24 exist. The huge case patches
    // width and height together, 0x4E20 being 20000 for each. The most negative height has no
    // positive 32-bit counterpart, so it cannot simply be negated.
    const Case cases[] = {
        {"unknown info header size", 14, {41, 0, 0, 0}, DecodeResult::Malformed},
        {"zero width", 18, {0, 0, 0, 0}, DecodeResult::Malformed},
        {"zero height", 22, {0, 0, 0, 0}, DecodeResult::Malformed},
        {"most negative height", 22, {0, 0, 0, 0x80}, DecodeResult::TooLarge},
        {"two planes", 26, {2, 0}, DecodeResult::Malformed},
        {"three bits per pixel", 28, {3, 0}, DecodeResult::Malformed},
        {"embedded JPEG", 30, {4, 0, 0, 0}, DecodeResult::Malformed},
        {"RLE8 on 24 bits", 30, {1, 0, 0, 0}, DecodeResult::Malformed},
        {"data offset beyond the file", 10, {0xFF, 0xFF, 0, 0}, DecodeResult::Malformed},
        {"data offset inside the header", 10, {20, 0, 0, 0}, DecodeResult::Malformed},
        {"rows missing", 22, {9, 0, 0, 0}, DecodeResult::Malformed},
        {"huge picture", 18, {0x20, 0x4E, 0, 0, 0x20, 0x4E, 0, 0}, DecodeResult::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = base;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        Picture p;
        EXPECT_EQ(p.decodeFromMemory(bytes), c.want);
    }

    // A palette that runs past the end of the file.
    BmpSpec pal;
    pal.width = 2;
    pal.height = 1;
    pal.bitCount = 8;
    pal.palette = testPalette(4);
    pal.data = {0, 1, 0, 0};
    Bytes bytes = makeBmp(pal);
    bytes[46] = 200;  // biClrUsed: 200 entries, 800 bytes that are not there
    EXPECT_EQ(Picture().decodeFromMemory(bytes), DecodeResult::Malformed);
}

// The same stream is first accepted bottom-up, so the row direction is the only possible reason
// for the refusal.
TEST(BmpDecoder, TopDownRleIsRefused) {
    BmpSpec s = rleSpec(BI_RLE8, 2, 1, {0x02, 0x01, 0x00, 0x01});
    ASSERT_EQ(Picture().decodeFromMemory(makeBmp(s)), DecodeResult::Ok);
    s.topDown = true;
    EXPECT_EQ(Picture().decodeFromMemory(makeBmp(s)), DecodeResult::Malformed);
}

}  // namespace
}  // namespace zarp::imaging
