/*
 * Answers header and ANIM queries by reading big-endian words straight from the caller's bytes,
 * keeping no state between calls. Picture size comes from fixed header offsets; the ANIM queries
 * go through the chunk walk in findNthChunk, which returns views into the input, so a result is
 * valid only while those bytes are. A bad header is reported but does not stop an ANIM query,
 * which falls back to its default if the walk finds nothing.
 */
#include "reader/container_parser.h"

#include "container/zarp_format.h"
#include "reader/assertion_report.h"

namespace zarp {
namespace {

bool hasMagic(std::span<const std::uint8_t> file) {
    return file.size() >= HEADER_SIZE && startsWithText(file.data(), MAGIC);
}

std::int32_t headerWord(std::span<const std::uint8_t> file, std::size_t offset) {
    if (!hasMagic(file) || file.size() <= HEADER_SIZE) return -1;
    return static_cast<std::int32_t>(readBE32(file.data() + offset));
}

// Word i of the first ANIM chunk, when the chunk holds it.
std::optional<std::uint32_t> animWord(std::span<const std::uint8_t> file, std::uint64_t i) {
    const auto anim = findNthChunk(checkedFirstChunk(file), CHUNK_ANIM, 1);
    // Counts whole words only: an 11-byte chunk gives 11 / 4 = 2, so words 0 and 1 exist and word
    // 2 is absent.
    if (!anim || anim->size() / 4 <= i) return std::nullopt;
    return readBE32(anim->data() + 4 * i);
}

}  // namespace

int isContainer(std::span<const std::uint8_t> file) { return hasMagic(file) ? 1 : 0; }

std::int32_t containerWidth(std::span<const std::uint8_t> file) { return headerWord(file, 8); }

std::int32_t containerHeight(std::span<const std::uint8_t> file) { return headerWord(file, 12); }

ChunkCursor firstChunk(std::span<const std::uint8_t> file) {
    if (file.size() <= HEADER_SIZE) return {};
    return {file.subspan(HEADER_SIZE)};
}

ChunkCursor checkedFirstChunk(std::span<const std::uint8_t> file) {
    if (!hasMagic(file) || file.size() <= HEADER_SIZE) reportAssertion(LINE_BAD_HEADER);
    return firstChunk(file);
}

std::optional<std::span<const std::uint8_t>> findNthChunk(ChunkCursor cursor, std::string_view prefix,
                                                          std::uint32_t n) {
    // A longer prefix would be compared against the length field at offset 4.
    if (n == 0 || prefix.size() > 4) return std::nullopt;
    std::span<const std::uint8_t> rest = cursor.rest;
    std::uint32_t found = 0;
    while (rest.size() >= CHUNK_HEADER_SIZE) {
        const std::uint32_t length = readBE32(rest.data() + 4);
        // A chunk cut short by the end of the file has no usable data, and nothing follows it.
        if (length > rest.size() - CHUNK_HEADER_SIZE) return std::nullopt;
        // The increment runs only on a prefix match, so other chunks are not counted.
        if (startsWithText(rest.data(), prefix) && ++found == n) return rest.subspan(CHUNK_HEADER_SIZE, length);
        const std::size_t padded = paddedChunkSize(length);
        // The last chunk may lack its padding; stopping here keeps subspan within rest.
        if (padded >= rest.size()) break;
        rest = rest.subspan(padded);
    }
    return std::nullopt;
}

std::int32_t frameCount(std::span<const std::uint8_t> file) {
    const auto count = animWord(file, 0);
    return count ? static_cast<std::int32_t>(*count) : 1;
}

std::int32_t loopCount(std::span<const std::uint8_t> file) {
    const auto loops = animWord(file, 1);
    return loops ? static_cast<std::int32_t>(*loops) : -1;
}

std::int32_t frameTime(std::span<const std::uint8_t> file, std::int32_t index) {
    const auto anim = findNthChunk(checkedFirstChunk(file), CHUNK_ANIM, 1);
    if (!anim || anim->size() < 4) return -1;
    const auto i = static_cast<std::uint32_t>(index);  // a negative index becomes huge and fails
    if (i >= readBE32(anim->data())) return -1;
    // Time words sit two apart from word 3: index 2 reads word 7, so the chunk needs 32 bytes. The
    // 64-bit sum cannot wrap for a huge index.
    const std::uint64_t word = 3 + 2 * std::uint64_t{i};
    if (anim->size() / 4 <= word) return -1;
    return static_cast<std::int32_t>(readBE32(anim->data() + 4 * word));
}

}  // namespace zarp
