// Real sample files (fixtures/, see the README there), checked against independent readings:
// raw PNG rows through libpng without transforms, plain libjpeg output, the BMP bytes themselves.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixture_writers.h"
#include "imaging/picture.h"

namespace zarp::imaging {
namespace {

using testing::Bytes;

// Decodes sample files with Picture and compares the result with a second reading of the same
// bytes, made by libpng, by libjpeg or straight from the BMP data. Most tests go through
// decodeFile, which selects a frame, loads the file here and decodes it. The reference rows run
// from the top while Picture's y starts at the bottom, so those comparisons flip the row. Paths
// are relative, so the tests must run in the folder that contains fixtures. A missing or empty
// file is recorded as a failure, yet the test carries on with empty bytes.
Bytes readFixture(const std::string& name) {
    std::ifstream in("fixtures/" + name, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) ADD_FAILURE() << "missing fixture " << name;
    return bytes;
}

// The frame has to be selected before decoding, because the decode call is what acts on it. A
// failed decode is recorded without stopping the test, so the returned picture may then be
// invalid.
Picture decodeFile(const std::string& name, int frame = 0) {
    Picture p;
    p.selectFrame(frame);
    EXPECT_EQ(p.decodeFromMemory(readFixture(name)), DecodeResult::Ok) << name << " frame " << frame;
    return p;
}

// 8-bit PNG rows exactly as stored (RGB, RGBA or palette indices), top row first.
std::vector<Bytes> rawPngRows(const Bytes& file) {
    // Read position handed to libpng as its I/O pointer. The callback captures nothing and can
    // reach the bytes only through it.
    struct Reader {
        const Bytes* bytes;
        std::size_t pos;
    } reader{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<Bytes> rows;
    // libpng reports errors by jumping back here, which frees its structures and returns no rows.
    // The caller's check on the row count then stops the test.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "reference read failed";
        return {};
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        // Compares with the bytes left rather than adding n to pos, which cannot overflow.
        // png_error does not return, so the copy below stays within the file.
        if (n > r->bytes->size() - r->pos) png_error(p, "short fixture");
        std::memcpy(out, r->bytes->data() + r->pos, n);
        r->pos += n;
    });
    png_read_info(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // No transform is requested, so the row length is that of the stored samples: 32 pixels take
    // 96 bytes as RGB and 32 as 8-bit indices.
    rows.assign(h, Bytes(png_get_rowbytes(png, info)));
    // png_read_image takes one pointer per row, so rows must not be resized from here on.
    std::vector<png_bytep> pointers;
    for (Bytes& r : rows) pointers.push_back(r.data());
    png_read_image(png, pointers.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return rows;
}

TEST(CorpusPng, MatchesTheStoredSamples) {
    struct Case {
        const char* file;
        // Also the number of bytes per pixel in the raw rows, used below to step along a row.
        int channels;  // 1 = palette indices
        bool alpha;
        int transparentIndex;
    };
    const Case cases[] = {
        {"basn2c08.png", 3, false, -1},
        {"basn6a08.png", 4, true, -1},
        {"basn3p08.png", 1, false, -1},
        {"tbyn3p08.png", 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = readFixture(c.file);
        Picture p;
        ASSERT_EQ(p.decodeFromMemory(bytes), DecodeResult::Ok);
        ASSERT_EQ(p.width(), 32);
        ASSERT_EQ(p.height(), 32);
        EXPECT_EQ(p.hasAlphaChannel(), c.alpha);
        EXPECT_EQ(p.hasPalette(), c.channels == 1);
        EXPECT_EQ(p.transparentIndex(), c.transparentIndex);
        const std::vector<Bytes> rows = rawPngRows(bytes);
        ASSERT_EQ(rows.size(), 32u);
        for (int row = 0; row < 32; ++row) {
            for (int x = 0; x < 32; ++x) {
                // Raw row 0 is the top one, which is y 31 in Picture.
                const Bgra got = p.pixelWithAlpha(x, 31 - row);
                const std::uint8_t* s = rows[static_cast<std::size_t>(row)].data() + x * c.channels;
                if (c.channels == 1) {
                    ASSERT_EQ(p.paletteIndexAt(x, 31 - row), s[0]);
                    const Bgra entry = p.palette()[s[0]];
                    ASSERT_EQ(got, entry);
                    // Palette pixels are opaque except for the transparent index. With -1 no index
                    // matches, so all of them must read 255.
                    ASSERT_EQ(got.alpha, s[0] == c.transparentIndex ? 0 : 255);
                } else {
                    // PNG stores R G B and Bgra takes blue first, hence the reversed order.
                    // Without an alpha channel the expected alpha is 0.
                    ASSERT_EQ(got, (Bgra{s[2], s[1], s[0], c.alpha ? s[3] : std::uint8_t{0}})) << x << "," << row;
                }
            }
        }
    }
}

TEST(CorpusBmp, PaletteAndBitfieldSamples) {
    Picture grey = decodeFile("g_pal4gs.bmp");
    EXPECT_EQ(grey.width(), 127);
    EXPECT_EQ(grey.height(), 64);
    EXPECT_TRUE(grey.hasPalette());
    EXPECT_EQ(grey.paletteSize(), 12);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 127; ++x) {
            const Bgra p = grey.pixelWithAlpha(x, y);
            // The colour of a pixel must be exactly the palette entry its index names, alpha
            // included.
            ASSERT_EQ(p, grey.palette()[grey.paletteIndexAt(x, y)]);
            ASSERT_TRUE(p.red == p.green && p.green == p.blue);
        }
    }

    // 32-bit bit fields with the default masks: stored B G R X, bottom row first at offset 0x42.
    const Bytes bytes = readFixture("g_rgb32bfdef.bmp");
    Picture p = decodeFile("g_rgb32bfdef.bmp");
    ASSERT_EQ(p.width(), 127);
    ASSERT_EQ(p.height(), 64);
    EXPECT_FALSE(p.hasAlphaChannel());
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 127; ++x) {
            // A row takes 127 * 4 = 508 bytes, a multiple of 4, so there is no padding to skip.
            // The file stores the bottom row first, as Picture counts, so y needs no flip. The
            // fourth byte is ignored and alpha must be 0.
            const std::uint8_t* s = bytes.data() + 0x42 + (static_cast<std::size_t>(y) * 127 + x) * 4;
            ASSERT_EQ(p.pixelWithAlpha(x, y), (Bgra{s[0], s[1], s[2], 0})) << x << "," << y;
        }
    }
}

