// Writes small GIF files with giflib for the converter's tests.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zarp::test {

struct GifFrame {
    std::vector<std::uint8_t> indices;  // width·height palette indices, top row first
    int delay = 0;                      // hundredths of a second
    int transparentIndex = -1;          // NO_TRANSPARENT_COLOR when negative
};

// A GIF of the given logical screen with a 4-entry palette (black, red, green, blue); every frame
// covers the whole screen. Returns false when giflib refuses anything.
inline bool writeGif(const std::string& path, int width, int height, const std::vector<GifFrame>& frames) {
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    if (!map) return false;
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) {
        GifFreeMapObject(map);
        return false;
    }
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    for (const GifFrame& frame : frames) {
        if (!ok) break;
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = frame.delay;
        control.TransparentColor = frame.transparentIndex >= 0 ? frame.transparentIndex : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        std::vector<GifPixelType> row(static_cast<std::size_t>(width));
        for (int y = 0; ok && y < height; ++y) {
            for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = frame.indices[static_cast<std::size_t>(y * width + x)];
            ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
        }
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok;
}

// A frame of one palette index with a different index in the top-left pixel.
inline GifFrame gifFrame(int width, int height, std::uint8_t fill, std::uint8_t corner, int delay,
                         int transparentIndex = -1) {
    GifFrame frame;
    frame.indices.assign(static_cast<std::size_t>(width * height), fill);
    frame.indices[0] = corner;
    frame.delay = delay;
    frame.transparentIndex = transparentIndex;
    return frame;
}

}  // namespace zarp::test
