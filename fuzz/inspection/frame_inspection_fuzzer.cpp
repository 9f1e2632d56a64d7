// The strict frame decoder behind zarpinfo and the ImageIO plugin, on any bytes: it must stay
// inside its buffers, and a frame it accepts must decode to the same pixels as the reader's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "container/zarp_format.h"
#include "reader/frame_decoder.h"
#include "reader/frame_inspection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    for (std::int32_t index = 0; index < 4; ++index) {
        const zarp::LayoutResult layout = zarp::describeFrame(file, index);
        if (!layout.layout) break;
        // Check first: a frame that passes holds all its rows, so its size is backed by the input.
        if (zarp::decodeFrameStrict(file, index, {}).fault != zarp::FrameFault::None) continue;
        const auto width = static_cast<std::size_t>(zarp::readBE32(data + 8));
        const auto height = static_cast<std::size_t>(zarp::readBE32(data + 12));
        std::vector<std::uint32_t> pixels(width * height);
        if (pixels.empty()) continue;
        if (zarp::decodeFrameStrict(file, index, pixels).fault != zarp::FrameFault::None) std::abort();
        const auto reference = zarp::decodeFrame(file, index);
        if (!reference || reference->pixels != pixels) std::abort();
    }
    return 0;
}