TEST(CorpusJpeg, MatchesPlainLibjpegOutput) {
    for (const char* name : {"baseline_32x32x8_ycbcr_interleaved.jpg", "progressive_32x32x8_grayscale.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = readFixture(name);
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        // The standard handler ends the process on a fatal error, so a broken reference file stops
        // the whole test program.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        // Must be set between reading the header and starting. It makes the greyscale file come
        // out as three equal channels, so both files share one comparison.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        // The output size is taken after the start call, which settles it.
        const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
        // libjpeg advances output_scanline itself, and the row pointer is worked out from it on
        // each pass.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * w * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);

        Picture p = decodeFile(name);
        ASSERT_EQ(p.width(), w);
        ASSERT_EQ(p.height(), h);
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* s = rgb.data() + (static_cast<std::size_t>(row) * w + x) * 3;
                // Exact equality, so Picture must decode with the same settings as plain libjpeg,
                // with no tolerance for rounding.
                ASSERT_EQ(p.pixelWithAlpha(x, h - 1 - row), (Bgra{s[2], s[1], s[0], 0})) << x << "," << row;
            }
        }
    }
}

// Pixel at screen column x, screen row counted from the top.
Bgra at(const Picture& p, int x, int screenRow) { return p.pixelWithAlpha(x, p.height() - 1 - screenRow); }

// Checks both directions: a pixel with the transparent index has alpha 0, and no other pixel has.
// Without a transparent index the left side is false throughout, so every alpha must be nonzero.
void expectKeyedExactlyWhereTransparent(const Picture& p) {
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            ASSERT_EQ(p.transparentIndex() >= 0 && p.paletteIndexAt(x, y) == p.transparentIndex(), p.pixelWithAlpha(x, y).alpha == 0);
}

TEST(CorpusGif, AnimatedWithTransparencyAndBackgroundDisposal) {
    const Bytes bytes = readFixture("animated_transparent_loop.gif");
    std::vector<Picture> frames;
    for (int i = 0; i < 4; ++i) {
        // Each frame is decoded into a new Picture, so frame i has to be composed from the frames
        // before it within a single call.
        frames.push_back(decodeFile("animated_transparent_loop.gif", i));
        EXPECT_EQ(frames.back().frameCount(), 4);
        EXPECT_EQ(frames.back().frameDelay(), 100);
        EXPECT_EQ(frames.back().width(), 100);
        EXPECT_EQ(frames.back().height(), 100);
        expectKeyedExactlyWhereTransparent(frames.back());
    }
    EXPECT_EQ(frames[0].transparentIndex(), 1);
    // Frame 1 (rectangle 10..39) is drawn over frame 0, which is kept.
    EXPECT_EQ(at(frames[1], 5, 5), at(frames[0], 5, 5));
    EXPECT_EQ(at(frames[1], 50, 50), at(frames[0], 50, 50));
    // Frame 1 has no transparent index, so its disposal paints its rectangle with the background
    // colour; frame 2's rectangle (30..69) does not cover (15, 15).
    const Bgra background = frames[0].palette()[0];
    // The alpha is spelled out as 255: the area cleared by the disposal must be opaque background,
    // not transparent.
    EXPECT_EQ(at(frames[2], 15, 15), (Bgra{background.blue, background.green, background.red, 255}));
    Picture past;
    // Frames count from 0, so 4 is the first one past the end. The decode call reports it, not the
    // selection.
    past.selectFrame(4);
    EXPECT_EQ(past.decodeFromMemory(bytes), DecodeResult::NoSuchFrame);
}

