// Layers composited onto the frame buffer and onto other layers: every blend mode on one pair of
// colours, partial alpha, the alpha and erase modes that cut into a layer, clipping by a mask and by
// the backdrop's edges, and drawing into a premultiplied surface.
#include "player/raster/effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "surface.h"

namespace player::raster {
namespace {

void expectPixel(std::uint32_t got, std::uint32_t want, int tolerance, const std::string& what) {
    for (int shift = 0; shift < 32; shift += 8) {
        EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), tolerance)
            << what << ": got " << std::hex << got << " want " << want;
    }
}

// One straight backdrop pixel under one layer pixel.
std::uint32_t blendOne(BlendMode mode, std::uint32_t backdrop, std::uint32_t layerPixel) {
    std::uint32_t dst = backdrop;
    std::uint32_t src = layerPixel;
    compositeLayer(LayerView{&src, 0, 0, 1, 1}, Backdrop{&dst, 0, 0, 1, 1, 1, false}, mode);
    return dst;
}

TEST(BlendModes, EachModeOnAnOpaqueBackdrop) {
    // S = #c86428 over B = #50a0dc, both opaque.
    const std::uint32_t B = 0xFF50A0DCu, S = 0xFFC86428u;
    struct Case {
        const char* name;
        BlendMode mode;
        std::uint32_t want;
    };
    const Case cases[] = {
        {"normal", BlendMode::Normal, 0xFFC86428u},
        {"layer", BlendMode::Layer, 0xFFC86428u},
        {"multiply", BlendMode::Multiply, 0xFF3F3F23u},
        {"screen", BlendMode::Screen, 0xFFD9C5E1u},
        {"lighten", BlendMode::Lighten, 0xFFC8A0DCu},
        {"darken", BlendMode::Darken, 0xFF506428u},
        {"difference", BlendMode::Difference, 0xFF783CB4u},
        {"add", BlendMode::Add, 0xFFFFFFFFu},
        {"subtract", BlendMode::Subtract, 0xFF003CB4u},
        {"invert", BlendMode::Invert, 0xFFAF5F23u},
        {"overlay", BlendMode::Overlay, 0xFF7D8BC4u},
        {"hard light", BlendMode::HardLight, 0xFFB47D45u},
    };
    for (const Case& c : cases) expectPixel(blendOne(c.mode, B, S), c.want, 1, c.name);
}

TEST(BlendModes, PartialLayerAlphaMixesTheBackdropWithTheBlend) {
    // Half-alpha white (premultiplied #808080) under difference over #50a0dc: lerp(B, |1 - B|, 0.502).
    expectPixel(blendOne(BlendMode::Difference, 0xFF50A0DCu, 0x80808080u), 0xFF807F7Fu, 1, "difference at half");
    // A transparent layer pixel changes nothing in any mode.
    for (int code = 0; code <= 14; ++code) {
        expectPixel(blendOne(blendModeOf(std::uint8_t(code)), 0xFF50A0DCu, 0), 0xFF50A0DCu, 0, "mode " + std::to_string(code));
    }
    // Codes 1 and above 14 are normal.
    EXPECT_EQ(blendModeOf(1), BlendMode::Normal);
    EXPECT_EQ(blendModeOf(15), BlendMode::Normal);
    EXPECT_EQ(blendModeOf(255), BlendMode::Normal);
}

