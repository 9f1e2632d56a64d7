// Any bytes as a container file, through every query and the frame decoder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <span>
#include <vector>

#include "container/zarp_format.h"
#include "reader/container_parser.h"
#include "reader/frame_decoder.h"

// Only the fuzzing engine calls this: assertion messages are part of normal operation and would
// flood its log. Seed replays keep them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)std::freopen("/dev/null", "w", stdout);
    return 0;
}

namespace {

// Gathers a frame delivered in bands of a few rows, half of them left in the decoder's buffer.
class BandCollector final : public zarp::FrameRowSink {
public:
    bool start(const zarp::FrameShape& shape) override {
        width_ = static_cast<std::size_t>(shape.width);
        pixels.assign(width_ * static_cast<std::size_t>(shape.height), 0);
        return true;
    }
    std::span<std::uint32_t> openBand(std::int32_t firstRow, std::int32_t rows) override {
        if (++bands_ % 2 == 0) return {};
        return std::span<std::uint32_t>(pixels).subspan(static_cast<std::size_t>(firstRow) * width_,
                                                         static_cast<std::size_t>(rows) * width_);
    }
    void closeBand(std::int32_t firstRow, std::span<const std::uint32_t> rows, bool) override {
        std::copy(rows.begin(), rows.end(), pixels.begin() + static_cast<std::ptrdiff_t>(firstRow * width_));
    }
    std::vector<std::uint32_t> pixels;

private:
    std::size_t width_ = 0;
    int bands_ = 0;
};

}  // namespace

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
        // Band by band (three rows a band) the same frame comes out, or nothing as well.
        BandCollector bands;
        const auto bandValues = static_cast<std::int32_t>(std::min<std::int64_t>(3 * std::int64_t{std::max(width, 1)}, INT32_MAX));
        const auto shape = zarp::decodeFrameRows(file, index, bands, bandValues);
        if (shape.has_value() != frame.has_value() || (frame && bands.pixels != frame->pixels)) __builtin_trap();
    }
    return 0;
}
