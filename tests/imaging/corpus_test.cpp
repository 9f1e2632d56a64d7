// Whole files: the cases the project makes (picture_cases.h) checked against independent readings
// (raw PNG rows through libpng without transforms, plain libjpeg output, the BMP bytes themselves,
// the indices a file was written from), and the real GIFs in fixtures/ (see the README there).
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fixture_writers.h"
#include "imaging/picture.h"
#include "picture_cases.h"

namespace zarp::imaging {
namespace {

using testing::Bytes;

// The path is relative to the working directory, so the tests have to run from the directory that
// holds fixtures/. A file that can't be opened and an empty one look the same here: both add a
// failure that doesn't stop the test, and the caller goes on with zero bytes.
Bytes readFixture(const std::string& name) {
    std::ifstream in("fixtures/" + name, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) ADD_FAILURE() << "missing fixture " << name;
    return bytes;
}

// The frame is chosen before the decode, because decodeFromMemory takes no frame number. ASSERT
// can't be used in a function that returns a value, so a failed decode is recorded and the picture
// is returned anyway; callers that index pixels should assert the size first.
Picture decodeBytes(const Bytes& bytes, int frame = 0) {
    Picture p;
    p.selectFrame(frame);
    EXPECT_EQ(p.decodeFromMemory(bytes), DecodeResult::Ok) << "frame " << frame;
    return p;
}

// 8-bit PNG rows exactly as stored (RGB, RGBA or palette indices), top row first.
std::vector<Bytes> rawPngRows(const Bytes& file) {
    // Cursor over the file, handed to libpng as its io pointer. It has to stay alive until the
    // last read call, as the callback below moves `pos` through it.
    struct Reader {
        const Bytes* bytes;
        std::size_t pos;
    } reader{&file, 0};
    // With no error callbacks given, libpng reports an error by jumping back to the setjmp below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<Bytes> rows;
    // setjmp returns 0 when it is first called and non-zero after an error in a later libpng call.
    // The empty result then fails the caller's check on the number of rows.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "reference read failed";
        return {};
    }
    // A lambda without captures converts to the plain function pointer libpng wants, so its state
    // has to travel through the io pointer.
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        // Comparing with what is left can't wrap, since `pos` stays within the size. png_error
        // does not return, so the copy below is not reached for a short file.
        if (n > r->bytes->size() - r->pos) png_error(p, "short fixture");
        std::memcpy(out, r->bytes->data() + r->pos, n);
        r->pos += n;
    });
    png_read_info(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // No transform is set, so the row size follows from the header alone: at 8 bits, 32 pixels
    // take 96 bytes as RGB, 128 as RGBA and 32 as palette indices.
    rows.assign(h, Bytes(png_get_rowbytes(png, info)));
    std::vector<png_bytep> pointers;
    // The pointers stay valid because `rows` is not resized after this.
    for (Bytes& r : rows) pointers.push_back(r.data());
    png_read_image(png, pointers.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return rows;
}

TEST(CorpusPng, MatchesTheRawRows) {
    // `channels` does two jobs: it is the byte step from pixel to pixel in a raw row, and the
    // value 1 selects the palette checks.
    struct Case {
        const char* name;
        Bytes bytes;
        int channels;  // 1 = palette indices
        bool alpha;
        int transparentIndex;
    };
    const Case cases[] = {
        {"RGB with gamma", testing::rgbPng(), 3, false, -1},
        {"RGBA", testing::rgbaPng(), 4, true, -1},
        {"palette", testing::palettePng(), 1, false, -1},
        {"palette with one transparent entry", testing::paletteKeyPng(), 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& bytes = c.bytes;
        Picture p;
        ASSERT_EQ(p.decodeFromMemory(bytes), DecodeResult::Ok);
        // The loops below run over a fixed 32 by 32, so a picture of another size has to stop the
        // test here.
        ASSERT_EQ(p.width(), 32);
        ASSERT_EQ(p.height(), 32);
        EXPECT_EQ(p.hasAlphaChannel(), c.alpha);
        EXPECT_EQ(p.hasPalette(), c.channels == 1);
        EXPECT_EQ(p.transparentIndex(), c.transparentIndex);
        const std::vector<Bytes> rows = rawPngRows(bytes);
        ASSERT_EQ(rows.size(), 32u);
        int transparent = 0;
        for (int row = 0; row < 32; ++row) {
            for (int x = 0; x < 32; ++x) {
                // Picture counts y from the bottom while PNG stores the top row first, so file row
                // 0 is compared with y = 31.
                const Bgra got = p.pixelWithAlpha(x, 31 - row);
                const std::uint8_t* s = rows[static_cast<std::size_t>(row)].data() + x * c.channels;
                if (c.channels == 1) {
                    // The index is checked against the file first; the colour is then checked
                    // against the picture's own palette entry, so this branch does not compare the
                    // palette with the file's.
                    ASSERT_EQ(p.paletteIndexAt(x, 31 - row), s[0]);
                    const Bgra entry = p.palette()[s[0]];
                    ASSERT_EQ(got, entry);
                    ASSERT_EQ(got.alpha, s[0] == c.transparentIndex ? 0 : 255);
                    transparent += got.alpha == 0;
                } else {
                    // The file stores R, G, B and Bgra lists blue first, hence s[2], s[1], s[0]. A
                    // picture without an alpha channel reports alpha 0 here, which does not mean
                    // transparent, unlike in the palette branch.
                    ASSERT_EQ(got, (Bgra{s[2], s[1], s[0], c.alpha ? s[3] : std::uint8_t{0}})) << x << "," << row;
                }
            }
        }
        // Without this the keyed case could pass with no transparent pixel in it. The count grows
        // only in the palette branch, so it stays 0 for RGBA.
        EXPECT_EQ(transparent > 0, c.transparentIndex >= 0);  // the keyed case has keyed pixels
    }
}

TEST(CorpusBmp, GreyPaletteBitfieldAndRle4Pictures) {
    using testing::BMP_HEIGHT;
    using testing::BMP_WIDTH;
    // Both encodings are held to the same expected picture, the uncompressed one first.
    for (const bool rle : {false, true}) {
        SCOPED_TRACE(rle ? "RLE4" : "4 bits");
        Picture grey = decodeBytes(rle ? testing::rle4Bmp(false) : testing::greyPalette4Bmp());
        ASSERT_EQ(grey.width(), BMP_WIDTH);
        ASSERT_EQ(grey.height(), BMP_HEIGHT);
        EXPECT_TRUE(grey.hasPalette());
        EXPECT_EQ(grey.paletteSize(), testing::BMP_GREYS);
        for (int y = 0; y < BMP_HEIGHT; ++y) {
            for (int x = 0; x < BMP_WIDTH; ++x) {
                const Bgra p = grey.pixelWithAlpha(x, y);
                // bandIndex takes its row from the top, so y = 0 asks for row BMP_HEIGHT - 1.
                ASSERT_EQ(grey.paletteIndexAt(x, y), testing::bandIndex(x, BMP_HEIGHT - 1 - y)) << x << "," << y;
                ASSERT_EQ(p, grey.palette()[grey.paletteIndexAt(x, y)]);
                ASSERT_TRUE(p.red == p.green && p.green == p.blue);
            }
        }
    }

    // 32-bit bit fields with the default masks: stored B G R X, bottom row first from the data
    // offset on; X is named by no mask and is not alpha.
    const Bytes bytes = testing::bitfields32Bmp();
    // Bytes 10 to 13 hold the little-endian offset of the pixel data: 66, 0, 0, 0 gives 66. The
    // last byte is widened before its shift, because a value of 128 or more moved up by 24 would
    // not fit an int.
    const std::size_t offset = bytes[10] | bytes[11] << 8 | bytes[12] << 16 | static_cast<std::size_t>(bytes[13]) << 24;
    Picture p = decodeBytes(bytes);
    ASSERT_EQ(p.width(), BMP_WIDTH);
    ASSERT_EQ(p.height(), BMP_HEIGHT);
    EXPECT_FALSE(p.hasAlphaChannel());
    // Rows of 4-byte pixels need no padding, so the size is exact. Asserting it also keeps the
    // reads below inside the file.
    ASSERT_EQ(bytes.size(), offset + std::size_t{BMP_WIDTH} * BMP_HEIGHT * 4);
    for (int y = 0; y < BMP_HEIGHT; ++y) {
        for (int x = 0; x < BMP_WIDTH; ++x) {
            // File and picture both start at the bottom row here, so y is used without the flip
            // the PNG and JPEG checks need.
            const std::uint8_t* s = bytes.data() + offset + (static_cast<std::size_t>(y) * BMP_WIDTH + x) * 4;
            ASSERT_EQ(p.pixelWithAlpha(x, y), (Bgra{s[0], s[1], s[2], 0})) << x << "," << y;
        }
    }
}

// libjpeg decodes each file first to give the reference. The comparison is exact, with no
// tolerance, so Picture has to arrive at the same rounding as libjpeg with its default settings.
TEST(CorpusJpeg, MatchesPlainLibjpegOutput) {
    const std::pair<const char*, Bytes> files[] = {{"baseline YCbCr", testing::baselineJpeg()},
                                                    {"progressive grey", testing::progressiveGreyJpeg()}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        // RGB is requested for the grey file too. libjpeg then repeats the grey value in three
        // channels, and one comparison loop serves both files. It has to be set after the header
        // is read, which picks a default, and before decompression starts.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        // The output size is filled in by jpeg_start_decompress, so it can't be read earlier.
        const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
        // jpeg_read_scanlines advances output_scanline, which makes it both the loop counter and
        // the index of the row to fill.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * w * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);

        Picture p = decodeBytes(bytes);
        ASSERT_EQ(p.width(), w);
        ASSERT_EQ(p.height(), h);
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* s = rgb.data() + (static_cast<std::size_t>(row) * w + x) * 3;
                // JPEG rows come top first, so row 0 is compared with y = h - 1.
                ASSERT_EQ(p.pixelWithAlpha(x, h - 1 - row), (Bgra{s[2], s[1], s[0], 0})) << x << "," << row;
            }
        }
    }
}

