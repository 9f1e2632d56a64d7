// Any bytes as a container file, through every query and the frame decoder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "container/zarp_format.h"
#include "reader/container_parser.h"
#include "reader/frame_decoder.h"

// Only the fuzzing engine calls this: assertion messages are part of normal operation and would
// flood its log. Seed replays keep them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    zarp::isContainer(file);
    zarp::containerWidth(file);
    zarp::containerHeight(file);
    // Frames are decoded with the header's size whether or not the magic matches.
    const std::int32_t width = size >= 16 ? static_cast<std::int32_t>(zarp::readBE32(data + 8)) : 0;
    const std::int32_t height = size >= 16 ? static_cast<std::int32_t>(zarp::readBE32(data + 12)) : 0;
    const std::int32_t frames = zarp::frameCount(file);
    zarp::loopCount(file);
    // The count is any 32-bit word of the file: step around it with wrap-around, not signed overflow.
    const auto before = static_cast<std::int32_t>(static_cast<std::uint32_t>(frames) - 1u);
    for (std::int32_t index : {-1, 0, 1, 2, before, frames})
        zarp::frameTime(file, index);
    for (std::int32_t index = 0; index < 3; ++index) {
        const auto frame = zarp::decodeFrame(file, index);
        // A decoded frame always has the header's size.
        if (frame && (frame->width != width || frame->height != height ||
                      frame->pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)))
            __builtin_trap();
    }
    return 0;
}
