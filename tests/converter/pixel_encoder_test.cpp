// Transparency classification, format choice and the packed pixels and stream header of a frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "container_walk.h"
#include "converter/pixel_analysis.h"
#include "converter/pixel_encoder.h"
#include "gif_fixture.h"
#include "picture_fixtures.h"
#include "zarpconv_runner.h"

namespace zarp {
namespace {

using test::filledPicture;
using test::grey;

// A true-colour picture whose pixel (x, y) is produced by `colour`, with an alpha channel when asked.
imaging::Picture paintedPicture(int width, int height, bool withAlpha,
                                const std::function<imaging::Bgra(int, int)>& colour) {
    // The picture is filled and then returned by value, so a test can build its case table in
    // place and later hand a picture to an encoder that takes it as non-const.
    imaging::Picture picture;
    // This is EXPECT rather than ASSERT because a fatal assertion returns without a value, which a
    // function with a result does not allow.
    EXPECT_TRUE(picture.create(width, height));
    // The channel has to exist before the loop, because the loop passes an alpha value along with
    // the colour of each pixel.
    if (withAlpha) picture.createAlphaChannel();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, colour(x, y), true);
    return picture;
}

// Blue depends on x, green on y and red on both, so neighbouring pixels differ and the
// single-colour rule does not decide the result. The casts wrap modulo 256: x = 7 gives 283,
// stored as 27.
imaging::Bgra varied(int x, int y, std::uint8_t alpha = 255) {
    return {static_cast<std::uint8_t>(x * 40 + 3), static_cast<std::uint8_t>(y * 50 + 5),
            static_cast<std::uint8_t>((x ^ y) * 30 + 7), alpha};
}

// Two separate rules lead to "transparent": a single colour with no alpha channel or with alpha 0
// throughout, and at least one alpha strictly between 0 and 255. A mix of just 0 and 255 is not
// enough when the colours differ.
TEST(TransparencyClassification, Rules) {
    struct Case {
        const char* what;
        imaging::Picture picture;
        bool transparent;
    };
    // The two partial-alpha cases put their odd pixel at opposite ends of the picture, (3, 2) and
    // (0, 0), so a scan that skipped the first or last pixel would fail. Their values, 254 and 1,
    // are the outermost partial ones.
    Case cases[] = {
        {"opaque alpha, differing colours", paintedPicture(4, 3, true, [](int x, int y) { return varied(x, y); }), false},
        {"no alpha channel, differing colours", paintedPicture(4, 3, false, [](int x, int y) { return varied(x, y); }), false},
        {"single colour without alpha channel", filledPicture(4, 3, grey(90), false), true},
        {"single colour, alpha channel all 0", filledPicture(4, 3, grey(90, 0), true), true},
        {"single colour, alpha channel all 255", filledPicture(4, 3, grey(90, 255), true), false},
        {"alpha only 0 and 255", paintedPicture(4, 3, true, [](int x, int y) { return varied(x, y, (x + y) % 2 ? 0 : 255); }), false},
        {"one partial alpha pixel", paintedPicture(4, 3, true, [](int x, int y) { return varied(x, y, x == 3 && y == 2 ? 254 : 255); }), true},
        {"alpha 1 counts as partial", paintedPicture(4, 3, true, [](int x, int y) { return varied(x, y, x == 0 && y == 0 ? 1 : 0); }), true},
    };
    for (const Case& c : cases) EXPECT_EQ(classifyTransparency(c.picture), c.transparent) << c.what;
}

TEST(TransparencyClassification, PartialAlphaCounts) {
    // Alpha cycles through 0, 1, 2, 254, 255, 2: four partial pixels of three distinct values.
    const std::uint8_t alphas[] = {0, 1, 2, 254, 255, 2};
    // The array is read row by row: pixel (2, 1) takes alphas[5], the second 2. That repeat is
    // what separates the pixel count from the count of distinct values.
    const auto picture = paintedPicture(3, 2, true, [&](int x, int y) { return varied(x, y, alphas[y * 3 + x]); });
    EXPECT_EQ(countPartialAlphaPixels(picture), 4);
    EXPECT_EQ(countPartialAlphaValues(picture), 3);
    // Without an alpha channel both counts must be 0, whatever the colour.
    const auto plain = filledPicture(3, 2, grey(5), false);
    EXPECT_EQ(countPartialAlphaPixels(plain), 0);
    EXPECT_EQ(countPartialAlphaValues(plain), 0);
}

// 100 × 100 with `partial` pixels of alpha 100 and the rest opaque.
imaging::Picture withPartialPixels(int width, int height, int partial) {
    // Partial pixels fill the picture in order from y = 0: with width 100 and partial = 500 they
    // cover rows 0 to 4 completely. The size comes from the arguments, so small pictures work as
    // well.
    return paintedPicture(width, height, true,
                          [&](int x, int y) { return varied(x, y, y * width + x < partial ? 100 : 255); });
}

TEST(FrameEncoding, FormatThresholds) {
    struct Case {
        const char* what;
        imaging::Picture picture;
        PixelFormat format;
    };
    // The limit is 5 · width · height / 100 in whole numbers, and the count must exceed it. For
    // 100x100 it is 500, so 501 switches to ARGB; for 5x2 it is 50 / 100 = 0, so one partial pixel
    // is enough.
    Case cases[] = {
        {"500 partial of 100x100", withPartialPixels(100, 100, 500), PixelFormat::Rgba55X5},
        {"501 partial of 100x100", withPartialPixels(100, 100, 501), PixelFormat::Argb8888},
        {"1 partial of 5x2", withPartialPixels(5, 2, 1), PixelFormat::Argb8888},
        {"opaque 5x2", withPartialPixels(5, 2, 0), PixelFormat::Rgb565},
    };
    // The loop variable is not const because encodeFrame gets the picture itself and may change
    // its pixels.
    for (Case& c : cases) {
        // Classification has to come before encoding: its result is an argument of encodeFrame,
        // and it must see the pixels as they were painted.
        const bool transparent = classifyTransparency(c.picture);
        // The third argument selects little-endian output; false here leads to the "UCLB" mark
        // checked below.
        const EncodedFrame frame = encodeFrame(c.picture, transparent, false, nullptr, true);
        ASSERT_EQ(frame.status, EncodeStatus::Ok) << c.what;
        EXPECT_EQ(frame.format, c.format) << c.what;
        // The record is dereferenced next, so a missing one must end the test.
        ASSERT_TRUE(frame.record);
        EXPECT_EQ(frame.record->id(), "BMP0");
        const auto stream = frame.record->data();
        // The stream header takes 12 bytes: the format tag, the "UCL" mark with its byte-order
        // letter, and a 32-bit block size. The size check guards the reads of the first eight
        // bytes below.
        ASSERT_GE(stream.size(), 12u);
        EXPECT_TRUE(startsWithText(stream.data(), formatInfo(c.format).tag)) << c.what;
        EXPECT_TRUE(startsWithText(stream.data() + 4, "UCLB")) << c.what;
        // Decompressing the stream and comparing it with packedPixels ties the compressed record
        // to the pixels it was made from.
        const auto raw = test::decompressPixelStream(stream);
        ASSERT_TRUE(raw) << c.what;
        EXPECT_EQ(*raw, frame.packedPixels) << c.what;
    }
}

// A picture of one colour without an alpha channel counts as transparent, so its grey 200 is lost
// and each of the 35 pixels becomes the 16-bit value 0, 70 zero bytes in total. Zero bytes look
// the same in both byte orders, so the order shows only in the header letter.
TEST(FrameEncoding, SingleColourWithoutAlphaIsAllTransparent55X5) {
    auto picture = filledPicture(7, 5, grey(200), false);
    ASSERT_TRUE(classifyTransparency(picture));
    const EncodedFrame frame = encodeFrame(picture, true, true, nullptr, true);
    ASSERT_EQ(frame.status, EncodeStatus::Ok);
    EXPECT_EQ(frame.format, PixelFormat::Rgba55X5);
    EXPECT_EQ(frame.packedPixels, std::vector<std::uint8_t>(7 * 5 * 2, 0));
    EXPECT_EQ(frame.record->data()[7], 'L');
}

TEST(FrameEncoding, BinaryAlphaGives565KeepingColour) {
    // Column 2 has alpha 0 and the others 255, so the picture has no partial alpha and is
    // classified as opaque. The 565 format has no room for alpha, and column 2 keeps its colour.
    auto picture = paintedPicture(6, 4, true, [](int x, int y) { return varied(x, y, x == 2 ? 0 : 255); });
    ASSERT_FALSE(classifyTransparency(picture));
    const EncodedFrame frame = encodeFrame(picture, false, false, nullptr, true);
    ASSERT_EQ(frame.status, EncodeStatus::Ok);
    EXPECT_EQ(frame.format, PixelFormat::Rgb565);
    // Packed rows run from the top; every pixel carries its (dithered) colour, alpha 0 or not.
    for (int r = 0; r < 4; ++r)
        for (int x = 0; x < 6; ++x) {
            // The picture is read after encoding, so the expected value comes from the colours the
            // encoder left in it. Picture rows count from the bottom: packed row 0 is y = 3.
            const auto p = picture.pixelWithAlpha(x, 3 - r);
            // Two bytes per pixel and six pixels per row: r = 1, x = 2 gives offset 16. The frame
            // was encoded big-endian, so the high byte comes first.
            const std::size_t at = static_cast<std::size_t>(r * 6 + x) * 2;
            const std::uint16_t value =
                static_cast<std::uint16_t>(frame.packedPixels[at] << 8 | frame.packedPixels[at + 1]);
            EXPECT_EQ(value, packRgb565(p.red, p.green, p.blue)) << x << "," << r;
        }
}

TEST(FrameEncoding, TransparentAlphaLosesColourInArgb) {
    // Six of the eight pixels are partial, and the limit for 4x2 is 40 / 100 = 0, so the frame
    // goes to ARGB rather than 55X5.
    auto picture = paintedPicture(4, 2, true, [](int x, int y) { return varied(x, y, x == 0 ? 0 : 128); });
    const EncodedFrame frame = encodeFrame(picture, true, false, nullptr, true);
    ASSERT_EQ(frame.status, EncodeStatus::Ok);
    ASSERT_EQ(frame.format, PixelFormat::Argb8888);
    for (int r = 0; r < 2; ++r) {
        // A row is 4 pixels of 4 bytes, so row 1 starts at byte 16, and adding 4 reaches x = 1.
        const std::size_t at = static_cast<std::size_t>(r * 4) * 4;
        EXPECT_EQ(readBE32(frame.packedPixels.data() + at), 0u);  // x = 0: alpha 0, colour dropped
        const auto p = picture.pixelWithAlpha(1, 1 - r);
        EXPECT_EQ(readBE32(frame.packedPixels.data() + at + 4), packArgb8888(p.red, p.green, p.blue, 128));
    }
}

// A block holds whole rows, so a row must fit into one block of 8192 bytes. Alpha 128 on all
// pixels forces the four-byte format: 2049 pixels need 8196 bytes and are refused, while 2048 need
// exactly 8192 and pass.
TEST(FrameEncoding, RowWiderThanABlockIsRefused) {
    auto picture = filledPicture(2049, 1, grey(1, 128), true);  // ARGB: 8196 bytes per row
    const EncodedFrame frame = encodeFrame(picture, true, false, nullptr);
    EXPECT_EQ(frame.status, EncodeStatus::RowTooWide);
    // A refused frame carries no record, so callers have to look at the status first.
    EXPECT_FALSE(frame.record);
    auto fits = filledPicture(2048, 1, grey(1, 128), true);
    EXPECT_EQ(encodeFrame(fits, true, false, nullptr).status, EncodeStatus::Ok);
}

TEST(FrameEncoding, TransparentIndexGives55X5WithoutDither) {
    test::TemporaryFolder folder;
    const auto path = folder.path() / "t.gif";
    // Index 0 is transparent in the top-left pixel; the rest is index 2 (green).
    ASSERT_TRUE(test::writeGif(path.string(), 5, 4, {test::gifFrame(5, 4, 2, 0, 0, 0)}));
    imaging::Picture picture;
    const auto bytes = test::readBytes(path);
    ASSERT_EQ(picture.decodeFromMemory(bytes), imaging::DecodeResult::Ok);
    // The transparency of this picture comes from a palette index, not from an alpha channel. The
    // assertion makes sure the decoder reported that index before the encoder is judged on it.
    ASSERT_EQ(picture.transparentIndex(), 0);
    ASSERT_TRUE(classifyTransparency(picture));
    const EncodedFrame frame = encodeFrame(picture, true, false, nullptr, true);
    ASSERT_EQ(frame.status, EncodeStatus::Ok);
    EXPECT_EQ(frame.format, PixelFormat::Rgba55X5);
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 20; ++i) {
        // Opaque 55X5 green is 31 << 6 plus the opaque bit 0x20, which is 0x07E0, stored as 07 E0.
        // Dithering would disturb the exact value repeated over the other 19 pixels.
        const std::uint16_t v = i == 0 ? 0 : packRgba55X5(0, 255, 0, 255);  // undithered green
        expected.push_back(static_cast<std::uint8_t>(v >> 8));
        expected.push_back(static_cast<std::uint8_t>(v));
    }
    EXPECT_EQ(frame.packedPixels, expected);
}

}  // namespace
}  // namespace zarp
