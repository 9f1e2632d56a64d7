// The block structure of a GIF file read from memory: the screen descriptor with its colour
// table, then extensions and image descriptors up to each frame's image data. The layer reads it
// itself (instead of through a GIF library) so that it accepts what browsers accept, notably
// minimum code sizes up to 11, which fill the code table after only 2046 codes.
//
// Safety: the input is untrusted; every length is checked against the bytes where it is read,
// and nothing here allocates except the payload vector the caller hands in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imaging/picture.h"

namespace zarp::imaging {

inline constexpr int GIF_DISPOSE_BACKGROUND = 2;
inline constexpr int GIF_DISPOSE_PREVIOUS = 3;

struct GifColourTable {
    std::array<Bgra, PALETTE_SIZE> entries{};  // entries past `count` are opaque black
    int count = 0;                             // 0 when the file has no such table
};

struct GifScreen {
    int width = 0;
    int height = 0;
    int backgroundIndex = 0;
    GifColourTable global;
    std::size_t recordsStart = 0;  // the first byte after the header and the global table
};

// The graphic control block in force for the next image; the defaults when there is none.
struct GifControl {
    int disposal = 0;
    int transparent = -1;
    int delay = 0;  // hundredths of a second
};

struct GifImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    GifColourTable local;
    int minCodeSize = 0;  // as stored; the LZW decoder refuses what it cannot start from
    GifControl control;
};

// The header, the logical screen descriptor and the global colour table; nullopt when the
// signature is wrong or the bytes end inside them.
std::optional<GifScreen> readGifScreen(std::span<const std::uint8_t> bytes);

// Walks the records after the screen. After nextImage succeeds the reader stands at the frame's
// first data sub-block, and one of the image-data calls must move it past them.
class GifRecordReader {
public:
    GifRecordReader(std::span<const std::uint8_t> bytes, std::size_t position) : bytes_(bytes), pos_(position) {}

    // Reads up to and including the next image's descriptor, colour table and minimum code size,
    // with the graphic control block before it. False at the trailer, where the bytes end, at a
    // record it does not know or at a damaged record; a frame is counted only when this succeeds.
    bool nextImage(GifImage& image);

    // Appends the current frame's sub-block payloads to `payload` and moves past them (to the end
    // of the bytes when the terminating empty block or the data itself is cut off).
    void readImageData(std::vector<std::uint8_t>& payload) { walkImageData(&payload); }
    void skipImageData() { walkImageData(nullptr); }

    std::size_t position() const { return pos_; }

private:
    void walkImageData(std::vector<std::uint8_t>* payload);
    bool readExtension(GifControl& control);

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
};

}  // namespace zarp::imaging
