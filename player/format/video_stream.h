// Embedded video records: the stream definition (DefineVideoStream), its frames (VideoFrame) and
// what can be told of a frame without decoding it (whether it is a key frame). Untrusted input:
// every read is bounds-checked and a malformed record is nullopt.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>

namespace player {

namespace video_codec {
enum : std::uint8_t { H263 = 2, ScreenVideo = 3, Vp6 = 4, Vp6Alpha = 5, ScreenVideo2 = 6 };
}

struct VideoStreamDef {
    std::uint16_t id = 0;
    std::uint16_t numFrames = 0;
    std::uint16_t width = 0;  // pixels
    std::uint16_t height = 0;
    std::uint8_t deblocking = 0;
    bool smoothing = false;
    std::uint8_t codec = 0;
};

// A stream's frame data by frame number, viewing the movie's bytes.
using VideoFrames = std::map<std::uint16_t, std::span<const std::uint8_t>>;

struct VideoFrameTag {
    std::uint16_t streamId = 0;
    std::uint16_t frameNum = 0;
    std::span<const std::uint8_t> data;
};

// body: the tag body (character id first). A stream without size is refused: it could show nothing.
std::optional<VideoStreamDef> parseVideoStream(std::span<const std::uint8_t> body);

// A frame without any data is refused: no decoder takes an empty packet as a picture.
std::optional<VideoFrameTag> parseVideoFrame(std::span<const std::uint8_t> body);

// Some writers put the one-byte size adjustment of the FLV form before every VP6 frame. True when
// the stream's first frame does not read as a fitting key frame but does so from its second byte.
bool vp6CarriesAdjustmentByte(const VideoStreamDef& stream, std::span<const std::uint8_t> firstFrame);

// The adjustment byte the VP6 decoder takes to crop to the stream's size, from a VP6 key frame;
// nullopt when the data is no key frame or its macroblocks do not fit the size.
std::optional<std::uint8_t> vp6Adjustment(const VideoStreamDef& stream, std::span<const std::uint8_t> frame);

// Whether a frame can be decoded without the frames before it. data: the frame as the decoder is
// fed (adjustment byte removed). Frame 0 of a screen video counts as a key frame whatever it holds.
bool isVideoKeyFrame(std::uint8_t codec, std::uint16_t frameNum, std::span<const std::uint8_t> data);

// A VP6-with-alpha frame begins with the 24-bit size of its colour frame, big-endian; some writers
// store it little-endian. True when only the little-endian reading fits the data.
bool vp6AlphaOffsetIsLittleEndian(std::span<const std::uint8_t> data);

}  // namespace player
