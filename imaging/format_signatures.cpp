// Signature tests for format detection. They look at a few leading bytes only (WBMP, which has
// no magic number, is checked structurally); the decoders verify everything else.
#include <cstring>

#include "imaging/decoded_frame.h"
#include "imaging/wbmp_header.h"

namespace zarp::imaging {

namespace {

bool startsWith(std::span<const std::uint8_t> bytes, const void* magic, std::size_t size) {
    return bytes.size() >= size && std::memcmp(bytes.data(), magic, size) == 0;
}

}  // namespace

bool looksLikeBmp(std::span<const std::uint8_t> bytes) {
    return startsWith(bytes, "BM", 2);
}

bool looksLikeJpeg(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t soi[] = {0xFF, 0xD8, 0xFF};
    return startsWith(bytes, soi, sizeof soi);
}

bool looksLikeGif(std::span<const std::uint8_t> bytes) {
    return startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6);
}

bool looksLikePng(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return startsWith(bytes, signature, sizeof signature);
}

bool looksLikeWbmp(std::span<const std::uint8_t> bytes) {
    return parseWbmpHeader(bytes).has_value();
}

}  // namespace zarp::imaging
