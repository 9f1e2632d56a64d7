// Which picture a placed video shows: the frame its ratio selects, decoded in stream order. The
// last decoded frame and its picture are kept, so a frame shown again costs nothing; a frame ahead
// decodes on from there (or from a later key frame), a frame behind restarts at the nearest key
// frame at or before it. The kept picture is charged to the memory budget.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include "player/format/bitmap_decoder.h"
#include "player/format/video_stream.h"
#include "player/memory_budget.h"

namespace player {

// One stream's decoder state. Frames are fed in order after a restart.
class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;
    // Drops all state: the next frame fed must be a key frame (or the stream's first).
    virtual void restart() = 0;
    // Decodes one frame; false when it produced no picture.
    virtual bool feed(std::span<const std::uint8_t> data) = 0;
    // The last picture produced, as premultiplied ARGB; nullopt when there is none or it would
    // exceed maxPixels (overBudget is then set).
    virtual std::optional<Bitmap> picture(std::size_t maxPixels, bool* overBudget) = 0;
};

class VideoPlayback {
public:
    // frames: the stream's frames as fed to the decoder (they outlive this object).
    VideoPlayback(const VideoStreamDef& stream, VideoFrames frames, std::unique_ptr<FrameDecoder> decoder,
                  MemoryBudget& budget);

    // The picture for a ratio: the frame of that number, or the latest before it when it is missing.
    // Null when no frame at or before it decodes.
    const Bitmap* show(std::uint16_t ratio);

    // The frame whose picture is kept, if any.
    std::optional<std::uint16_t> decodedFrame() const { return decoded_; }
    const std::set<std::uint16_t>& keyFrames() const { return keys_; }

private:
    VideoFrames frames_;
    std::set<std::uint16_t> keys_;
    std::unique_ptr<FrameDecoder> decoder_;
    MemoryBudget& budget_;
    std::optional<std::uint16_t> decoded_;  // the decoder's position: the last frame fed
    std::optional<Bitmap> picture_;
    BudgetTicket ticket_;
};

}  // namespace player
