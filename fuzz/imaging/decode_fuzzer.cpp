// Fuzzes decoding from memory with format detection: frame 0, then, for animations, a later frame
// (every earlier frame is composed on the way). Every pixel is read back so a buffer that was
// sized wrongly shows up under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/picture.h"

using zarp::imaging::Bgra;
using zarp::imaging::DecodeResult;
using zarp::imaging::Picture;

namespace {

unsigned touchEveryPixel(const Picture& p) {
    unsigned sum = 0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            const Bgra c = p.pixelWithAlpha(x, y);
            sum += c.blue + c.green + c.red + c.alpha + p.alphaAt(x, y) + p.paletteIndexAt(x, y);
        }
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    Picture picture;
    // Keeps each run small; the limit logic is the same at any budget.
    picture.setMaxPixels(std::size_t{1} << 20);
    if (picture.decodeFromMemory(bytes) != DecodeResult::Ok) return 0;
    volatile unsigned sink = touchEveryPixel(picture);
    if (picture.frameCount() > 1) {
        picture.selectFrame(picture.frameCount() > 4 ? 3 : picture.frameCount() - 1);
        if (picture.decodeFromMemory(bytes) == DecodeResult::Ok) sink = sink + touchEveryPixel(picture);
        picture.selectFrame(picture.frameCount());
        if (picture.decodeFromMemory(bytes) == DecodeResult::Ok) __builtin_trap();  // no such frame
    }
    (void)sink;
    return 0;
}