// Pixel at screen column x, screen row counted from the top.
Bgra at(const Picture& p, int x, int screenRow) { return p.pixelWithAlpha(x, p.height() - 1 - screenRow); }

// Checks both directions: a pixel with the transparent index has alpha 0, and no other pixel has.
// With transparentIndex -1 the left side is false throughout, so the frame must have no pixel of
// alpha 0. A failed ASSERT leaves this helper but not the test that called it.
void expectKeyedExactlyWhereTransparent(const Picture& p) {
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            ASSERT_EQ(p.transparentIndex() >= 0 && p.paletteIndexAt(x, y) == p.transparentIndex(), p.pixelWithAlpha(x, y).alpha == 0);
}

TEST(CorpusGif, AnimatedWithTransparencyAndBackgroundDisposal) {
    const Bytes bytes = testing::animatedTransparentGif();
    std::vector<Picture> frames;
    for (int i = 0; i < 4; ++i) {
        // A new Picture decodes each frame, so frame i has to be composed from the frames before
        // it within a single call.
        frames.push_back(decodeBytes(bytes, i));
        EXPECT_EQ(frames.back().frameCount(), 4);
        EXPECT_EQ(frames.back().frameDelay(), 100);
        EXPECT_EQ(frames.back().width(), 100);
        EXPECT_EQ(frames.back().height(), 100);
        expectKeyedExactlyWhereTransparent(frames.back());
    }
    EXPECT_EQ(frames[0].transparentIndex(), 1);
    EXPECT_EQ(at(frames[0], 5, 5).alpha, 0);  // a hole of frame 0
    // Frame 1 (rectangle 10..39) is drawn over frame 0, which is kept.
    EXPECT_EQ(at(frames[1], 5, 5), at(frames[0], 5, 5));
    EXPECT_EQ(at(frames[1], 50, 50), at(frames[0], 50, 50));
    EXPECT_EQ(at(frames[1], 20, 20), (Bgra{40, 210, 250, 255}));
    // Frame 1 has no transparent index, so its disposal paints its rectangle with the background
    // colour; frame 2's rectangle (30..69) does not cover (15, 15).
    const Bgra background = frames[0].palette()[0];
    // The first check ties the colour to the palette entry, the second to fixed numbers, so a
    // wrongly read palette can't satisfy both. Alpha is written as 255 because the painted area is
    // opaque whatever alpha the entry carries.
    EXPECT_EQ(at(frames[2], 15, 15), (Bgra{background.blue, background.green, background.red, 255}));
    EXPECT_EQ(at(frames[2], 15, 15), (Bgra{112, 160, 96, 255}));
    Picture past;
    // Frames are numbered from 0, so with four of them 4 is the first number past the end.
    past.selectFrame(4);
    EXPECT_EQ(past.decodeFromMemory(bytes), DecodeResult::NoSuchFrame);
}

