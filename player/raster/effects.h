// Effects on offscreen layers: the filters of placed objects (blur, shadows and glows, bevels,
// colour matrix, convolution), the colour transform of a finished layer and its compositing onto
// what lies below with a blend mode.
//
// A layer is a premultiplied ARGB picture placed at an integer device position. Sizes in the
// filter descriptions are stage pixels; the caller gives the stage's device scale (sx, sy), so a
// filter keeps its size on screen whatever the object's own matrix. Nothing here trusts its
// parameters: NaN, negative or huge blurs and distances are clamped, and no function reads or writes
// outside the buffers it is given. The functions keep no state and may run on separate buffers from
// several threads; FilterScratch is one caller's.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "player/raster/raster.h"

namespace player::raster {

// A premultiplied picture at (x, y) of the device, rows top-down, `width` pixels per row.
struct LayerView {
    std::uint32_t* pixels = nullptr;
    int x = 0, y = 0;
    int width = 0, height = 0;
};

// Blur of all four premultiplied channels: `passes` box passes of blurX by blurY stage pixels.
struct BlurFilter {
    float blurX = 0, blurY = 0;
    int passes = 1;
    bool operator==(const BlurFilter&) const = default;
};

// Drop shadow, glow (distance 0) and gradient glow (a colour table indexed by the mask).
struct ShadowFilter {
    std::uint32_t color = 0xFF000000u;  // non-premultiplied ARGB; unused with a gradient
    std::vector<GradientStop> gradient; // non-empty: a gradient glow
    float blurX = 4, blurY = 4;
    float angle = 0;     // radians, clockwise on screen
    float distance = 0;  // stage pixels
    float strength = 1;
    bool inner = false, knockout = false, compositeSource = true;
    int passes = 1;
    bool operator==(const ShadowFilter&) const = default;
};

// Bevel and gradient bevel: shadow on the side the angle points to, highlight opposite; each band
// is as wide as the distance.
struct BevelFilter {
    std::uint32_t shadow = 0xFF000000u, highlight = 0xFFFFFFFFu;  // non-premultiplied ARGB
    std::vector<GradientStop> gradient;  // non-empty: a gradient bevel (0 highlight .. 255 shadow)
    float blurX = 4, blurY = 4;
    float angle = 0, distance = 0, strength = 1;
    bool inner = true, knockout = false, onTop = false;
    int passes = 1;
    bool operator==(const BevelFilter&) const = default;
};

// Rows of r', g', b', a' from r, g, b, a, 1 on unpremultiplied 0..255 channels.
struct ColorMatrixFilter {
    std::array<float, 20> m{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    bool operator==(const ColorMatrixFilter&) const = default;
};

struct ConvolutionFilter {
    int matrixX = 0, matrixY = 0;
    std::vector<float> matrix;  // matrixX * matrixY weights, row by row
    float divisor = 1, bias = 0;
    std::uint32_t defaultColor = 0;  // non-premultiplied ARGB, used outside the picture unless clamp
    bool clamp = true, preserveAlpha = false;
    bool operator==(const ConvolutionFilter&) const = default;
};

using Filter = std::variant<BlurFilter, ShadowFilter, BevelFilter, ColorMatrixFilter, ConvolutionFilter>;

// Upper bounds on a filter's work whatever the movie says.
inline constexpr float MAX_FILTER_BLUR = 255.0f;  // stage pixels
inline constexpr int MAX_FILTER_PASSES = 15;
inline constexpr float MAX_FILTER_DISTANCE = 4096.0f;
inline constexpr int MAX_CONVOLUTION_SIDE = 15;

// Device pixels a filter adds on each side of the picture it receives.
struct FilterMargin {
    int x = 0, y = 0;
};
FilterMargin filterMargin(const Filter& filter, float sx, float sy);

// Buffers a filter reuses between calls; grows to the largest layer filtered.
struct FilterScratch {
    std::vector<float> planeA, planeB, planeC;
    std::vector<double> line;
    std::vector<float> column;
    std::vector<std::uint32_t> pixels;
};
// Bytes of scratch a filter needs for a layer of that size (for the caller's memory budget).
std::size_t filterScratchBytes(const Filter& filter, int width, int height);

// Replaces the layer's pixels by the filter's output. The layer must already include the filter's
// margins; what would fall outside it is lost.
void applyFilter(const Filter& filter, LayerView layer, float sx, float sy, FilterScratch& scratch);

// The box blur of one plane in place: `passes` times along x with width wx, then y with wy (device
// pixels). Values outside the plane count as 0. Exposed for the shadow and bevel filters and tests.
void boxBlurPlane(std::span<float> plane, int width, int height, float wx, float wy, int passes,
                  FilterScratch& scratch);

// Unpremultiplies every pixel, applies the transform and premultiplies again.
void applyColorTransform(LayerView layer, const ColorTransform& transform);

enum class BlendMode : std::uint8_t {
    Normal = 0, Layer = 2, Multiply = 3, Screen = 4, Lighten = 5, Darken = 6, Difference = 7, Add = 8,
    Subtract = 9, Invert = 10, Alpha = 11, Erase = 12, Overlay = 13, HardLight = 14,
};
// The mode of a BlendMode byte: 1 and codes above 14 are normal.
BlendMode blendModeOf(std::uint8_t code);

// A surface the layer is composited onto: the frame buffer (straight ARGB) or another layer
// (premultiplied).
struct Backdrop {
    std::uint32_t* pixels = nullptr;
    int x = 0, y = 0;  // device position of pixel (0, 0)
    int width = 0, height = 0;
    int stride = 0;  // in pixels
    bool premultiplied = false;
    const PixelRect* limit = nullptr;  // device pixels outside it are left as they are
};

// Composites the layer onto the backdrop where they overlap, with the blend mode; `clip`, when
// given, is the backdrop's size and scales the layer's alpha.
void compositeLayer(const LayerView& layer, const Backdrop& backdrop, BlendMode mode, const Mask* clip = nullptr);

}  // namespace player::raster
