// Fuzzes decoding from memory with format detection: frame 0, then, for animations, a later frame
// (every earlier frame is composed on the way). Every pixel is read back so a buffer that was
// sized wrongly shows up under the sanitizers.
#include <algorithm>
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
        // A later frame twice: once continuing from frame 0, once composed from the start; both
        // must agree.
        const int last = picture.frameCount() > 4 ? 3 : picture.frameCount() - 1;
        picture.selectFrame(last);
        const DecodeResult continued = picture.decodeFromMemory(bytes);
        Picture fresh;
        fresh.setMaxPixels(std::size_t{1} << 20);
        fresh.selectFrame(last);
        const DecodeResult direct = fresh.decodeFromMemory(bytes);
        if ((continued == DecodeResult::Ok) != (direct == DecodeResult::Ok)) {
            // The budget counts differently on the two paths; anything else is a fault.
            if (continued != DecodeResult::TooLarge && direct != DecodeResult::TooLarge) __builtin_trap();
        }
        if (continued == DecodeResult::Ok && direct == DecodeResult::Ok) {
            const auto a = picture.pixels(), b = fresh.pixels();
            if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin())) __builtin_trap();
            sink = sink + touchEveryPixel(picture);
        }
        picture.selectFrame(picture.frameCount());
        if (picture.decodeFromMemory(bytes) == DecodeResult::Ok) __builtin_trap();  // no such frame
    }
    (void)sink;
    return 0;
}
