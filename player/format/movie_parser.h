// Reads the parts of a movie file the substitute player acts on: the header (plain "FWS" or
// zlib-compressed "CWS"), the frame size, rate and count, the background colour and the frames.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace player {

struct MovieInfo {
    std::uint8_t version = 0;
    std::uint32_t declaredLength = 0;  // file length once uncompressed, from the header
    std::int32_t widthTwips = 0;       // Xmax - Xmin of the frame RECT
    std::int32_t heightTwips = 0;      // Ymax - Ymin
    std::uint16_t frameRate88 = 0;     // 8.8 fixed point
    std::uint16_t declaredFrameCount = 0;
    std::uint32_t shownFrames = 0;     // ShowFrame tags found
    std::uint32_t backgroundRgb = 0xFFFFFF;  // white until a SetBackgroundColor tag says otherwise
    bool hasBackground = false;
    bool hasEndTag = false;
};

// Biggest uncompressed movie accepted; a compressed movie claiming more is refused instead of
// allocating what a forged length field asks for.
inline constexpr std::uint32_t MAX_MOVIE_BYTES = 64u * 1024u * 1024u;

// True when the bytes start like a movie: "FWS" or "CWS", and at least the 8 header bytes.
// Does not trust the input; never reads past the span.
bool hasMovieHeader(std::span<const std::uint8_t> data);

// Parses a whole movie. Does not trust the input: every field and tag length is checked against the
// bytes left; malformed or truncated data gives nullopt. Thread-safe (no shared state).
std::optional<MovieInfo> parseMovie(std::span<const std::uint8_t> data);

}  // namespace player
