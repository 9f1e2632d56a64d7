// The Picture operations the converter builds on: create, pixel writes, alpha channel, PNG
// saving, format detection, WBMP, and what a failed decode leaves behind.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixture_writers.h"
#include "imaging/picture.h"
#include "picture_cases.h"

namespace zarp::imaging {
namespace {

using testing::Bytes;

// A scratch folder that lives as long as the object. The process id keeps test processes running
// side by side apart, but two objects in one process share the folder, and the first to go deletes
// it for both.
class TempDir {
public:
    TempDir() : path_(std::filesystem::temp_directory_path() / ("zarp_imaging_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    // Also runs when a failed ASSERT returns early from the test, so nothing is left on disk.
    ~TempDir() { std::filesystem::remove_all(path_); }
    // Only joins the names; the file need not exist.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as empty rather than failing, so callers check the size
// before they index into the result.
Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PictureCreate, TrueColourWithoutAlphaOrPalette) {
    Picture p;
    ASSERT_TRUE(p.create(3, 2));
    EXPECT_TRUE(p.isValid());
    EXPECT_EQ(p.width(), 3);
    EXPECT_EQ(p.height(), 2);
    EXPECT_FALSE(p.hasAlphaChannel());
    EXPECT_FALSE(p.hasPalette());
    EXPECT_EQ(p.transparentIndex(), -1);
    // A new picture is black, and its alpha reads 0 although it has no alpha channel.
    EXPECT_EQ(p.pixelWithAlpha(2, 1), (Bgra{0, 0, 0, 0}));

    // Without an alpha channel the alpha byte of a write is not stored.
    p.setPixel(1, 1, Bgra{1, 2, 3, 200}, true);
    EXPECT_EQ(p.pixelWithAlpha(1, 1), (Bgra{1, 2, 3, 0}));
    EXPECT_EQ(p.alphaAt(1, 1), 0);
    // Index 0 is also the answer when there is no palette, so callers need hasPalette() to tell it
    // from a real entry 0.
    EXPECT_EQ(p.paletteIndexAt(1, 1), 0);
}

TEST(PictureCreate, RefusesEmptyAndOversizedPictures) {
    Picture p;
    ASSERT_TRUE(p.create(2, 2));
    // A refused create must not touch the picture it was called on, so one 2 x 2 picture goes
    // through all four bad sizes.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {5, -1}}) {
        EXPECT_FALSE(p.create(w, h)) << w << "x" << h;
        EXPECT_EQ(p.width(), 2);  // left as it was
    }
    // The limit is inclusive: 11 x 10 = 110 pixels is refused, 10 x 10 = 100 is accepted.
    p.setMaxPixels(100);
    EXPECT_FALSE(p.create(11, 10));
    EXPECT_TRUE(p.create(10, 10));
}

TEST(PictureCreate, TallComparisonPictureWithinThePixelBudget) {
    // A comparison picture of many frames is far taller than any decoded picture may be.
    TempDir dir;
    Picture p;
    // Twice the per-side limit is fine here, since create() does not apply that limit to the
    // height; decoding does, as the end of the test checks.
    ASSERT_TRUE(p.create(3, MAX_DIMENSION * 2));
    p.createAlphaChannel();
    // Rows count from the bottom, so the highest y is the top row, which a PNG stores first.
    p.setPixelRgb(2, MAX_DIMENSION * 2 - 1, 0x00ABCDEFu);
    ASSERT_TRUE(p.savePng(dir.file("tall.png")));
    const Bytes bytes = readAll(dir.file("tall.png"));
    png_image image{};
    // libpng's simplified reader wants the structure zeroed and the version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(MAX_DIMENSION * 2));
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on the format chosen.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    // Column 2 of the first row starts at byte 2 * 4 = 8. The packed 0xABCDEF comes out as red,
    // green, blue, and 255 is the opaque alpha that createAlphaChannel() gave.
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin() + 8, rgba.begin() + 12), (std::vector<std::uint8_t>{0xAB, 0xCD, 0xEF, 255}));
    // Decoding stays bounded by the per-side limit.
    Picture back;
    EXPECT_EQ(back.decodeFromMemory(bytes), DecodeResult::TooLarge);
}

TEST(PictureWrite, AlphaChannelAndPackedColours) {
    Picture p;
    ASSERT_TRUE(p.create(2, 2));
    p.createAlphaChannel();
    EXPECT_TRUE(p.hasAlphaChannel());
    // Adding the channel makes existing pixels opaque, whereas alpha reads 0 without one.
    EXPECT_EQ(p.alphaAt(0, 0), 255);
    EXPECT_EQ(p.pixelWithAlpha(1, 1).alpha, 255);

    p.setPixel(0, 0, Bgra{10, 20, 30, 40}, true);
    EXPECT_EQ(p.pixelWithAlpha(0, 0), (Bgra{10, 20, 30, 40}));
    // With the last argument false the colour changes but the stored alpha of 40 stays, and the 99
    // passed in is dropped.
    p.setPixel(0, 0, Bgra{11, 21, 31, 99}, false);
    EXPECT_EQ(p.pixelWithAlpha(0, 0), (Bgra{11, 21, 31, 40}));

    p.setPixelRgb(1, 0, 0x00FF00FFu);  // magenta: red 255, green 0, blue 255
    EXPECT_EQ(p.pixelWithAlpha(1, 0), (Bgra{255, 0, 255, 255}));
    // Magenta looks the same with red and blue swapped; this colour does not. Its low byte 0x56
    // must land in blue, the first field of Bgra, and alpha stays 255.
    p.setPixelRgb(1, 0, 0x00123456u);
    EXPECT_EQ(p.pixelWithAlpha(1, 0), (Bgra{0x56, 0x34, 0x12, 255}));
}

// A decoded GIF supplies the palette picture, since create() makes one without a palette. Writing
// a pixel must change its colour alone and leave the index and the transparency derived from it.
TEST(PictureWrite, PalettePictureKeepsIndicesAndTransparencyWhenRecoloured) {
    testing::GifSpec spec;
    spec.width = 2;
    spec.height = 1;
    spec.globalColours = {{255, 0, 0}, {0, 255, 0}};
    testing::GifFrameSpec f;
    f.width = 2;
    f.height = 1;
    f.indices = {0, 1};
    f.transparent = 1;
    spec.frames = {f};
    Picture p;
    ASSERT_EQ(p.decodeFromMemory(testing::writeGif(spec)), DecodeResult::Ok);
    // Alpha 0 is passed with storing switched on, yet the pixel reads 255 below: in a palette
    // picture, alpha follows from whether the index is the transparent one. Pixel 1 likewise stays
    // at 0 after its new colour.
    p.setPixel(0, 0, Bgra{7, 8, 9, 0}, true);
    p.setPixelRgb(1, 0, 0x00010203u);
    EXPECT_EQ(p.pixelWithAlpha(0, 0), (Bgra{7, 8, 9, 255}));
    EXPECT_EQ(p.pixelWithAlpha(1, 0), (Bgra{3, 2, 1, 0}));
    EXPECT_EQ(p.paletteIndexAt(0, 0), 0);
    EXPECT_EQ(p.paletteIndexAt(1, 0), 1);
    EXPECT_EQ(p.transparentIndex(), 1);
    EXPECT_TRUE(p.hasPalette());
}

TEST(PictureSave, PngWithAlphaIsRgbaTopRowFirst) {
    TempDir dir;
    Picture p;
    ASSERT_TRUE(p.create(2, 2));
    p.createAlphaChannel();
    p.setPixel(0, 1, Bgra{1, 2, 3, 4}, true);      // top-left
    p.setPixel(1, 0, Bgra{50, 60, 70, 128}, true); // bottom-right
    ASSERT_TRUE(p.savePng(dir.file("a.png")));

    const Bytes bytes = readAll(dir.file("a.png"));
    // The offsets below lie in the PNG header: 8 signature bytes, 4 of length, 4 of type and 4
    // each for width and height put the bit depth at 24 and the colour type at 25.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[24], 8);                        // bit depth
    EXPECT_EQ(bytes[25], PNG_COLOR_TYPE_RGB_ALPHA);  // colour type
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    // Top row first, blue and red swapped: Bgra{1, 2, 3, 4} becomes 3, 2, 1, 4. The two untouched
    // pixels are opaque black. The last pixel keeps 70, 60, 50 beside alpha 128, so colours are
    // not multiplied by alpha.
    const std::vector<std::uint8_t> want = {3, 2, 1, 4, 0, 0, 0, 255, 0, 0, 0, 255, 70, 60, 50, 128};
    EXPECT_EQ(rgba, want);
}

TEST(PictureSave, PngWithoutAlphaIsRgbAndRoundTrips) {
    TempDir dir;
    Picture p;
    ASSERT_TRUE(p.create(3, 2));
    // Gives six different colours with no carry between channels: the largest low byte is 0x90 + 7
    // = 0x97. A swapped row, column or channel would therefore show.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) p.setPixelRgb(x, y, static_cast<std::uint32_t>(0x102030 * (x + 1) + y * 7));
    ASSERT_TRUE(p.savePng(dir.file("b.png")));
    const Bytes bytes = readAll(dir.file("b.png"));
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[25], PNG_COLOR_TYPE_RGB);
    Picture back;
    ASSERT_EQ(back.decodeFromMemory(bytes), DecodeResult::Ok);
    ASSERT_EQ(back.width(), 3);
    ASSERT_EQ(back.height(), 2);
    EXPECT_FALSE(back.hasAlphaChannel());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(back.pixelWithAlpha(x, y), p.pixelWithAlpha(x, y)) << x << "," << y;
}