// One new pixel appears per frame, so a frame that lost earlier pixels or drew later ones too soon
// shows up at a known position.
TEST(CorpusGif, KeepDisposalAccumulatesPixels) {
    const Bytes bytes = testing::keepDisposalGif();
    std::vector<Picture> f;
    for (int i = 0; i < 4; ++i) f.push_back(decodeBytes(bytes, i));
    for (const Picture& p : f) {
        EXPECT_EQ(p.frameCount(), 4);
        EXPECT_EQ(p.frameDelay(), 50);
    }
    // Frames 1, 2 and 3 each draw one orange pixel: (1, 0), (1, 1), (0, 1); the others stay navy.
    const Bgra navy{90, 30, 20, 255}, orange{30, 160, 250, 255};
    // Each pixel is compared with the frame that first showed it, and then with fixed colours, as
    // the frames could agree with each other and still be wrong.
    EXPECT_EQ(at(f[3], 0, 0), at(f[0], 0, 0));
    EXPECT_EQ(at(f[3], 1, 0), at(f[1], 1, 0));
    EXPECT_EQ(at(f[3], 1, 1), at(f[2], 1, 1));
    EXPECT_EQ(at(f[2], 1, 0), at(f[1], 1, 0));
    EXPECT_EQ(at(f[0], 1, 0), navy);
    // (0, 1) is drawn by frame 3, so it still has to be navy in frame 2.
    EXPECT_EQ(at(f[2], 0, 1), navy);
    for (auto [x, y] : {std::pair{1, 0}, {1, 1}, {0, 1}}) EXPECT_EQ(at(f[3], x, y), orange) << x << "," << y;
    EXPECT_EQ(at(f[3], 0, 0), navy);
}

