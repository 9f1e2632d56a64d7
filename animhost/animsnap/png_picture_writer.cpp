/*
 * Rejects a frame whose span is too short, unpacks each ARGB word into four bytes and hands the
 * whole buffer to libpng's simplified write call.
 */
#include "animhost/animsnap/png_picture_writer.h"

#include <png.h>

#include <vector>

namespace animsnap {

PngWriteResult writePng(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
                        std::span<const std::uint32_t> pixels) {
    // Dividing rather than multiplying avoids overflow: at 320x240, 76799 words give 76799 / 320 =
    // 239, below 240, and are refused. Testing width first keeps the divisor above zero.
    if (width <= 0 || height <= 0 ||
        pixels.size() / static_cast<std::size_t>(width) < static_cast<std::size_t>(height)) {
        return {false, "the frame holds fewer pixels than its size says"};
    }
    // The words' byte order in memory depends on the machine; PNG wants R, G, B, A bytes.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        // The word 0x80FF4020 becomes the bytes FF 40 20 80.
        std::uint32_t argb = pixels[i];
        rgba[i * 4 + 0] = static_cast<std::uint8_t>(argb >> 16);
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(argb >> 8);
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(argb);
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(argb >> 24);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 means tightly packed rows, which is how rgba was filled.
    bool written = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    PngWriteResult result{written, written ? std::string() : std::string(image.message)};
    png_image_free(&image);
    return result;
}

}  // namespace animsnap
