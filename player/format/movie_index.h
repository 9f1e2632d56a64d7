// A loaded movie: its uncompressed bytes, kept for the player's life, the header values, the tags
// of the main timeline grouped per frame, and the dictionary of definition tags by character id.
// Building the index trusts nothing: every tag length is checked against the bytes left, and a
// movie that breaks off keeps the frames read so far.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "player/format/records.h"
#include "player/format/video_stream.h"

namespace player {

namespace tag {
enum : std::uint16_t {
    End = 0, ShowFrame = 1, DefineShape = 2, PlaceObject = 4, RemoveObject = 5, DefineBits = 6,
    JpegTables = 8, SetBackgroundColor = 9, DefineFont = 10, DefineText = 11, DoAction = 12,
    DefineFontInfo = 13, DefineBitsLossless = 20, DefineBitsJpeg2 = 21, DefineShape2 = 22,
    PlaceObject2 = 26, RemoveObject2 = 28, DefineShape3 = 32, DefineText2 = 33, DefineBitsJpeg3 = 35,
    DefineBitsLossless2 = 36, DefineEditText = 37, DefineSprite = 39, FrameLabel = 43, DefineFont2 = 48,
    DoInitAction = 59, DefineFontInfo2 = 62, ScriptLimits = 65, PlaceObject3 = 70, DefineFont3 = 75, DefineShape4 = 83,
    DefineButton = 7, DefineButtonCxform = 23, DefineButton2 = 34, DefineMorphShape = 46,
    DefineFontAlignZones = 73, CsmTextSettings = 74, DefineScalingGrid = 78, DefineMorphShape2 = 84,
    DefineBitsJpeg4 = 90, DefineVideoStream = 60, VideoFrame = 61,
};
}

// A tag's code and body, as a view into the movie's bytes.
struct TagView {
    std::uint16_t code = 0;
    std::span<const std::uint8_t> body;
};

// The control tags (place, remove, actions, labels) of one timeline, per frame.
struct Timeline {
    std::vector<std::vector<TagView>> frames;  // at least one frame
    std::map<std::string, std::uint32_t> labels;  // label -> frame index
};

struct Movie {
    std::vector<std::uint8_t> bytes;  // uncompressed, header included
    std::uint8_t version = 0;
    Rect stage;
    std::uint16_t frameRate88 = 0;
    std::uint16_t declaredFrameCount = 0;
    std::uint32_t backgroundRgb = 0xFFFFFF;
    Timeline timeline;
    std::map<std::uint16_t, TagView> dictionary;  // first definition of each id
    std::map<std::uint16_t, std::vector<TagView>> fontInfo;  // DefineFontInfo/2 by font id
    std::map<std::uint16_t, std::span<const std::uint8_t>> buttonCxforms;  // DefineButtonCxform bodies by button id
    std::map<std::uint16_t, Rect> scalingGrids;  // DefineScalingGrid splitters by sprite or button id
    std::span<const std::uint8_t> jpegTables;
    // VideoFrame data by stream id, from every timeline (a jump ahead needs frames not yet played);
    // the first tag of each frame number counts.
    std::map<std::uint16_t, VideoFrames> videoFrames;

    // The frames the tags hold, which is what plays: the header's count may be wrong (some writers
    // leave it 0).
    std::uint32_t frameCount() const { return static_cast<std::uint32_t>(timeline.frames.size()); }

    Movie() = default;
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;
};

// Largest uncompressed movie the player takes on, whatever the header claims.
inline constexpr std::uint32_t MAX_MOVIE_INDEX_BYTES = 64u * 1024u * 1024u;

// Loads plain or zlib-compressed movie bytes (copied; the caller may free them afterwards).
// maxBytes bounds the uncompressed size. Null when the header itself is unusable.
std::unique_ptr<Movie> loadMovie(std::span<const std::uint8_t> data, std::size_t maxBytes);

// The control tags of a tag stream (the main timeline's or a sprite's) grouped per frame.
Timeline indexTimeline(std::span<const std::uint8_t> tags);

// Splits the next tag off the front of `tags`; false at the end or when the tag is cut short.
bool nextTag(std::span<const std::uint8_t>& tags, TagView& out);

}  // namespace player