TEST(CorpusGif, KeepDisposalAccumulatesPixels) {
    std::vector<Picture> f;
    for (int i = 0; i < 4; ++i) f.push_back(decodeFile("pygif_dispose-keep.gif", i));
    for (const Picture& p : f) {
        EXPECT_EQ(p.frameCount(), 4);
        EXPECT_EQ(p.frameDelay(), 50);
    }
    // Frames 1, 2 and 3 each draw one pixel: (1, 0), (1, 1), (0, 1); the others stay.
    EXPECT_EQ(at(f[3], 0, 0), at(f[0], 0, 0));
    // The pixel drawn by frame 1 must survive the two frames that follow.
    EXPECT_EQ(at(f[3], 1, 0), at(f[1], 1, 0));
    EXPECT_EQ(at(f[3], 1, 1), at(f[2], 1, 1));
    EXPECT_EQ(at(f[2], 1, 0), at(f[1], 1, 0));
}

// A single-frame file, decoded with the default frame 0.
TEST(CorpusGif, TransparentStill) {
    Picture p = decodeFile("pygif_transparent.gif");
    EXPECT_EQ(p.frameCount(), 1);
    EXPECT_EQ(p.transparentIndex(), 2);
    expectKeyedExactlyWhereTransparent(p);
}

// Decoding again into the same Picture must leave no trace of the previous frame, so each result
// is compared with a decode into a new object.
TEST(CorpusGif, FrameAfterFrameInOnePictureEqualsFreshDecodes) {
    for (const char* name : {"animated_transparent_loop.gif", "pygif_dispose-keep.gif"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = readFixture(name);
        Picture running;
        for (int i = 0; i < 4; ++i) {
            running.selectFrame(i);
            ASSERT_EQ(running.decodeFromMemory(bytes), DecodeResult::Ok);
            const Picture fresh = decodeFile(name, i);
            EXPECT_EQ(running.transparentIndex(), fresh.transparentIndex());
            // The four-iterator form of equal also compares lengths, so leftover pixels at the end
            // would be noticed.
            EXPECT_TRUE(std::equal(running.pixels().begin(), running.pixels().end(), fresh.pixels().begin(), fresh.pixels().end()));
            EXPECT_TRUE(std::equal(running.paletteIndices().begin(), running.paletteIndices().end(),
                                   fresh.paletteIndices().begin(), fresh.paletteIndices().end()));
        }
    }
}

// Takes every entry in the folder, so a new sample is covered by placing it there. Any result but
// Ok is accepted, since the samples may fail for different reasons.
TEST(CorpusDamage, CorruptSamplesAreNotValid) {
    for (const auto& entry : std::filesystem::directory_iterator("fixtures/corrupt")) {
        SCOPED_TRACE(entry.path().string());
        const Bytes bytes = readFixture("corrupt/" + entry.path().filename().string());
        Picture p;
        EXPECT_NE(p.decodeFromMemory(bytes), DecodeResult::Ok);
        EXPECT_FALSE(p.isValid());
    }
}

TEST(CorpusDamage, EveryTruncatedStillIsNotValid) {
    for (const char* name : {"basn2c08.png", "basn3p08.png", "tbyn3p08.png", "g_pal4gs.bmp", "g_rgb32bfdef.bmp",
                             "baseline_32x32x8_ycbcr_interleaved.jpg", "progressive_32x32x8_grayscale.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = readFixture(name);
        // Limits the work to about 300 prefixes per file: 9000 bytes are cut every 30. Files under
        // 600 bytes are cut at every length, and the lower bound of 1 keeps the loop moving when
        // the division gives 0.
        const std::size_t step = std::max<std::size_t>(1, bytes.size() / 300);
        // Starts with empty input and stops short of the full length, which would decode
        // correctly.
        for (std::size_t n = 0; n < bytes.size(); n += step) {
            const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_NE(Picture().decodeFromMemory(part), DecodeResult::Ok) << "prefix of " << n << " bytes";
        }
    }
}

}  // namespace
}  // namespace zarp::imaging
