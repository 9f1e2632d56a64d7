// What zarpinfo reports about a container: the header, the ANIM table and each frame's stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reader/frame_inspection.h"

namespace zarpinfo {

struct FrameSummary {
    std::optional<zarp::FrameLayout> layout;  // absent when the stream header cannot be read
    zarp::FrameFault fault = zarp::FrameFault::None;
    std::int64_t time = -1;  // the ANIM time word, -1 without one
    std::uint64_t rawBytes = 0;  // width * height * bytes per stored pixel
};

struct ContainerSummary {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t declaredFrames = 1;  // ANIM word 0, 1 without ANIM
    std::optional<std::int32_t> loopCount;  // ANIM word 1
    std::uint32_t frameChunks = 0;           // chunks whose id starts with "BMP"
    std::vector<FrameSummary> frames;        // one per frame chunk
};

// The summary of a container, or nothing when the bytes are not one (see zarp::isContainer).
// Safe for any bytes; prints nothing.
std::optional<ContainerSummary> summarise(std::span<const std::uint8_t> file);

// Stored bytes per pixel of a format.
std::uint32_t storedPixelBytes(zarp::StreamFormat format);

}  // namespace zarpinfo
