// The libavcodec decoder of an embedded video stream, behind FrameDecoder. Pictures come out as
// premultiplied ARGB of the stream's shown size (VP6 pictures cropped to it, others as coded).
#pragma once

#include <memory>
#include <span>

#include "player/display/video_playback.h"
#include "player/format/video_stream.h"

namespace player {

// Null for a codec the player does not decode or a decoder that libavcodec cannot open.
// firstFrame: the stream's first frame as stored, which tells whether its VP6 frames carry the
// size adjustment byte (the decoder then strips it from every frame).
std::unique_ptr<FrameDecoder> makeVideoDecoder(const VideoStreamDef& stream, std::span<const std::uint8_t> firstFrame);

}  // namespace player
