// WBMP type 0: multi-byte integers for type, width and height, then rows of packed bits,
// most significant bit leftmost, 1 = white.
#include "imaging/decoded_frame.h"
#include "imaging/wbmp_header.h"

namespace zarp::imaging {

namespace {

// Reads one multi-byte integer: 7 bits per byte, high bit set on every byte but the last.
// Refuses values over 32 bits and redundant leading zero groups.
std::optional<std::uint32_t> readMultiByte(std::span<const std::uint8_t> bytes, std::size_t& pos) {
    std::uint64_t value = 0;
    for (int count = 0; count < 5; ++count) {
        if (pos >= bytes.size()) return std::nullopt;
        std::uint8_t b = bytes[pos++];
        if (count == 0 && b == 0x80) return std::nullopt;
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            if (value > 0xFFFFFFFFu) return std::nullopt;
            return static_cast<std::uint32_t>(value);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<WbmpHeader> parseWbmpHeader(std::span<const std::uint8_t> bytes) {
    std::size_t pos = 0;
    auto type = readMultiByte(bytes, pos);
    if (!type || *type != 0) return std::nullopt;
    // Fixed header byte: type 0 has no extension headers, and the reserved bits are zero.
    if (pos >= bytes.size() || bytes[pos] != 0) return std::nullopt;
    ++pos;
    auto width = readMultiByte(bytes, pos);
    if (!width) return std::nullopt;
    auto height = readMultiByte(bytes, pos);
    if (!height || *width == 0 || *height == 0) return std::nullopt;
    // Writers pad some files with a byte or so after the rows; anything longer is not a WBMP, which
    // keeps random bytes that start with 0 from passing for one.
    const std::uint64_t rowBytes = (std::uint64_t{*width} + 7) / 8;
    const std::uint64_t dataBytes = rowBytes * *height;
    const std::uint64_t available = bytes.size() - pos;
    if (dataBytes > available || available - dataBytes > rowBytes) return std::nullopt;
    return WbmpHeader{*width, *height, pos};
}

DecodeResult decodeWbmp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedFrame& out) {
    auto header = parseWbmpHeader(bytes);
    if (!header) return DecodeResult::Malformed;
    if (limits.frame != 0) return DecodeResult::NoSuchFrame;
    if (!sizeAllowed(header->width, header->height, limits.maxPixels)) return DecodeResult::TooLarge;

    const int w = static_cast<int>(header->width);
    const int h = static_cast<int>(header->height);
    const std::size_t rowBytes = (static_cast<std::size_t>(w) + 7) / 8;
    out.width = w;
    out.height = h;
    out.hasPalette = true;
    out.paletteSize = 2;
    resetPalette(out.palette);
    out.palette[1] = Bgra{255, 255, 255, 255};
    out.indices.allocate(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int r = 0; r < h; ++r) {
        const std::uint8_t* row = bytes.data() + header->dataOffset + static_cast<std::size_t>(r) * rowBytes;
        std::uint8_t* dst = out.indices.data() + static_cast<std::size_t>(h - 1 - r) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    expandIndices(out);
    return DecodeResult::Ok;
}

}  // namespace zarp::imaging
