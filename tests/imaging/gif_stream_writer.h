// GIF files assembled byte by byte around LZW code streams the tests choose, for the streams
// giflib's encoder never writes: a code table that fills and goes on without a clear code, a
// clear sent only after the table is full, data that stops early, no trailer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fixture_writers.h"

namespace zarp::imaging::testing {

enum class WhenTableFull {
    Clear,       // send a clear code as soon as the encoder has used all 4096 codes (as giflib does)
    ClearLater,  // go on with the full table for a while (`codesBeforeClear` codes), then clear
    Never,       // go on with the full table to the end
};

struct LzwEncoding {
    int literalWidth = 8;
    WhenTableFull whenFull = WhenTableFull::Clear;
    int codesBeforeClear = 100;
    bool endCode = true;  // close with the end code
};

struct LzwStream {
    Bytes bytes;         // filled lowest bit first
    int tableFills = 0;  // how often the code table reached 4096 entries
};
// The LZW code stream for `indices`, each below 1 << literalWidth.
LzwStream lzwEncode(std::span<const std::uint8_t> indices, const LzwEncoding& encoding);

struct RawGifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    int literalWidth = 8;
    Bytes codes;                // the LZW stream, cut into sub-blocks of up to 255 bytes
    bool terminated = true;     // the empty sub-block after the data
    int transparent = -1;       // a graphic control block with this index when >= 0
    bool interlaced = false;
};

struct RawGif {
    int width = 0, height = 0;
    std::vector<Rgba> globalColours;  // a power of two entries, 2 to 256
    int background = 0;
    std::vector<RawGifFrame> frames;
    bool trailer = true;
};
Bytes assembleGif(const RawGif& gif);

}  // namespace zarp::imaging::testing
