// Packing of single pixels into the three stored formats and the choice between the formats.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "converter/pixel_format.h"

namespace zarp {
namespace {

// One colour, its expected packed value and the bytes expected in memory for both orders. Keeping
// the bytes apart from the value lets the packing and the writing fail independently.
struct PackCase {
    const char* what;
    PixelFormat format;
    std::uint8_t r, g, b, alpha;
    // The two 16-bit formats use just the low half of this field.
    std::uint32_t value;
    std::array<std::uint8_t, 4> bigEndian;     // first bytesPerPixel bytes are meaningful
    std::array<std::uint8_t, 4> littleEndian;
};

// Worked values: 565 orange is 31 << 11 | 32 << 5 | 8 = 0xFC08. Opaque 55X5 keeps five bits per
// colour with bit 5 set: 31 << 11 | 16 << 6 | 0x20 = 0xFC20. Translucent 55X5 keeps four bits per
// colour around a four-bit alpha field: alpha 100 is level 100 >> 5 = 3 with field 5, giving
// 0xF854. Level 0 (alpha up to 31) clears the whole value and level 7 (from 224) is opaque.
const PackCase PACK_CASES[] = {
    {"565 orange", PixelFormat::Rgb565, 255, 128, 64, 255, 0xFC08, {0xFC, 0x08}, {0x08, 0xFC}},
    {"565 ignores alpha", PixelFormat::Rgb565, 255, 128, 64, 0, 0xFC08, {0xFC, 0x08}, {0x08, 0xFC}},
    {"55X5 opaque", PixelFormat::Rgba55X5, 255, 128, 0, 255, 0xFC20, {0xFC, 0x20}, {0x20, 0xFC}},
    {"55X5 level 3", PixelFormat::Rgba55X5, 255, 128, 64, 100, 0xF854, {0xF8, 0x54}, {0x54, 0xF8}},
    {"55X5 alpha 31 is transparent", PixelFormat::Rgba55X5, 255, 255, 255, 31, 0x0000, {0, 0}, {0, 0}},
    {"55X5 white alpha 224 is opaque", PixelFormat::Rgba55X5, 255, 255, 255, 224, 0xFFFF, {0xFF, 0xFF}, {0xFF, 0xFF}},
    {"55X5 white alpha 223 is level 6", PixelFormat::Rgba55X5, 255, 255, 255, 223, 0xFFCF, {0xFF, 0xCF}, {0xCF, 0xFF}},
    {"55X5 opaque black keeps bit 5", PixelFormat::Rgba55X5, 0, 0, 0, 255, 0x0020, {0x00, 0x20}, {0x20, 0x00}},
    {"55X5 level 1 black", PixelFormat::Rgba55X5, 0, 0, 0, 32, 0x0010, {0x00, 0x10}, {0x10, 0x00}},
    {"ARGB half alpha", PixelFormat::Argb8888, 1, 2, 3, 128, 0x80010203, {0x80, 0x01, 0x02, 0x03}, {0x03, 0x02, 0x01, 0x80}},
};

// The 565 branch passes no alpha, which is why its two orange cases with alpha 255 and 0 share one
// value.
std::uint32_t pack(const PackCase& c) {
    switch (c.format) {
        case PixelFormat::Rgb565: return packRgb565(c.r, c.g, c.b);
        case PixelFormat::Rgba55X5: return packRgba55X5(c.r, c.g, c.b, c.alpha);
        // ARGB leaves the switch for the return below, so the function ends in a return whatever
        // the format.
        case PixelFormat::Argb8888: break;
    }
    return packArgb8888(c.r, c.g, c.b, c.alpha);
}

TEST(PixelPacking, ValuesAndStoredBytesInBothOrders) {
    for (const PackCase& c : PACK_CASES) {
        SCOPED_TRACE(c.what);
        const std::uint32_t value = pack(c);
        EXPECT_EQ(value, c.value);
        const int size = formatInfo(c.format).bytesPerPixel;
        for (bool little : {false, true}) {
            // The array is sized for the widest format; two-byte formats fill its first half, so
            // the comparison stops at the pixel size.
            std::array<std::uint8_t, 4> stored{};
            if (size == 2)
                writeU16(stored.data(), static_cast<std::uint16_t>(value), little);
            else
                writeU32(stored.data(), value, little);
            const auto& expected = little ? c.littleEndian : c.bigEndian;
            for (int i = 0; i < size; ++i) EXPECT_EQ(stored[i], expected[i]) << "byte " << i << " little " << little;
        }
    }
}

// The three level bits go to bits 4, 6 and 7, skipping bit 5: level 3 (binary 011) becomes field
// 0101 = 5, and level 6 (110) becomes 1100 = 12. Bit 5 is what marks a pixel as opaque.
TEST(PixelPacking, TranslucentLevelsSpreadOverBits4To7WithBit5Clear) {
    // Levels 1..6 give the four-bit field k = 1, 4, 5, 8, 9, 12 at bits 4..7.
    const unsigned expectedK[] = {1, 4, 5, 8, 9, 12};
    for (unsigned level = 1; level <= 6; ++level) {
        // Shifting the level left by 5 gives the lowest alpha of that level, 32 for level 1 and
        // 192 for level 6. With black as the colour, the alpha field is the only part that can be
        // non-zero.
        const std::uint16_t v = packRgba55X5(0, 0, 0, static_cast<std::uint8_t>(level << 5));
        EXPECT_EQ(v, expectedK[level - 1] << 4) << "level " << level;
        EXPECT_EQ(v & 0x20, 0) << "level " << level;
    }
}

TEST(FormatChoice, FivePerCentThresholdAndTransparentIndex) {
    // The expected result is false as soon as there is a transparent index, even when all 10000
    // pixels are partial. In the huge cases 5 · 100000 · 100000 is 50,000,000,000, which does not
    // fit into 32 bits.
    struct Case {
        std::int64_t partial;
        int width, height;
        bool transparentIndex;
        bool many;
    } cases[] = {
        {500, 100, 100, false, false},  // exactly five per cent
        {501, 100, 100, false, true},
        {0, 5, 2, false, false},
        {1, 5, 2, false, true},  // 5·5·2 / 100 drops to 0
        {10000, 100, 100, true, false},
        // The product is formed wide enough for huge pictures.
        {500'000'000LL, 100000, 100000, false, false},
        {500'000'001LL, 100000, 100000, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasManyPartialAlpha(c.partial, c.width, c.height, c.transparentIndex), c.many)
            << c.partial << " of " << c.width << "x" << c.height;

    // The partial-alpha answer matters only for transparent pictures: an opaque one gets 565 with
    // either value.
    EXPECT_EQ(chooseFormat(false, false), PixelFormat::Rgb565);
    EXPECT_EQ(chooseFormat(false, true), PixelFormat::Rgb565);
    EXPECT_EQ(chooseFormat(true, false), PixelFormat::Rgba55X5);
    EXPECT_EQ(chooseFormat(true, true), PixelFormat::Argb8888);
}

TEST(FormatChoice, TagsLabelsAndSizes) {
    // The tag is padded with a space to the four bytes it takes in the stream header, while the
    // label has no padding.
    EXPECT_EQ(formatInfo(PixelFormat::Rgb565).tag, "565 ");
    EXPECT_EQ(formatInfo(PixelFormat::Rgb565).label, "565");
    EXPECT_EQ(formatInfo(PixelFormat::Rgba55X5).tag, "55X5");
    EXPECT_EQ(formatInfo(PixelFormat::Argb8888).tag, "ARGB");
    EXPECT_EQ(formatInfo(PixelFormat::Argb8888).bytesPerPixel, 4);
    EXPECT_FALSE(formatInfo(PixelFormat::Argb8888).dithered);
    EXPECT_TRUE(formatInfo(PixelFormat::Rgba55X5).dithered);
}

}  // namespace
}  // namespace zarp