TEST(BlendModes, AlphaAndEraseCutIntoALayerAndLeaveTheFrameBufferAlone) {
    // A premultiplied 4 x 1 backdrop of opaque red; the layer covers pixels 1 and 2 at alpha 255 and 128.
    std::vector<std::uint32_t> layerPixels = {0xFF000000u, 0x80000000u};
    const LayerView layer{layerPixels.data(), 1, 0, 2, 1};
    std::vector<std::uint32_t> red(4, 0xFFFF0000u);

    std::vector<std::uint32_t> a = red;
    compositeLayer(layer, Backdrop{a.data(), 0, 0, 4, 1, 4, true}, BlendMode::Alpha);
    expectPixel(a[0], 0, 0, "alpha: beyond the layer, nothing is kept");
    expectPixel(a[1], 0xFFFF0000u, 0, "alpha: full");
    expectPixel(a[2], 0x80800000u, 1, "alpha: half");

    std::vector<std::uint32_t> e = red;
    compositeLayer(layer, Backdrop{e.data(), 0, 0, 4, 1, 4, true}, BlendMode::Erase);
    expectPixel(e[0], 0xFFFF0000u, 0, "erase: beyond the layer, kept");
    expectPixel(e[1], 0, 0, "erase: full");
    expectPixel(e[2], 0x7F7F0000u, 1, "erase: half");

    for (BlendMode mode : {BlendMode::Alpha, BlendMode::Erase}) {
        std::vector<std::uint32_t> frame(4, 0xFFFF0000u);
        compositeLayer(layer, Backdrop{frame.data(), 0, 0, 4, 1, 4, false}, mode);
        EXPECT_EQ(frame, std::vector<std::uint32_t>(4, 0xFFFF0000u));
    }

    // With a clip, alpha keeps the backdrop wherever the clip does not cover.
    Mask clip(4, 1);
    clip.coverage()[1] = 255;
    std::vector<std::uint32_t> clipped = red;
    compositeLayer(layer, Backdrop{clipped.data(), 0, 0, 4, 1, 4, true}, BlendMode::Alpha, &clip);
    expectPixel(clipped[0], 0xFFFF0000u, 0, "alpha clipped: outside the clip");
    expectPixel(clipped[2], 0xFFFF0000u, 0, "alpha clipped: layer outside the clip");
}

TEST(Compositing, OnlyTheOverlapIsTouchedAndTheMaskScalesTheLayer) {
    // A 6 x 4 white backdrop inside rows of 10 words: two guard words on each side.
    constexpr std::uint32_t GUARD = 0xDEADBEEFu;
    std::vector<std::uint32_t> words(40, GUARD);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) words[std::size_t(y) * 10 + 2 + std::size_t(x)] = 0xFFFFFFFFu;
    const Backdrop backdrop{words.data() + 2, 0, 0, 6, 4, 10, false};
    auto at = [&](int x, int y) { return words[std::size_t(y) * 10 + 2 + std::size_t(x)]; };
    // A 4 x 4 layer of opaque blue, half off the backdrop's left edge and top.
    std::vector<std::uint32_t> layerPixels(16, 0xFF0000FFu);
    const LayerView layer{layerPixels.data(), -2, -1, 4, 4};
    Mask clip(6, 4);
    for (int y = 0; y < 4; ++y) {
        clip.coverage()[std::size_t(y) * 6 + 0] = 255;
        clip.coverage()[std::size_t(y) * 6 + 1] = 128;
    }
    compositeLayer(layer, backdrop, BlendMode::Normal, &clip);
    expectPixel(at(0, 0), 0xFF0000FFu, 0, "covered, full clip");
    expectPixel(at(1, 0), 0xFF7F7FFFu, 1, "covered, half clip");
    expectPixel(at(2, 0), 0xFFFFFFFFu, 0, "beyond the layer");
    expectPixel(at(0, 3), 0xFFFFFFFFu, 0, "below the layer");
    for (int y = 0; y < 4; ++y)
        for (int x : {0, 1, 8, 9}) EXPECT_EQ(words[std::size_t(y) * 10 + std::size_t(x)], GUARD) << x << "," << y;
}

TEST(PremultipliedCanvas, BlendsSourceOverInPremultipliedColour) {
    std::vector<std::uint32_t> pixels(4, 0);
    Canvas canvas(pixels.data(), 2, 2, 8, PixelLayout::Premultiplied);
    canvas.fillPath(testing::rect(0, 0, 2, 2), FillRule::NonZero, testing::solid(0x80FF0000u));
    expectPixel(pixels[0], 0x80800000u, 1, "half red over nothing");
    canvas.fillPath(testing::rect(0, 0, 1, 1), FillRule::NonZero, testing::solid(0x800000FFu));
    expectPixel(pixels[0], 0xC0400080u, 1, "half blue over it");
    expectPixel(pixels[3], 0x80800000u, 1, "untouched");
}

}  // namespace
}  // namespace player::raster
