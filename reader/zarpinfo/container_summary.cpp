/*
 * Builds a ContainerSummary from the raw bytes. The header is checked first, because the reads at
 * fixed offsets rely on it; a walk over the chunk framing then counts the frame chunks, and that
 * count drives the loop that questions the parser about each frame. A frame with a fault still
 * gets its entry, so frames stays as long as the count.
 */
#include "reader/zarpinfo/container_summary.h"

#include "container/zarp_format.h"
#include "reader/container_parser.h"

namespace zarpinfo {
namespace {

// Chunks whose id starts with "BMP", counted by one walk over the chunk framing.
std::uint32_t countFrameChunks(std::span<const std::uint8_t> file) {
    std::span<const std::uint8_t> rest = zarp::firstChunk(file).rest;
    std::uint32_t count = 0;
    while (rest.size() >= zarp::CHUNK_HEADER_SIZE) {
        const std::uint32_t length = zarp::readBE32(rest.data() + 4);
        // The loop condition keeps this subtraction from going below zero, and no sum with the
        // untrusted length can wrap. A chunk cut short ends the walk uncounted.
        if (length > rest.size() - zarp::CHUNK_HEADER_SIZE) break;
        if (zarp::startsWithText(rest.data(), zarp::FRAME_PREFIX)) ++count;
        const std::size_t step = zarp::paddedChunkSize(length);
        // Tested after counting, so a last chunk still counts when its padding is absent.
        if (step >= rest.size()) break;
        rest = rest.subspan(step);
    }
    return count;
}

}  // namespace

std::uint32_t storedPixelBytes(zarp::StreamFormat format) { return format == zarp::StreamFormat::Argb8888 ? 4 : 2; }

std::optional<ContainerSummary> summarise(std::span<const std::uint8_t> file) {
    if (file.size() < zarp::HEADER_SIZE || !zarp::isContainer(file)) return std::nullopt;
    ContainerSummary summary;
    summary.width = static_cast<std::int32_t>(zarp::readBE32(file.data() + 8));
    summary.height = static_cast<std::int32_t>(zarp::readBE32(file.data() + 12));
    summary.frameChunks = countFrameChunks(file);
    // The parser's ANIM queries report a header-only file; such a file has no chunks to ask about.
    if (file.size() > zarp::HEADER_SIZE) {
        summary.declaredFrames = zarp::frameCount(file);
        const std::int32_t loops = zarp::loopCount(file);
        // Kept only when an ANIM chunk exists; an empty loopCount is how the reports recognise a
        // file without one.
        if (zarp::findNthChunk(zarp::firstChunk(file), zarp::CHUNK_ANIM, 1)) summary.loopCount = loops;
    }
    for (std::uint32_t i = 0; i < summary.frameChunks; ++i) {
        FrameSummary frame;
        const auto index = static_cast<std::int32_t>(i);
        const zarp::LayoutResult described = zarp::describeFrame(file, index);
        frame.layout = described.layout;
        frame.fault = described.fault;
        if (file.size() > zarp::HEADER_SIZE) frame.time = zarp::frameTime(file, index);
        // Negative sizes would turn huge in the unsigned casts. For the rest 64 bits suffice, even
        // with both sides at 2^31 - 1 and four bytes each.
        if (frame.layout && summary.width >= 0 && summary.height >= 0)
            frame.rawBytes = static_cast<std::uint64_t>(summary.width) * static_cast<std::uint64_t>(summary.height) *
                             storedPixelBytes(frame.layout->format);
        summary.frames.push_back(frame);
    }
    return summary;
}

}  // namespace zarpinfo
