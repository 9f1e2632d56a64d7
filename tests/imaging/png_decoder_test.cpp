// PNG decoding: every colour type and bit depth, interlacing, 16-bit, the tRNS rules, and the
// layer's conventions (bottom row first, fourth byte of true-colour and palette pixels).
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "fixture_writers.h"
#include "imaging/picture.h"

namespace zarp::imaging {
namespace {

using testing::Bytes;
using testing::PngSpec;
using testing::Rgba;

// Seven samples do not fill whole bytes at 1, 2 or 4 bits, so the rows of the low depths end in a
// partly used byte.
constexpr int W = 7;
// With both sides at least 5, each of the seven Adam7 passes holds at least one pixel; the third
// pass, for instance, starts at row 4. A smaller picture would leave passes untested.
constexpr int H = 5;

// Packs `value` (bitDepth bits) into a row at sample position `i`.
void packSample(std::vector<std::uint8_t>& row, int i, int bitDepth, unsigned value) {
    if (bitDepth == 16) {
        // PNG stores 16-bit samples with the high byte first.
        row[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(value >> 8);
        row[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(value);
    } else if (bitDepth == 8) {
        row[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    } else {
        const int perByte = 8 / bitDepth;
        // Samples fill a byte from its high end. At 2 bits, sample 5 goes into byte 5 / 4 = 1 with
        // a shift of 8 - 2 * (1 + 1) = 4.
        const int shift = 8 - bitDepth * (i % perByte + 1);
        // The bits are merged with OR, so the row has to start out as zeros and each sample may be
        // written only once.
        row[static_cast<std::size_t>(i / perByte)] |= static_cast<std::uint8_t>(value << shift);
    }
}

unsigned maxOf(int bitDepth) { return (1u << bitDepth) - 1; }
// What an 8-bit reader makes of a sample: low depths scale up exactly, 16 bits scale down.
std::uint8_t to8(unsigned v, int bitDepth) {
    // Rounds to the nearest step instead of cutting off: 127 gives 0, 128 gives 1 and 65535 gives
    // 255. The largest intermediate value still fits in 32 bits.
    if (bitDepth == 16) return static_cast<std::uint8_t>((v * 255u + 32895u) / 65535u);
    // The division leaves no remainder, since 255 is a multiple of 1, 3, 15 and 255. A 2-bit
    // sample of 2 becomes 2 * 255 / 3 = 170.
    return static_cast<std::uint8_t>(v * 255u / maxOf(bitDepth));
}

// The sample value of channel c at (x, row) for a given depth, spread over the whole range.
unsigned sampleAt(int x, int row, int c, int bitDepth) {
    const unsigned seed = static_cast<unsigned>(x * 37 + row * 91 + c * 53 + 11);
    // The product wraps modulo 2^32 by design, which scatters neighbouring seeds. The shift leaves
    // 25 bits, enough for a 16-bit sample. The value depends only on the arguments, so every build
    // of a picture is identical.
    return (seed * 2654435761u >> 7) & maxOf(bitDepth);
}

// The encoded file together with the pixels it should decode to, as computed by the test itself
// and not by libpng.
struct Built {
    Bytes bytes;
    std::vector<Bgra> expected;  // top row first
};

// Fills the sample rows and the expected pixels in the same loop, so both come from the same
// values. Pixel (x, row) is expected at index row * W + x, and the caller has to turn the row
// around to compare it with a decoded picture.
Built buildPng(int colourType, int bitDepth, bool interlaced) {
    PngSpec spec;
    spec.width = W;
    spec.height = H;
    spec.colourType = colourType;
    spec.bitDepth = bitDepth;
    spec.interlaced = interlaced;
    int channels = 1;
    if (colourType == PNG_COLOR_TYPE_RGB) channels = 3;
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
    if (colourType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
    // As many entries as the depth can address, but no more than 20: 2, 4, 16 and 20 for depths 1,
    // 2, 4 and 8. Up to entry 19 the colour formulas below stay within a byte, the largest being
    // 19 * 12 = 228.
    const int paletteCount = colourType == PNG_COLOR_TYPE_PALETTE ? std::min(1 << bitDepth, 20) : 0;
    for (int i = 0; i < paletteCount; ++i)
        spec.palette.push_back(Rgba{static_cast<std::uint8_t>(i * 12), static_cast<std::uint8_t>(255 - i * 7),
                                    static_cast<std::uint8_t>(i * 5 + 3)});

    // Rounds the bits up to whole bytes: 7 grey samples of 4 bits are 28 bits, so 4 bytes, and 7
    // RGB pixels of 16 bits per sample are 42 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(W) * channels * bitDepth + 7) / 8;
    Built built;
    for (int row = 0; row < H; ++row) {
        std::vector<std::uint8_t> line(rowBytes, 0);
        for (int x = 0; x < W; ++x) {
            Bgra e{};
            if (colourType == PNG_COLOR_TYPE_PALETTE) {
                // The decoding test repeats this formula to check paletteIndexAt(), so the two
                // must be changed together.
                const unsigned idx = static_cast<unsigned>(x + 2 * row) % static_cast<unsigned>(paletteCount);
                packSample(line, x, bitDepth, idx);
                const Rgba& c = spec.palette[idx];
                // Palette pixels are expected with a fourth byte of 255, unlike true-colour and
                // grey pixels without alpha, which get 0.
                e = Bgra{c.b, c.g, c.r, 255};
            } else {
                unsigned s[4];
                for (int c = 0; c < channels; ++c) {
                    s[c] = sampleAt(x, row, c, bitDepth);
                    packSample(line, x * channels + c, bitDepth, s[c]);
                }
                if (channels <= 2) {
                    const std::uint8_t g = to8(s[0], bitDepth);
                    // Grey is copied into all three colours. Only the second channel of a
                    // grey-alpha picture supplies an alpha.
                    e = Bgra{g, g, g, channels == 2 ? to8(s[1], bitDepth) : std::uint8_t{0}};
                } else {
                    // The samples are in red, green, blue order and Bgra starts with blue, hence
                    // the reversed indices.
                    e = Bgra{to8(s[2], bitDepth), to8(s[1], bitDepth), to8(s[0], bitDepth),
                             channels == 4 ? to8(s[3], bitDepth) : std::uint8_t{0}};
                }
            }
            built.expected.push_back(e);
        }
        spec.samples.insert(spec.samples.end(), line.begin(), line.end());
    }
    built.bytes = testing::writePng(spec);
    return built;
}

struct ColourCase {
    const char* name;
    int colourType;
    int bitDepth;
    bool alphaChannel;
    bool palette;
};

// GoogleTest finds this overload by the type's namespace, so it must stay beside ColourCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class PngColourTypes : public ::testing::TestWithParam<std::tuple<ColourCase, bool>> {};

TEST_P(PngColourTypes, DecodesEverySampleBottomRowFirst) {
    const auto& [c, interlaced] = GetParam();
    Built built = buildPng(c.colourType, c.bitDepth, interlaced);
    Picture p;
    ASSERT_EQ(p.decodeFromMemory(built.bytes), DecodeResult::Ok);
    EXPECT_TRUE(p.isValid());
    EXPECT_EQ(p.sourceFormat(), FormatCode::Png);
    ASSERT_EQ(p.width(), W);
    ASSERT_EQ(p.height(), H);
    EXPECT_EQ(p.frameCount(), 1);
    EXPECT_EQ(p.frameDelay(), 0);
    EXPECT_EQ(p.hasAlphaChannel(), c.alphaChannel);
    EXPECT_EQ(p.hasPalette(), c.palette);
    EXPECT_EQ(p.transparentIndex(), -1);
    const int tolerance = c.bitDepth == 16 ? 1 : 0;  // libpng's 16-to-8 rounding
    for (int row = 0; row < H; ++row) {
        for (int x = 0; x < W; ++x) {
            const Bgra want = built.expected[static_cast<std::size_t>(row * W + x)];
            // File row 0 is the top of the picture and is read at y = H - 1 = 4, while row 4 is at
            // y = 0.
            const Bgra got = p.pixelWithAlpha(x, H - 1 - row);
            EXPECT_NEAR(got.blue, want.blue, tolerance) << x << "," << row;
            EXPECT_NEAR(got.green, want.green, tolerance) << x << "," << row;
            EXPECT_NEAR(got.red, want.red, tolerance) << x << "," << row;
            EXPECT_NEAR(got.alpha, want.alpha, tolerance) << x << "," << row;
            // alphaAt() looks at the alpha channel alone. An opaque palette pixel therefore gives
            // 0 here although its fourth byte is 255.
            EXPECT_EQ(p.alphaAt(x, H - 1 - row), c.alphaChannel ? got.alpha : 0);
            if (c.palette) {
                EXPECT_EQ(p.paletteIndexAt(x, H - 1 - row), (x + 2 * row) % std::min(1 << c.bitDepth, 20));
            } else {
                EXPECT_EQ(p.paletteIndexAt(x, H - 1 - row), 0);
            }
        }
    }
}

// These 15 pairs are the combinations of colour type and bit depth that PNG allows. Each runs
// plain and interlaced, which makes 30 tests.
constexpr ColourCase COLOUR_CASES[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
    {"grey2", PNG_COLOR_TYPE_GRAY, 2, false, false},
    {"grey4", PNG_COLOR_TYPE_GRAY, 4, false, false},
    {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
    {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
    {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
    {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, true},
    {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, true},
    {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false, true},
    {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, true},
    {"greyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, false},
    {"greyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
};

INSTANTIATE_TEST_SUITE_P(AllTypes, PngColourTypes,
                         ::testing::Combine(::testing::ValuesIn(COLOUR_CASES), ::testing::Bool()),
                         [](const auto& info) {
                             // Builds names such as grey1_interlaced. GoogleTest needs them unique
                             // and made of letters, digits and underscores, so a new case name
                             // must keep to that.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_interlaced" : "_plain");
                         });

// A 4x2 palette picture whose index of pixel (x, row) is x + 4 * (row % 2) mod entries.
PngSpec palettePicture(std::vector<std::uint8_t> trns) {
    PngSpec spec;
    spec.width = 4;
    spec.height = 2;
    spec.colourType = PNG_COLOR_TYPE_PALETTE;
    spec.bitDepth = 8;
    spec.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
    // May be shorter than the palette or empty; the tests use this to check the entries it does
    // not cover.
    spec.trnsAlpha = std::move(trns);
    // The top row counts up and the bottom row counts down, so (0, 0) shows entry 3 and a picture
    // decoded upside down would be noticed.
    spec.samples = {0, 1, 2, 3, 3, 2, 1, 0};
    return spec;
}

TEST(PngTransparency, OneFullyTransparentEntryBecomesTheTransparentIndex) {
    Picture p;
    // One entry at 0 with all others at 255 can be expressed as a transparent index, so the
    // picture keeps its palette and gets no alpha channel.
    ASSERT_EQ(p.decodeFromMemory(testing::writePng(palettePicture({255, 0, 255}))), DecodeResult::Ok);
    EXPECT_TRUE(p.hasPalette());
    EXPECT_FALSE(p.hasAlphaChannel());
    EXPECT_EQ(p.transparentIndex(), 1);
    EXPECT_EQ(p.paletteSize(), 4);
    EXPECT_EQ(p.palette()[1].alpha, 0);
    EXPECT_EQ(p.palette()[0].alpha, 255);
    EXPECT_EQ(p.palette()[3].alpha, 255);  // entries beyond the tRNS list are opaque
    // Top row (y = 1) holds indices 0 1 2 3.
    EXPECT_EQ(p.paletteIndexAt(1, 1), 1);
    // Entry 1 is red 40, green 50, blue 60. The pixel's fourth byte carries the transparency,
    // while alphaAt() would give 0 for an opaque pixel too, as there is no channel.
    EXPECT_EQ(p.pixelWithAlpha(1, 1), (Bgra{60, 50, 40, 0}));
    EXPECT_EQ(p.pixelWithAlpha(2, 1), (Bgra{90, 80, 70, 255}));
    EXPECT_EQ(p.alphaAt(1, 1), 0);
}

TEST(PngTransparency, OtherPaletteTransparencyGivesAnAlphaChannel) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> trns;
        std::uint8_t alphaOfIndex0;
        std::uint8_t alphaOfIndex1;
    };
    // Cases a single index cannot express: two fully transparent entries, or any alpha strictly
    // between 0 and 255, even next to one fully transparent entry.
    const Case cases[] = {
        {"two transparent entries", {0, 0}, 0, 0},
        {"partial alpha", {128}, 128, 255},
        {"transparent and partial", {0, 77, 255}, 0, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        ASSERT_EQ(p.decodeFromMemory(testing::writePng(palettePicture(c.trns))), DecodeResult::Ok);
        EXPECT_TRUE(p.hasAlphaChannel());
        EXPECT_EQ(p.transparentIndex(), -1);
        EXPECT_EQ(p.alphaAt(0, 1), c.alphaOfIndex0);
        EXPECT_EQ(p.alphaAt(1, 1), c.alphaOfIndex1);
        EXPECT_EQ(p.pixelWithAlpha(1, 1).alpha, c.alphaOfIndex1);
        // Pixel (2, 0) has index 1. The list {128} has no value for it, so it must come out
        // opaque.
        EXPECT_EQ(p.alphaAt(2, 0), c.trns.size() > 1 ? c.trns[1] : 255);  // bottom row: 3 2 1 0
    }
}

TEST(PngTransparency, PaletteWithoutTrnsKeepsPaletteOpaque) {
    Picture p;
    ASSERT_EQ(p.decodeFromMemory(testing::writePng(palettePicture({}))), DecodeResult::Ok);
    EXPECT_TRUE(p.hasPalette());
    EXPECT_FALSE(p.hasAlphaChannel());
    EXPECT_EQ(p.transparentIndex(), -1);
    EXPECT_EQ(p.pixelWithAlpha(0, 0), (Bgra{120, 110, 100, 255}));
    EXPECT_EQ(p.alphaAt(0, 0), 0);
}

TEST(PngTransparency, ColourKeyOfGreyAndTruecolourGivesAnAlphaChannel) {
    PngSpec grey;
    grey.width = 3;
    grey.height = 1;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.bitDepth = 8;
    grey.hasTrnsColour = true;
    grey.trnsGrey = 50;
    grey.samples = {10, 50, 90};

    PngSpec rgb = grey;
    rgb.colourType = PNG_COLOR_TYPE_RGB;
    rgb.trnsRed = 1;
    rgb.trnsGreen = 2;
    rgb.trnsBlue = 3;
    // The third pixel differs from the key 1, 2, 3 in blue alone and has to stay opaque, so all
    // three samples must match.
    rgb.samples = {9, 9, 9, 1, 2, 3, 1, 2, 4};

    for (const PngSpec* spec : {&grey, &rgb}) {
        Picture p;
        ASSERT_EQ(p.decodeFromMemory(testing::writePng(*spec)), DecodeResult::Ok);
        EXPECT_TRUE(p.hasAlphaChannel());
        EXPECT_FALSE(p.hasPalette());
        EXPECT_EQ(p.alphaAt(0, 0), 255);
        EXPECT_EQ(p.alphaAt(1, 0), 0);
        EXPECT_EQ(p.alphaAt(2, 0), 255);
    }
}

// Offset of the first byte of chunk `type`'s data in a PNG file.
std::size_t chunkData(const Bytes& png, const char* type) {
    // Starts behind the 8-byte signature. The condition makes sure that a chunk's length and type
    // can be read in full.
    for (std::size_t pos = 8; pos + 8 <= png.size();) {
        const std::size_t length = (std::size_t{png[pos]} << 24) | (std::size_t{png[pos + 1]} << 16) |
                                   (std::size_t{png[pos + 2]} << 8) | png[pos + 3];
        if (std::equal(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(pos + 4))) return pos + 8;
        // A chunk is its data plus 12 bytes: 4 for the length, 4 for the type and 4 for the
        // checksum.
        pos += length + 12;
    }
    ADD_FAILURE() << "no chunk " << type;
    return 0;
}

TEST(PngDamage, DamagedChunksAreNotValid) {
    const Bytes good = buildPng(PNG_COLOR_TYPE_RGB, 8, false).bytes;
    // Shows that the undamaged file decodes, so each failure below is due to the one byte that was
    // changed.
    ASSERT_EQ(Picture().decodeFromMemory(good), DecodeResult::Ok);
    struct Case {
        const char* name;
        const char* chunk;
        std::size_t offset;  // within the chunk's data
        std::uint8_t value;
        bool fixChecksum;    // so the content check, not the checksum, has to catch it
    };
    // The IHDR data is 13 bytes long, so offset 13 is the first byte of its checksum. Offset 3 is
    // the low byte of the width, and clearing it turns 7 into 0.
    const Case cases[] = {
        {"IHDR checksum", "IHDR", 13, 0x00, false},
        {"colour type 5", "IHDR", 9, 5, true},
        {"bit depth 3", "IHDR", 8, 3, true},
        {"zero width", "IHDR", 3, 0, true},
        {"deflate stream", "IDAT", 0, 0xFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        const std::size_t data = chunkData(bad, c.chunk);
        bad[data + c.offset] = c.value;
        if (c.fixChecksum) {
            const std::size_t length = (std::size_t{bad[data - 8]} << 24) | (std::size_t{bad[data - 7]} << 16) |
                                       (std::size_t{bad[data - 6]} << 8) | bad[data - 5];
            // The checksum covers the chunk's type and data but not its length, so it starts 4
            // bytes before the data and runs over length + 4 bytes. It is stored right after the
            // data, high byte first.
            const auto crc = static_cast<std::uint32_t>(::crc32(0, bad.data() + data - 4, static_cast<uInt>(length + 4)));
            for (int i = 0; i < 4; ++i) bad[data + length + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
        Picture p;
        // The signature is intact, so the file still counts as a PNG and the failure is Malformed,
        // not UnknownFormat.
        EXPECT_EQ(p.decodeFromMemory(bad), DecodeResult::Malformed);
        EXPECT_FALSE(p.isValid());
    }
}

TEST(PngLimits, RefusesPicturesOverThePixelBudget) {
    Built built = buildPng(PNG_COLOR_TYPE_RGB, 8, false);
    Picture p;
    // The picture has 7 * 5 = 35 pixels: a budget of 34 refuses it and one of exactly 35 lets it
    // through. The same object decodes after the refusal, so a failed attempt does not block the
    // next one.
    p.setMaxPixels(W * H - 1);
    EXPECT_EQ(p.decodeFromMemory(built.bytes), DecodeResult::TooLarge);
    EXPECT_FALSE(p.isValid());
    p.setMaxPixels(W * H);
    EXPECT_EQ(p.decodeFromMemory(built.bytes), DecodeResult::Ok);
}

TEST(PngLimits, StillPictureHasNoSecondFrame) {
    Built built = buildPng(PNG_COLOR_TYPE_RGB, 8, false);
    Picture p;
    // Frames count from 0, so 1 asks for a second frame. The decoder reports that it is absent and
    // does not fall back to the only picture there is.
    p.selectFrame(1);
    EXPECT_EQ(p.decodeFromMemory(built.bytes), DecodeResult::NoSuchFrame);
    EXPECT_FALSE(p.isValid());
}

}  // namespace
}  // namespace zarp::imaging
