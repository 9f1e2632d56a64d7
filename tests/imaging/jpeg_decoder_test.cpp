// JPEG decoding: baseline, progressive, greyscale, CMYK and YCCK (Adobe's inverted form and the
// plain form) into true colour; truncated data refused.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <string>

#include "fixture_writers.h"
#include "imaging/picture.h"

namespace zarp::imaging {
namespace {

using testing::Bytes;
using testing::JpegSpec;

constexpr int SIDE = 32;  // four 16x16 quadrants, one colour each
struct Colour {
    int r, g, b;
};
constexpr Colour QUADRANTS[4] = {{200, 30, 40}, {20, 180, 60}, {30, 40, 210}, {240, 240, 20}};  // TL TR BL BR

// Bit 0 of the result is the right half and bit 1 the lower half, so x 8, row 24 gives 2, bottom
// left. The decoding test takes the same bits apart to find each quadrant's centre.
int quadrantOf(int x, int row) { return (row >= SIDE / 2 ? 2 : 0) + (x >= SIDE / 2 ? 1 : 0); }

// Fills the picture row by row from the top, with samples laid out for inColour; jpegColour is the
// model the file is to store. The component count picks the layout and must agree with inColour (1
// grey, 3 RGB, 4 CMYK): nothing here checks it, and any other count takes the CMYK branch.
JpegSpec colourSpec(int inColour, int jpegColour, int components) {
    JpegSpec spec;
    spec.width = SIDE;
    spec.height = SIDE;
    spec.components = components;
    spec.inColour = inColour;
    spec.jpegColour = jpegColour;
    for (int row = 0; row < SIDE; ++row) {
        for (int x = 0; x < SIDE; ++x) {
            const Colour& c = QUADRANTS[quadrantOf(x, row)];
            if (components == 1) {
                spec.samples.push_back(static_cast<std::uint8_t>((c.r + c.g + c.b) / 3));
            } else if (components == 3) {
                spec.samples.insert(spec.samples.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                                         static_cast<std::uint8_t>(c.b)});
            } else {
                // CMYK with K = 255 - max(r, g, b); stored inverted (Adobe) by the caller when asked.
                const int k = 255 - std::max({c.r, c.g, c.b});
                // Equal to the largest channel, so a black quadrant would divide by zero;
                // QUADRANTS has none. (200, 30, 40) gives k 55 and denom 200, then cyan 0, magenta
                // 170 * 255 / 200 = 216 and yellow 204.
                const int denom = 255 - k;
                const int cy = (255 - c.r - k) * 255 / denom, ma = (255 - c.g - k) * 255 / denom,
                          ye = (255 - c.b - k) * 255 / denom;
                spec.samples.insert(spec.samples.end(), {static_cast<std::uint8_t>(cy), static_cast<std::uint8_t>(ma),
                                                         static_cast<std::uint8_t>(ye), static_cast<std::uint8_t>(k)});
            }
        }
    }
    return spec;
}

// Turns ink amounts into the form where 255 means no ink. It works in place, so a second call
// would undo the first.
void invert(JpegSpec& spec) {
    for (auto& s : spec.samples) s = static_cast<std::uint8_t>(255 - s);
}

struct JpegCase {
    const char* name;
    JpegSpec spec;
    bool grey;
};

std::vector<JpegCase> jpegCases() {
    std::vector<JpegCase> cases;
    cases.push_back({"baseline", colourSpec(JCS_RGB, JCS_YCbCr, 3), false});
    JpegSpec progressive = colourSpec(JCS_RGB, JCS_YCbCr, 3);
    progressive.progressive = true;
    cases.push_back({"progressive", progressive, false});
    cases.push_back({"greyscale", colourSpec(JCS_GRAYSCALE, JCS_GRAYSCALE, 1), true});
    JpegSpec greyProgressive = colourSpec(JCS_GRAYSCALE, JCS_GRAYSCALE, 1);
    greyProgressive.progressive = true;
    cases.push_back({"greyscaleProgressive", greyProgressive, true});
    // Inversion and marker go together in both Adobe cases, while plainCmyk below has neither; the
    // same colours must come out of both conventions.
    JpegSpec adobeCmyk = colourSpec(JCS_CMYK, JCS_CMYK, 4);
    invert(adobeCmyk);
    adobeCmyk.adobeMarker = true;
    cases.push_back({"adobeCmyk", adobeCmyk, false});
    JpegSpec ycck = colourSpec(JCS_CMYK, JCS_YCCK, 4);
    invert(ycck);
    ycck.adobeMarker = true;
    cases.push_back({"adobeYcck", ycck, false});
    cases.push_back({"plainCmyk", colourSpec(JCS_CMYK, JCS_CMYK, 4), false});
    return cases;
}

TEST(JpegDecoder, DecodesEveryColourModelIntoTrueColour) {
    for (JpegCase& c : jpegCases()) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = testing::writeJpeg(c.spec);
        Picture p;
        ASSERT_EQ(p.decodeFromMemory(bytes), DecodeResult::Ok);
        EXPECT_EQ(p.sourceFormat(), FormatCode::Jpeg);
        ASSERT_EQ(p.width(), SIDE);
        ASSERT_EQ(p.height(), SIDE);
        // This holds for the CMYK files too, whose fourth component is black ink and not alpha.
        EXPECT_FALSE(p.hasAlphaChannel());
        EXPECT_FALSE(p.hasPalette());
        EXPECT_EQ(p.frameCount(), 1);
        // Quadrant centres, far from the edges where compression blurs the colours.
        for (int q = 0; q < 4; ++q) {
            const int x = (q & 1) ? 24 : 8;
            const int row = (q & 2) ? 24 : 8;
            const Colour& want = QUADRANTS[q];
            // Picture counts y from the bottom while the samples start at the top, so row 8 is
            // read at y 23.
            const Bgra got = p.pixelWithAlpha(x, SIDE - 1 - row);
            const int grey = (want.r + want.g + want.b) / 3;
            EXPECT_NEAR(got.red, c.grey ? grey : want.r, 8) << "quadrant " << q;
            EXPECT_NEAR(got.green, c.grey ? grey : want.g, 8) << "quadrant " << q;
            EXPECT_NEAR(got.blue, c.grey ? grey : want.b, 8) << "quadrant " << q;
            EXPECT_EQ(got.alpha, 0);  // true colour without alpha channel
            EXPECT_EQ(p.alphaAt(x, SIDE - 1 - row), 0);
        }
    }
}

