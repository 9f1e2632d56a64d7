/*
 * Turns a decoded picture into gapless rows of 16-bit or 32-bit pixel values, top row first.
 * packFrame checks the sizes once and picks the row loop compiled for the format; that loop
 * settles alpha and colour for each pixel and hands them to storePixel in the requested byte
 * order. The loop has no bounds checks of its own and relies on those made by packFrame.
 */
#include "converter/frame_packing.h"

#include <limits>

#include "imaging/picture.h"

namespace zarp {
namespace {

// One pixel's stored value; the format is fixed per frame so the switch leaves the inner loop.
template <PixelFormat format>
inline void storePixel(std::uint8_t* out, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha,
                       bool littleEndian) {
    // The bytes written here, two or four, must match bytesPerPixel in formatInfo, because
    // packRows advances by that amount.
    if constexpr (format == PixelFormat::Rgb565)
        writeU16(out, packRgb565(r, g, b), littleEndian);
    else if constexpr (format == PixelFormat::Rgba55X5)
        writeU16(out, packRgba55X5(r, g, b, alpha), littleEndian);
    else
        writeU32(out, packArgb8888(r, g, b, alpha), littleEndian);
}

template <PixelFormat format>
void packRows(const imaging::Picture& picture, bool hasTransparency, bool littleEndian, std::uint8_t* out) {
    constexpr std::size_t bytesPerPixel = static_cast<std::size_t>(formatInfo(format).bytesPerPixel);
    const std::size_t width = static_cast<std::size_t>(picture.width());
    const int height = picture.height();
    const auto pixels = picture.pixels();
    const auto indices = picture.paletteIndices();
    const int transparentIndex = picture.transparentIndex();
    // The palette index decides alpha only when a transparent index is set and the picture has a
    // palette; otherwise the indices are never read.
    const bool byIndex = transparentIndex >= 0 && picture.hasPalette();
    for (int r = 0; r < height; ++r) {
        // Source rows are stored bottom first, so they are read backwards: with width 4 and height
        // 3, output row 0 starts at pixel 8 and row 2 at pixel 0.
        const std::size_t rowStart = static_cast<std::size_t>(height - 1 - r) * width;
        for (std::size_t x = 0; x < width; ++x) {
            const imaging::Bgra& p = pixels[rowStart + x];
            std::uint8_t alpha = hasTransparency ? p.alpha : 255;
            // This overrides the alpha chosen above, even when hasTransparency is false.
            if (byIndex) alpha = indices[rowStart + x] == transparentIndex ? 0 : 255;
            std::uint8_t red = p.red, green = p.green, blue = p.blue;
            // Fully transparent pixels are stored with black colour, so whatever colour they hide
            // does not reach the output.
            if (hasTransparency && alpha == 0) red = green = blue = 0;
            storePixel<format>(out, red, green, blue, alpha, littleEndian);
            out += bytesPerPixel;
        }
    }
}

}  // namespace

std::size_t packedFrameSize(int width, int height, PixelFormat format) {
    if (width <= 0 || height <= 0) return 0;
    const std::size_t bytesPerPixel = static_cast<std::size_t>(formatInfo(format).bytesPerPixel);
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    // Dividing the limit tests for overflow without causing it; h is not zero here because of the
    // return above.
    if (w > std::numeric_limits<std::size_t>::max() / h / bytesPerPixel) return 0;
    return w * h * bytesPerPixel;
}

bool packFrame(const imaging::Picture& picture, PixelFormat format, bool hasTransparency, bool littleEndian,
               std::span<std::uint8_t> destination) {
    const std::size_t size = packedFrameSize(picture.width(), picture.height(), format);
    const std::size_t pixelCount = size / static_cast<std::size_t>(formatInfo(format).bytesPerPixel);
    // A size of 0 covers empty dimensions as well as overflow. The destination may be larger than
    // needed, and its tail is left alone.
    if (size == 0 || destination.size() < size || picture.pixels().size() != pixelCount) return false;
    switch (format) {
        case PixelFormat::Rgb565:
            packRows<PixelFormat::Rgb565>(picture, hasTransparency, littleEndian, destination.data());
            break;
        case PixelFormat::Rgba55X5:
            packRows<PixelFormat::Rgba55X5>(picture, hasTransparency, littleEndian, destination.data());
            break;
        case PixelFormat::Argb8888:
            packRows<PixelFormat::Argb8888>(picture, hasTransparency, littleEndian, destination.data());
            break;
    }
    return true;
}

}  // namespace zarp