// The helper proves that alpha and index agree; the four pixels then prove where the holes are,
// with two opaque and two transparent ones in the top left corner.
TEST(CorpusGif, TransparentStill) {
    Picture p = decodeBytes(testing::transparentStillGif());
    EXPECT_EQ(p.frameCount(), 1);
    EXPECT_EQ(p.transparentIndex(), 2);
    expectKeyedExactlyWhereTransparent(p);
    EXPECT_EQ(at(p, 0, 0), (Bgra{200, 230, 240, 255}));
    EXPECT_EQ(at(p, 1, 0).alpha, 0);
    EXPECT_EQ(at(p, 0, 1).alpha, 0);
    EXPECT_EQ(at(p, 1, 1), (Bgra{200, 90, 40, 255}));
}

// One Picture is reused for all frames of a file and compared with new ones, so anything left over
// from an earlier decode, such as pixels, indices or the transparent index, shows as a difference.
TEST(CorpusGif, FrameAfterFrameInOnePictureEqualsFreshDecodes) {
    // The made animations and the real ones from fixtures/.
    const std::pair<std::string, Bytes> files[] = {{"animated transparent", testing::animatedTransparentGif()},
                                                   {"keep disposal", testing::keepDisposalGif()},
                                                   {"dokuwiki_throbber.gif", readFixture("dokuwiki_throbber.gif")},
                                                   {"wp_icon_cry.gif", readFixture("wp_icon_cry.gif")}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        Picture running;
        // This first decode is needed to learn the frame count, which bounds the loop.
        ASSERT_EQ(running.decodeFromMemory(bytes), DecodeResult::Ok);
        const int frames = running.frameCount();
        // Guards against a loop that runs too few times to prove anything.
        EXPECT_GE(frames, 4);
        for (int i = 0; i < frames; ++i) {
            running.selectFrame(i);
            ASSERT_EQ(running.decodeFromMemory(bytes), DecodeResult::Ok);
            const Picture fresh = decodeBytes(bytes, i);
            expectKeyedExactlyWhereTransparent(running);
            EXPECT_EQ(running.transparentIndex(), fresh.transparentIndex());
            // The form of std::equal with four iterators compares lengths as well, and does not
            // read past the shorter range.
            EXPECT_TRUE(std::equal(running.pixels().begin(), running.pixels().end(), fresh.pixels().begin(), fresh.pixels().end()));
            EXPECT_TRUE(std::equal(running.paletteIndices().begin(), running.paletteIndices().end(),
                                   fresh.paletteIndices().begin(), fresh.paletteIndices().end()));
        }
    }
}

// The exact error is left open; what counts is that the result is not Ok and that the picture does
// not claim to be valid afterwards.
TEST(CorpusDamage, DamagedFilesAreNotValid) {
    const std::pair<const char*, Bytes> files[] = {{"PNG with its CR bytes turned into LF", testing::lineEndDamagedPng()},
                                                   {"RLE4 BMP with a row past the top", testing::rle4Bmp(true)}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        Picture p;
        EXPECT_NE(p.decodeFromMemory(bytes), DecodeResult::Ok);
        EXPECT_FALSE(p.isValid());
    }
}

// GIFs are left out on purpose: one whose data ends early may still decode, as
// gif_browser_cases_test.cpp expects.
TEST(CorpusDamage, EveryTruncatedStillIsNotValid) {
    const std::pair<const char*, Bytes> files[] = {
        {"RGB PNG", testing::rgbPng()},           {"palette PNG", testing::palettePng()},
        {"keyed palette PNG", testing::paletteKeyPng()}, {"grey palette BMP", testing::greyPalette4Bmp()},
        {"bit-field BMP", testing::bitfields32Bmp()},    {"baseline JPEG", testing::baselineJpeg()},
        {"progressive JPEG", testing::progressiveGreyJpeg()}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // Limits the work to roughly 300 prefixes for a large file: 6000 bytes give a step of 20.
        // Below 600 bytes each length is tried. The lower bound of 1 keeps the loop moving when
        // the division gives 0.
        const std::size_t step = std::max<std::size_t>(1, bytes.size() / 300);
        // Starts with the empty input and stops short of the full size, since the whole file is
        // valid.
        for (std::size_t n = 0; n < bytes.size(); n += step) {
            const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_NE(Picture().decodeFromMemory(part), DecodeResult::Ok) << "prefix of " << n << " bytes";
        }
    }
}

}  // namespace
}  // namespace zarp::imaging