TEST(PictureSave, FailsWhenTheFileCannotBeWritten) {
    TempDir dir;
    Picture p;
    ASSERT_TRUE(p.create(1, 1));
    EXPECT_FALSE(p.savePng(dir.file("missing/folder/c.png")));
    // Saving does not create missing folders on the way.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    // Here the path is writable, so the failure comes from the picture having no pixels.
    EXPECT_FALSE(Picture().savePng(dir.file("empty.png")));
}

// Minimal valid files of every format.
Bytes tinyWbmp() { return {0x00, 0x00, 0x03, 0x02, 0xA0, 0x40}; }  // 3x2: 1 0 1 / 0 1 0

Bytes tinyPng() {
    testing::PngSpec s;
    s.width = 1;
    s.height = 1;
    s.colourType = PNG_COLOR_TYPE_RGB;
    s.samples = {1, 2, 3};
    return testing::writePng(s);
}

// Written field by field: a 14-byte file header and a 40-byte info header, so pixels start at 54
// and the file ends at 58. The loop zeroes the last six header fields, from compression to the
// colour counts. The single pixel is blue, green, red, and one byte pads the row to four.
Bytes tinyBmp() {
    Bytes b = {'B', 'M'};
    testing::putLe32(b, 14 + 40 + 4);
    testing::putLe32(b, 0);
    testing::putLe32(b, 14 + 40);
    testing::putLe32(b, 40);
    testing::putLe32(b, 1);
    testing::putLe32(b, 1);
    testing::putLe16(b, 1);
    testing::putLe16(b, 24);
    for (int i = 0; i < 6; ++i) testing::putLe32(b, 0);
    b.insert(b.end(), {3, 2, 1, 0});
    return b;
}