// The test above reads four pixels per picture. This one reads every pixel, at odd widths as well
// as 64, so a fourth byte left unset at the end of a row would show.
TEST(JpegDecoder, FourthByteIsZeroForEveryPixelOfAnyWidth) {
    for (int width : {1, 5, 13, 64}) {
        JpegSpec spec;
        spec.width = width;
        spec.height = 3;
        spec.inColour = JCS_RGB;
        spec.jpegColour = JCS_YCbCr;
        spec.samples.assign(static_cast<std::size_t>(width) * 3 * 3, 200);
        Picture p;
        ASSERT_EQ(p.decodeFromMemory(testing::writeJpeg(spec)), DecodeResult::Ok);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(p.pixelWithAlpha(x, y).alpha, 0) << width << ": " << x << "," << y;
                ASSERT_NEAR(p.pixelWithAlpha(x, y).green, 200, 3);
            }
        }
    }
}

TEST(JpegDecoder, RefusesTruncatedAndDamagedData) {
    const Bytes whole = testing::writeJpeg(colourSpec(JCS_RGB, JCS_YCbCr, 3));
    // Taking off the last 2 bytes removes just the end marker, so a file that still has all its
    // image data must be refused as well. The cuts can fail at different stages, so no particular
    // error is required.
    for (std::size_t cut : {std::size_t{3}, std::size_t{20}, whole.size() / 2, whole.size() - 2}) {
        SCOPED_TRACE(cut);
        Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        Picture p;
        EXPECT_NE(p.decodeFromMemory(part), DecodeResult::Ok);
        EXPECT_FALSE(p.isValid());
    }
    Bytes damaged = whole;
    // Replace the frame header's marker (SOF0) so no frame is ever defined.
    for (std::size_t i = 2; i + 1 < damaged.size(); ++i) {
        // Baseline files carry 0xFFC0; a progressive one has 0xFFC2 and would come through this
        // loop unchanged.
        if (damaged[i] == 0xFF && damaged[i + 1] == 0xC0) {
            damaged[i + 1] = 0xCF;  // an unsupported coding process
            break;
        }
    }
    Picture p;
    EXPECT_EQ(p.decodeFromMemory(damaged), DecodeResult::Malformed);
}

TEST(JpegDecoder, RefusesPicturesOverThePixelBudget) {
    const Bytes bytes = testing::writeJpeg(colourSpec(JCS_RGB, JCS_YCbCr, 3));
    Picture p;
    // The picture has 32 * 32 = 1024 pixels, so a limit of 1023 is one short. It has to be set
    // before decoding to take part in the check.
    p.setMaxPixels(SIDE * SIDE - 1);
    EXPECT_EQ(p.decodeFromMemory(bytes), DecodeResult::TooLarge);
}

}  // namespace
}  // namespace zarp::imaging
