/*
 * Checks the text drawing callback by the pixels it leaves in the fixture's white 240 by 120
 * buffer. A test usually builds a style with red(), draws through draw() with the ascent of the
 * selected font, and then reads single pixels or the bounding box from inked(). Drawings within a
 * test pile up in the same buffer, so a comparison of two has to save the first result and fill
 * the buffer white in between. A font must be selected before drawing, because the ascent is asked
 * for anew at each draw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "text_host_fixture.h"

using namespace zarp::animhost;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Bounds of the inked pixels. The starting values lie beyond any pixel, so the first one found
// sets all four sides, and an untouched box is empty because -1 < 1 << 30. Both ends count: left
// 20 and right 29 make a width of 10. Width and height mean nothing for an empty box.
struct Box {
    std::int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right/bottom inclusive
    bool empty() const { return right < left; }
    std::int32_t width() const { return right - left + 1; }
    std::int32_t height() const { return bottom - top + 1; }
};

class TextDrawing : public TextHost {
protected:
    // Asks for the ascent alone by passing null for the other results, and gives 0 if the call
    // does not write it.
    std::uint16_t ascent() {
        std::int16_t a = 0;
        SI_GetFontMetrics(&player, nullptr, &a, nullptr, nullptr);
        return static_cast<std::uint16_t>(a);
    }

    std::uint16_t draw(const std::u16string& text, TextStyle style) {
        const PlayerText t = utf16(text);
        return SI_DrawText(&player, ascent(), &t, &style);
    }

    // The clip spans the whole buffer, with right and bottom exclusive. Fields not set here are
    // zero, so green, blue and rotation start at 0 and tests change what they need.
    static TextStyle red(std::int16_t x, std::int16_t y) {
        TextStyle style{};
        style.x = x;
        style.y = y;
        style.clipLeft = 0;
        style.clipTop = 0;
        style.clipRight = kWidth;
        style.clipBottom = kHeight;
        style.red = 255;
        return style;
    }

    // Any pixel that is not exactly white counts, faint glyph edges included, so the background
    // must be white for the result to mean anything.
    Box inked() const {
        Box box;
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                if (pixel(x, y) == kWhite) continue;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
        return box;
    }

    // Selects the device font at 28 pixels for the draws that follow. An ASSERT failing in here
    // leaves this helper, not the calling test.
    void useBigSans() {
        const std::u16string face = u"_sans";
        const PlayerText name = utf16(face);
        const FontRequest request{&name, 28, 0, 0};
        void* font = nullptr;
        ASSERT_EQ(SI_CreateFont(&player, &request, &font), 1);
        ASSERT_EQ(SI_SelectFont(&player, font), 1);
    }
};

TEST_F(TextDrawing, RedTextLandsInTheRedBitsInsideTheClipOnly) {
    TextStyle style = red(20, 50);
    style.clipLeft = 15;
    style.clipTop = 20;
    style.clipRight = 200;
    style.clipBottom = 70;
    ASSERT_NE(draw(u"Hello", style), 0);

    int inkedPixels = 0, solid = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t p = pixel(x, y);
            if (p == kWhite) continue;
            ASSERT_TRUE(x >= 15 && x < 200 && y >= 20 && y < 70) << x << "," << y;
            // Red blended over white: full red, equal green and blue, opaque.
            EXPECT_EQ(p >> 24, 0xFFu);
            EXPECT_EQ((p >> 16) & 0xFF, 0xFFu);
            EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
            ++inkedPixels;
            // Green falls from 255 as coverage grows, so a value under 64 means the glyph covers
            // roughly three quarters of the pixel or more.
            if (((p >> 8) & 0xFF) < 64) ++solid;
        }
    }
    EXPECT_GT(inkedPixels, 30);
    EXPECT_GT(solid, 10);
    // The ink sits on the baseline: above y = 50 plus a descent, right of x = 20.
    const Box box = inked();
    EXPECT_GE(box.left, 20);
    EXPECT_LE(box.bottom, 50 + 4);
    EXPECT_GE(box.top, 50 - ascent());
}

TEST_F(TextDrawing, ColourChannelsAreRedGreenBlueOfTheStyle) {
    useBigSans();
    TextStyle style = red(10, 60);
    style.red = 0x20;
    style.green = 0x80;
    style.blue = 0xC0;
    std::fill(pixels.begin(), pixels.end(), 0xFF000000u);  // opaque black
    ASSERT_NE(draw(u"IIII", style), 0);
    // Over black, partial coverage dims the three colours together, so the largest value without
    // alpha belongs to a fully covered pixel and shows the style's colour unblended: 0x20, 0x80,
    // 0xC0.
    const auto brightest = *std::max_element(pixels.begin(), pixels.end(), [](std::uint32_t a, std::uint32_t b) {
        return (a & 0xFFFFFF) < (b & 0xFFFFFF);
    });
    EXPECT_EQ(brightest, 0xFF2080C0u);
}

TEST_F(TextDrawing, ClippingToHalfTheWidthLeavesTheOtherHalfUntouched) {
    useBigSans();
    const std::u16string text = u"WWWWWWWW";
    ASSERT_NE(draw(text, red(10, 60)), 0);
    const std::vector<std::uint32_t> full = pixels;
    const Box fullBox = inked();
    // The unclipped text must reach well past the middle, or the clipped half would be blank
    // anyway and the comparison would prove nothing.
    ASSERT_GT(fullBox.right, kWidth / 2 + 10);

    std::fill(pixels.begin(), pixels.end(), kWhite);
    TextStyle half = red(10, 60);
    // The right edge is exclusive: column 119 is still drawn and column 120 must stay white.
    half.clipRight = kWidth / 2;
    ASSERT_NE(draw(text, half), 0);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
            if (x < kWidth / 2) {
                ASSERT_EQ(pixels[i], full[i]) << x << "," << y;
            } else {
                ASSERT_EQ(pixels[i], kWhite) << x << "," << y;
            }
        }
    }
}

TEST_F(TextDrawing, EmptyOrInvertedClipDrawsNothingButSucceeds) {
    TextStyle style = red(10, 40);
    // Left and right are now both 0, a clip of no width; the second case puts the bottom above the
    // top.
    style.clipRight = style.clipLeft;
    EXPECT_NE(draw(u"Hello", style), 0);
    style = red(10, 40);
    style.clipTop = 100;
    style.clipBottom = 10;
    EXPECT_NE(draw(u"Hello", style), 0);
    EXPECT_TRUE(inked().empty());
}

TEST_F(TextDrawing, RotationByNinetyDegreesRunsTheTextDownward) {
    useBigSans();
    TextStyle style = red(100, 40);
    // Rotation is in degrees with 16 fraction bits, so 90 degrees is 90 * 65536 = 5898240;
    // positive values turn clockwise on screen.
    style.rotation = 90 * 65536;
    ASSERT_NE(draw(u"Hello", style), 0);
    const Box box = inked();
    ASSERT_FALSE(box.empty());
    EXPECT_GT(box.height(), 2 * box.width());
    // Turned about the top-left of its cell, (100, 40 - ascent): the cell now lies left of x and
    // runs down from the reference point.
    const std::int32_t referenceTop = 40 - ascent();
    EXPECT_LE(box.right, 100 + 1);
    // After the turn the cell's height extends to the left of x: the ascent, plus 8 pixels of room
    // for the descent.
    EXPECT_GE(box.left, 100 - ascent() - 8);
    EXPECT_GE(box.top, referenceTop - 1);
    EXPECT_GT(box.bottom, referenceTop + 40);
}

TEST_F(TextDrawing, RotationByMinusNinetyRunsUpwardAndFullTurnsAreUpright) {
    useBigSans();
    // The start is near the bottom edge, 110 of 120, to leave room for text that runs upward.
    TextStyle style = red(100, 110);
    style.rotation = -90 * 65536;
    ASSERT_NE(draw(u"Hello", style), 0);
    const Box up = inked();
    EXPECT_GT(up.height(), 2 * up.width());
    EXPECT_LT(up.top, 110 - 40);

    std::fill(pixels.begin(), pixels.end(), kWhite);
    ASSERT_NE(draw(u"Hello", red(20, 60)), 0);
    const std::vector<std::uint32_t> upright = pixels;
    std::fill(pixels.begin(), pixels.end(), kWhite);
    TextStyle turned = red(20, 60);
    // A full turn must give the upright pixels exactly, not a resampled copy that differs at the
    // edges.
    turned.rotation = 360 * 65536;
    ASSERT_NE(draw(u"Hello", turned), 0);
    EXPECT_EQ(pixels, upright);
}

TEST_F(TextDrawing, TextHangingOffEveryEdgeStaysInsideTheBuffer) {
    useBigSans();
    struct Case {
        std::int16_t x, y;
        std::int32_t rotation;
    };
    const Case cases[] = {
        {-15, 20, 0}, {kWidth - 10, 60, 0}, {50, 5, 0}, {50, kHeight + 5, 0},
        {-5, -5, 45 * 65536}, {kWidth - 5, kHeight - 5, 135 * 65536}, {10, kHeight - 2, -90 * 65536},
        {-32768, 40, 0}, {32767, 32767, 30 * 65536},
    };
    for (const auto& c : cases) {
        TextStyle style = red(c.x, c.y);
        style.rotation = c.rotation;
        // The clip is opened to the limits of 16 bits, so it no longer holds the text back and the
        // buffer's own bounds have to.
        style.clipLeft = -32768;
        style.clipTop = -32768;
        style.clipRight = 32767;
        style.clipBottom = 32767;
        EXPECT_NE(draw(u"Wide text near the edge", style), 0) << c.x << "," << c.y;
    }
    // The first case shows part of its text at the left edge.
    std::fill(pixels.begin(), pixels.end(), kWhite);
    TextStyle style = red(-15, 40);
    ASSERT_NE(draw(u"Wide text", style), 0);
    // Ink in column 0 shows that a text starting left of the buffer is cut at the edge rather than
    // dropped.
    EXPECT_EQ(inked().left, 0);
}

TEST_F(TextDrawing, WithoutAFrameBufferNothingIsDrawn) {
    host.text.detachFrameBuffer();
    EXPECT_EQ(draw(u"Hello", red(10, 40)), 0);
    // The host's own pixels serve when nothing is attached.
    host.pixels = pixels.data();
    host.width = kWidth;
    host.height = kHeight;
    // The stride is in bytes: 240 pixels of 4 bytes make 960.
    host.rowStride = kWidth * 4;
    EXPECT_NE(draw(u"Hello", red(10, 40)), 0);
    EXPECT_FALSE(inked().empty());
}

TEST_F(TextDrawing, OnlyTheGivenCountIsDrawnAndNullCharactersAreRefused) {
    const std::u16string text = u"Hello";
    const PlayerText none = utf16(text, 0);
    const TextStyle style = red(10, 40);
    // A count of 0 with valid characters succeeds and draws nothing, unlike null characters with a
    // count of 4, which are refused with 0.
    EXPECT_NE(SI_DrawText(&player, ascent(), &none, &style), 0);
    EXPECT_TRUE(inked().empty());
    const PlayerText missing{nullptr, TEXT_ENCODING_UTF16, 4};
    EXPECT_EQ(SI_DrawText(&player, ascent(), &missing, &style), 0);
    EXPECT_EQ(SI_DrawText(&player, ascent(), nullptr, &style), 0);
    EXPECT_EQ(SI_DrawText(&player, ascent(), &none, nullptr), 0);

    const PlayerText one = utf16(text, 1);
    ASSERT_NE(SI_DrawText(&player, ascent(), &one, &style), 0);
    const Box h = inked();
    std::fill(pixels.begin(), pixels.end(), kWhite);
    ASSERT_NE(draw(u"H", style), 0);
    const Box alone = inked();
    EXPECT_EQ(h.left, alone.left);
    EXPECT_EQ(h.right, alone.right);
}

TEST_F(TextDrawing, JapaneseTextInADeviceFontIsDrawnFromTheFallbackFace) {
    useBigSans();
    ASSERT_NE(draw(u"日本", red(10, 50)), 0);
    const Box box = inked();
    ASSERT_FALSE(box.empty());
    // Two full-width glyphs of 28 px, not two narrow missing-glyph boxes.
    EXPECT_GT(box.width(), 44);
}

TEST_F(TextDrawing, CallsWithoutEffectTraceOnly) {
    SI_BeginTextDraw(&player, nullptr);
    SI_EndTextDraw(&player, nullptr);
    EXPECT_EQ(SI_GetBitmapInfo(&player, nullptr), 0);
    EXPECT_EQ(SI_GetCharacterInfo(&player, nullptr), 0);
    EXPECT_TRUE(inked().empty());
}

}  // namespace
