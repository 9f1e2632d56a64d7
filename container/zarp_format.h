// The bytes every ZARP container shares between the converter and the reader:
// magic, chunk ids, pixel format tags, block limits and the big-endian framing helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zarp {

inline constexpr std::string_view MAGIC = "ZRPM0001";
inline constexpr std::size_t HEADER_SIZE = 16;      // magic, BE32 width, BE32 height
inline constexpr std::size_t CHUNK_HEADER_SIZE = 8;  // id, BE32 length

inline constexpr std::string_view CHUNK_NAME = "NAME";
inline constexpr std::string_view CHUNK_ANIM = "ANIM";
inline constexpr std::string_view CHUNK_FRAME = "BMP0";
inline constexpr std::string_view FRAME_PREFIX = "BMP";  // readers count every "BMP?" chunk as a frame

inline constexpr std::string_view TAG_RGB565 = "565 ";
inline constexpr std::string_view TAG_RGBA55X5 = "55X5";
inline constexpr std::string_view TAG_ARGB8888 = "ARGB";
inline constexpr std::string_view STREAM_CODER = "UCL";  // bytes 4..6 of every pixel stream
inline constexpr char BYTE_ORDER_BIG = 'B';
inline constexpr char BYTE_ORDER_LITTLE = 'L';
inline constexpr std::size_t STREAM_HEADER_SIZE = 12;    // tag, "UCL" + order letter, BE32 block size
inline constexpr std::size_t BLOCK_HEADER_SIZE = 4;      // BE32 compressed length

// Raw bytes one block may hold: the converter's nominal block size and the reader's block buffer.
inline constexpr std::size_t STREAM_BLOCK_SIZE = 8192;
// Matches reaching further back than this carry one implied extra byte.
inline constexpr std::uint32_t FAR_MATCH_OFFSET = 3328;
// Gamma value of the offset code that ends a block (followed by the byte 255).
inline constexpr std::uint32_t END_MARKER_GAMMA = 0x1000002;

// Bytes a chunk of `length` data bytes takes in the file, framing and padding included.
constexpr std::size_t paddedChunkSize(std::uint32_t length) {
    return ((static_cast<std::size_t>(length) + 3) & ~std::size_t{3}) + CHUNK_HEADER_SIZE;
}

// Big-endian 32-bit read; the caller guarantees four readable bytes.
constexpr std::uint32_t readBE32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Big-endian 32-bit write; the caller guarantees four writable bytes.
constexpr void writeBE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Stores a 16-bit value least significant byte first when littleEndian, else most significant first.
constexpr void writeU16(std::uint8_t* p, std::uint16_t v, bool littleEndian) {
    if (littleEndian) {
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
    } else {
        p[0] = static_cast<std::uint8_t>(v >> 8);
        p[1] = static_cast<std::uint8_t>(v);
    }
}

// Stores a 32-bit value least significant byte first when littleEndian, else most significant first.
constexpr void writeU32(std::uint8_t* p, std::uint32_t v, bool littleEndian) {
    if (littleEndian) {
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
        p[3] = static_cast<std::uint8_t>(v >> 24);
    } else {
        writeBE32(p, v);
    }
}

// True when the bytes at p start with the given ASCII text; the caller guarantees text.size() readable bytes.
inline bool startsWithText(const std::uint8_t* p, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (p[i] != static_cast<std::uint8_t>(text[i])) return false;
    return true;
}

}  // namespace zarp
