// Small movies built byte by byte for the host and player tests.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace test_movies {

using Bytes = std::vector<std::uint8_t>;

// The frame RECT 0..11000 x 0..8000 twips (550 x 400 px), 15-bit fields.
inline const Bytes FRAME_RECT_550_400 = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00};

inline void putU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void putU32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A short tag header (length < 63) followed by its body.
inline void putTag(Bytes& out, std::uint16_t code, const Bytes& body) {
    putU16(out, static_cast<std::uint16_t>((code << 6) | body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// A long tag header (length in a following UI32), used even for short bodies.
inline void putLongTag(Bytes& out, std::uint16_t code, const Bytes& body) {
    putU16(out, static_cast<std::uint16_t>((code << 6) | 0x3F));
    putU32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// Frame size, rate (12 fps), count, then the given tags.
inline Bytes body(std::uint16_t frameCount, const Bytes& tags) {
    Bytes out = FRAME_RECT_550_400;
    putU16(out, 0x0C00);
    putU16(out, frameCount);
    out.insert(out.end(), tags.begin(), tags.end());
    return out;
}

// Background colour, `frames` ShowFrame tags, End.
inline Bytes standardTags(std::uint32_t rgb, int frames) {
    Bytes tags;
    putTag(tags, 9, {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                     static_cast<std::uint8_t>(rgb)});
    for (int i = 0; i < frames; ++i) putTag(tags, 1, {});
    putTag(tags, 0, {});
    return tags;
}

// An uncompressed movie: "FWS", version 6, total length, body.
inline Bytes plainMovie(const Bytes& movieBody) {
    Bytes out = {'F', 'W', 'S', 6};
    putU32(out, static_cast<std::uint32_t>(8 + movieBody.size()));
    out.insert(out.end(), movieBody.begin(), movieBody.end());
    return out;
}

// A compressed movie: "CWS", version 6, uncompressed total length, zlib stream of the body.
inline Bytes compressedMovie(const Bytes& movieBody) {
    Bytes out = {'C', 'W', 'S', 6};
    putU32(out, static_cast<std::uint32_t>(8 + movieBody.size()));
    uLongf packedSize = compressBound(static_cast<uLong>(movieBody.size()));
    Bytes packed(packedSize);
    if (compress(packed.data(), &packedSize, movieBody.data(), static_cast<uLong>(movieBody.size())) != Z_OK) {
        throw std::runtime_error("zlib compress failed");
    }
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
    return out;
}

inline Bytes simpleMovie(std::uint32_t rgb = 0x336699, int frames = 3) {
    return plainMovie(body(static_cast<std::uint16_t>(frames), standardTags(rgb, frames)));
}

}  // namespace test_movies
