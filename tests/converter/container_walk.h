// Reads the chunks of a container back for the converter's tests (trusting test-made bytes only
// as far as every access is checked).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "container/zarp_format.h"
#include "codec/block_decompressor.h"

namespace zarp::test {

struct WalkedChunk {
    std::string id;
    std::vector<std::uint8_t> data;
};

struct WalkedContainer {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<WalkedChunk> chunks;
};

inline std::optional<WalkedContainer> walkContainer(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < HEADER_SIZE || !startsWithText(bytes.data(), MAGIC)) return std::nullopt;
    WalkedContainer container;
    container.width = readBE32(bytes.data() + 8);
    container.height = readBE32(bytes.data() + 12);
    std::size_t pos = HEADER_SIZE;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < CHUNK_HEADER_SIZE) return std::nullopt;
        const std::uint32_t length = readBE32(bytes.data() + pos + 4);
        if (bytes.size() - pos - CHUNK_HEADER_SIZE < length) return std::nullopt;
        WalkedChunk chunk;
        chunk.id.assign(reinterpret_cast<const char*>(bytes.data() + pos), 4);
        chunk.data.assign(bytes.data() + pos + 8, bytes.data() + pos + 8 + length);
        container.chunks.push_back(std::move(chunk));
        pos += paddedChunkSize(length);
    }
    if (pos != bytes.size()) return std::nullopt;  // the last chunk's padding is part of the file
    return container;
}

// The raw rows of a BMP0 pixel stream, every block decompressed, or nothing when a block is malformed.
inline std::optional<std::vector<std::uint8_t>> decompressPixelStream(std::span<const std::uint8_t> stream) {
    if (stream.size() < STREAM_HEADER_SIZE) return std::nullopt;
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> block(STREAM_BLOCK_SIZE);
    std::size_t pos = STREAM_HEADER_SIZE;
    while (pos < stream.size()) {
        if (stream.size() - pos < BLOCK_HEADER_SIZE) return std::nullopt;
        const std::uint32_t length = readBE32(stream.data() + pos);
        pos += BLOCK_HEADER_SIZE;
        if (stream.size() - pos < length) return std::nullopt;
        const DecompressResult result = decompressBlock(stream.subspan(pos, length), block);
        if (result.status != DecompressStatus::Ok) return std::nullopt;
        raw.insert(raw.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(result.written));
        pos += length;
    }
    return raw;
}

}  // namespace zarp::test