Bytes tinyJpeg() {
    testing::JpegSpec s;
    s.width = 8;
    s.height = 8;
    s.components = 3;
    s.inColour = 2;   // JCS_RGB
    s.jpegColour = 3; // JCS_YCbCr
    s.samples.assign(8 * 8 * 3, 128);
    return testing::writeJpeg(s);
}

// The pixel uses the second colour, so a decoder that leaves indices at 0 gives a different
// picture.
Bytes tinyGif() {
    testing::GifSpec s;
    s.width = 1;
    s.height = 1;
    s.globalColours = {{1, 2, 3}, {4, 5, 6}};
    testing::GifFrameSpec f;
    f.width = 1;
    f.height = 1;
    f.indices = {1};
    s.frames = {f};
    return testing::writeGif(s);
}

TEST(PictureDetect, EveryFormatByContentAndByCode) {
    struct Case {
        const char* name;
        Bytes bytes;
        FormatCode code;
    };
    const Case cases[] = {
        {"bmp", tinyBmp(), FormatCode::Bmp},   {"jpeg", tinyJpeg(), FormatCode::Jpeg},
        {"gif", tinyGif(), FormatCode::Gif},   {"png", tinyPng(), FormatCode::Png},
        {"wbmp", tinyWbmp(), FormatCode::Wbmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        ASSERT_EQ(p.decodeFromMemory(c.bytes), DecodeResult::Ok);
        EXPECT_EQ(p.sourceFormat(), c.code);
        // A fresh picture is used so that the decode just above cannot influence the result.
        EXPECT_EQ(Picture().decodeFromMemory(c.bytes, c.code), DecodeResult::Ok);
        // A format code is binding: a file of another format is refused, not detected after all.
        // With five files that makes twenty wrong pairs.
        for (const Case& other : cases) {
            if (other.code != c.code) {
                EXPECT_EQ(Picture().decodeFromMemory(c.bytes, other.code), DecodeResult::UnknownFormat);
            }
        }
    }
}

TEST(PictureDetect, NotAPicture) {
    const Bytes cases[] = {
        {},
        {0x00},
        {0x00, 0x00},
        {'B'},
        {'x', '.', 't', 'x', 't'},
        {0x00, 0x00, 0x03, 0x02, 0xA0},              // WBMP one byte short
        {0x00, 0x00, 0x03, 0x02, 0xA0, 0x40, 0x00, 0x00},  // WBMP more than a row's worth too many
        {0x00, 0x80, 0x01, 0x01, 0x00},              // fixed header with extension bit
        {0x01, 0x00, 0x01, 0x01, 0x00},              // type 1
        {0x00, 0x00, 0x00, 0x01},                    // zero width
        {0x00, 0x00, 0x80, 0x01, 0x01, 0x00},        // redundant leading zero group
        {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01},  // width beyond 32 bits
    };
    // The expected result is UnknownFormat, not Malformed, which is kept for data that is
    // recognised and then fails, such as the short "BM" input in PictureDecode.
    for (const Bytes& bytes : cases) {
        Picture p;
        EXPECT_EQ(p.decodeFromMemory(bytes), DecodeResult::UnknownFormat) << bytes.size();
        EXPECT_FALSE(p.isValid());
    }
    // Random bytes that start with 0 are almost never a WBMP whose rows end the file or nearly.
    std::uint32_t seed = 12345;
    int accepted = 0;
    // WBMP has no signature, so chance matches can be limited but not ruled out. Lengths run from
    // 1 to 64 bytes, and the fixed seed makes the count the same in each run.
    for (int i = 0; i < 2000; ++i) {
        Bytes b(1 + i % 64);
        for (auto& v : b) {
            seed = seed * 1103515245u + 12345u;
            v = static_cast<std::uint8_t>(seed >> 16);
        }
        // Forces the type byte to 0, as otherwise nearly all inputs would be turned down at the
        // first byte.
        b[0] = 0;
        accepted += Picture().decodeFromMemory(b) == DecodeResult::Ok;
    }
    EXPECT_LT(accepted, 10);
}

TEST(PictureWbmp, MultiByteWidthAndBitOrder) {
    // 130 x 2: width 130 = 0x81 0x02; rows of 17 bytes.
    Bytes b = {0x00, 0x00, 0x81, 0x02, 0x02};
    Bytes top(17, 0x00), bottom(17, 0xFF);
    top[0] = 0x80;   // pixel 0 white
    top[16] = 0x40;  // pixel 129 white (bit 6 of the last byte)
    // The file stores the top row first, so this row is read back below at y = 1.
    b.insert(b.end(), top.begin(), top.end());
    b.insert(b.end(), bottom.begin(), bottom.end());
    Picture p;
    ASSERT_EQ(p.decodeFromMemory(b), DecodeResult::Ok);
    EXPECT_EQ(p.sourceFormat(), FormatCode::Wbmp);
    ASSERT_EQ(p.width(), 130);
    ASSERT_EQ(p.height(), 2);
    EXPECT_TRUE(p.hasPalette());
    EXPECT_EQ(p.paletteSize(), 2);
    const Bgra white{255, 255, 255, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(p.pixelWithAlpha(0, 1), white);
    EXPECT_EQ(p.pixelWithAlpha(1, 1), black);
    EXPECT_EQ(p.pixelWithAlpha(128, 1), black);
    EXPECT_EQ(p.pixelWithAlpha(129, 1), white);
    EXPECT_EQ(p.paletteIndexAt(129, 1), 1);
    // The last byte of the row has six spare bits, set to 1 here, which must not add pixels or
    // change any.
    for (int x = 0; x < 130; ++x) EXPECT_EQ(p.pixelWithAlpha(x, 0), white) << x;
}

// Some writers leave a byte or so after the rows; more than a row's worth is not a WBMP.
TEST(PictureWbmp, UpToOneRowOfTrailingBytes) {
    struct Case {
        const char* name;
        int width, height;
        std::size_t trailing;
        bool accepted;
    };
    // The allowance is one packed row: 640 / 8 = 80 bytes for the wide picture, a single byte for
    // widths 3 and 1. A tail that is fine for one picture is therefore too long for another.
    const Case cases[] = {
        {"640 x 426 and one byte", 640, 426, 1, true},
        {"640 x 426 and a whole row", 640, 426, 80, true},
        {"640 x 426 and a row and a byte", 640, 426, 81, false},
        {"3 x 2 and one byte", 3, 2, 1, true},
        {"3 x 2 and two bytes", 3, 2, 2, false},
        {"1 x 1 and a long tail", 1, 1, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = testing::ringsWbmp(c.width, c.height, c.trailing);
        // Naming the format must not loosen the trailing-byte rule, so both routes are held to the
        // same result.
        for (FormatCode code : {FormatCode::Detect, FormatCode::Wbmp}) {
            Picture p;
            const DecodeResult r = p.decodeFromMemory(bytes, code);
            if (!c.accepted) {
                EXPECT_EQ(r, DecodeResult::UnknownFormat);
                continue;
            }
            ASSERT_EQ(r, DecodeResult::Ok);
            ASSERT_EQ(p.width(), c.width);
            ASSERT_EQ(p.height(), c.height);
            // ringPixel counts rows from the top and Picture from the bottom, hence the flip in
            // the row passed to paletteIndexAt.
            for (int row = 0; row < c.height; ++row)
                for (int x = 0; x < c.width; ++x)
                    ASSERT_EQ(p.paletteIndexAt(x, c.height - 1 - row), testing::ringPixel(x, row, c.width, c.height)) << x << "," << row;
        }
    }
    // Rows missing are never made up for by anything.
    Bytes short640 = testing::ringsWbmp(640, 426, 0);
    // The rows need 80 * 426 = 34080 bytes; one fewer is enough for a refusal.
    short640.pop_back();
    EXPECT_EQ(Picture().decodeFromMemory(short640), DecodeResult::UnknownFormat);
}

TEST(PictureDecode, FailureKeepsThePreviousPixelsButIsNotValid) {
    Picture p;
    ASSERT_EQ(p.decodeFromMemory(tinyWbmp()), DecodeResult::Ok);
    // The "BM" start is recognised as a BMP, but the header ends after five bytes, which gives
    // Malformed.
    const Bytes garbage = {'B', 'M', 1, 2, 3};
    EXPECT_EQ(p.decodeFromMemory(garbage), DecodeResult::Malformed);
    EXPECT_FALSE(p.isValid());
    // Size and pixels survive the failure, so width() alone does not show that a decode worked;
    // callers have to check isValid() or the result.
    ASSERT_EQ(p.width(), 3);
    ASSERT_EQ(p.height(), 2);
    p.setPixelRgb(2, 1, 0x0000FFFFu);  // a caller may still paint the old frame
    EXPECT_EQ(p.pixelWithAlpha(2, 1), (Bgra{255, 255, 0, 255}));
    // A later success replaces the old size and makes the picture valid again.
    EXPECT_EQ(p.decodeFromMemory(tinyPng()), DecodeResult::Ok);
    EXPECT_TRUE(p.isValid());
    EXPECT_EQ(p.width(), 1);
}

TEST(PictureDecode, ReleaseEmptiesButKeepsTheSelectedFrame) {
    Picture p;
    // Selected before there are any pixels; the choice outlasts both create() and release().
    // Unlike a failed decode, release() also drops the size to 0 x 0.
    p.selectFrame(2);
    ASSERT_TRUE(p.create(4, 4));
    p.release();
    EXPECT_FALSE(p.isValid());
    EXPECT_EQ(p.width(), 0);
    EXPECT_EQ(p.height(), 0);
    EXPECT_EQ(p.selectedFrame(), 2);
}

}  // namespace
}  // namespace zarp::imaging
