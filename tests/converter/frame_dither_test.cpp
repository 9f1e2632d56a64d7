// The error-diffusion dither on the work buffer and on pictures.
#include <gtest/gtest.h>

#include <vector>

#include "converter/frame_dither.h"
#include "picture_fixtures.h"

namespace zarp {
namespace {

using test::filledPicture;
using test::grey;

// Colours of a picture as rows of blue values (all channels are equal in these fixtures), bottom row first.
std::vector<std::vector<int>> blueRows(const imaging::Picture& picture) {
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < picture.height(); ++y) {
        rows.emplace_back();
        for (int x = 0; x < picture.width(); ++x) {
            const auto p = picture.pixelWithAlpha(x, y);
            EXPECT_EQ(p.blue, p.red);
            EXPECT_EQ(p.blue, p.green);
            rows.back().push_back(p.blue);
        }
    }
    return rows;
}

TEST(FrameDither, TwoByTwoOfHundred) {
    auto picture = filledPicture(2, 2, grey(100), false);
    ditherFrame(picture);
    EXPECT_EQ(blueRows(picture), (std::vector<std::vector<int>>{{99, 101}, {100, 100}}));
}

TEST(FrameDither, ThreeByThreeOfSevenWrapsTheFirstShareToTheRowEnd) {
    auto picture = filledPicture(3, 3, grey(7), false);
    ditherFrame(picture);
    EXPECT_EQ(blueRows(picture), (std::vector<std::vector<int>>{{0, 8, 8}, {8, 0, 10}, {7, 7, 7}}));
}

TEST(FrameDither, ThinPicturesStayAsTheyWere) {
    for (auto [w, h] : {std::pair{1, 5}, std::pair{5, 1}, std::pair{1, 1}}) {
        imaging::Picture picture;
        ASSERT_TRUE(picture.create(w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) picture.setPixel(x, y, grey(static_cast<std::uint8_t>(37 + 11 * (x + y))), false);
        std::vector<imaging::Bgra> before(picture.pixels().begin(), picture.pixels().end());
        ditherFrame(picture);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), picture.pixels().begin())) << w << "x" << h;
    }
}

TEST(FrameDither, ClampsOverflowAndKeepsAlpha) {
    // 255 with incoming shares grows past 255 in the buffer; the picture receives 255.
    auto picture = filledPicture(3, 2, {255, 255, 255, 77}, true);
    ditherFrame(picture);
    for (int x = 0; x < 3; ++x) {
        const auto p = picture.pixelWithAlpha(x, 0);
        EXPECT_EQ(p.blue, 255) << x;
        EXPECT_EQ(p.alpha, 77) << x;
    }
}

TEST(FrameDither, ChannelsAreIndependent) {
    // The buffer keeps blue, red and green apart: a picture with distinct channels dithers each
    // as a grey picture of that value would.
    auto mixed = filledPicture(3, 3, {7, 100, 255, 255}, false);
    ditherFrame(mixed);
    auto blue = filledPicture(3, 3, grey(7), false);
    auto green = filledPicture(3, 3, grey(100), false);
    auto red = filledPicture(3, 3, grey(255), false);
    for (auto* p : {&blue, &green, &red}) ditherFrame(*p);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const auto m = mixed.pixelWithAlpha(x, y);
            EXPECT_EQ(m.blue, blue.pixelWithAlpha(x, y).blue);
            EXPECT_EQ(m.green, green.pixelWithAlpha(x, y).green);
            EXPECT_EQ(m.red, red.pixelWithAlpha(x, y).red);
        }
}

TEST(FrameDither, WorkBufferLetsValuesExceedByte) {
    // Row 0 of a 3 × 2 buffer of 255: (1, 0) receives 7·7/16 = 3 and becomes 258 before its own
    // step, which turns it into (258 & ~7) | (258 >> 5) = 256 | 8 = 264.
    std::vector<DitherPixel> work(6, DitherPixel{255, 255, 255});
    ditherWorkBuffer(work, 3, 2);
    EXPECT_EQ(work[0].blue, 255);  // (255 & ~7) | 7
    EXPECT_EQ(work[1].blue, 264);
    // The last column gets 7·e/16 from (1, 0) with e = 258 & 7 = 2, plus the wrapped 3·7/16 = 1.
    EXPECT_EQ(work[2].blue, 255 + 0 + 1);
    EXPECT_EQ(work[2].red, work[2].blue);
}

}  // namespace
}  // namespace zarp
