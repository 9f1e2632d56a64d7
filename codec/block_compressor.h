// Greedy LZ77 coder of one block into the block bit stream: a two-byte-key index of positions,
// a repeat-offset shortcut and a one-byte length bonus for offsets beyond FAR_MATCH_OFFSET.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec/token_trace.h"

namespace zarp {

// Positions are 16-bit, so a block holds at most this many bytes.
inline constexpr std::size_t MAX_COMPRESSOR_BLOCK = 65536;

// Positions 0 .. N-2 of a block sorted by (byte at p, byte at p+1, p), and for each byte value
// the index of the first sorted position starting with it (0 when none does).
struct MatchIndex {
    std::span<const std::uint8_t> block;
    std::vector<std::uint16_t> sorted;
    std::array<std::uint16_t, 256> first{};
};

// Builds the index of `block` (at most MAX_COMPRESSOR_BLOCK bytes), reusing index's storage.
// The index refers to `block`, which must outlive it.
void buildMatchIndex(std::span<const std::uint8_t> block, MatchIndex& index);
MatchIndex buildMatchIndex(std::span<const std::uint8_t> block);

struct Match {
    std::optional<std::size_t> position;  // earlier position the match copies from, none if no match
    std::size_t length = 0;
};

// The longest earlier match for position p (p < block size); among equal lengths the nearest.
// Matches of two bytes reaching further back than FAR_MATCH_OFFSET do not count.
Match findLongestMatch(const MatchIndex& index, std::size_t p);

// Number of leading positions where a[i] == b[i], stopping at the first difference or when
// a + i reaches end. The caller guarantees a, b and everything up to end are readable, with b < a.
std::size_t matchLength(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* end);

// Compresses `source` (at most MAX_COMPRESSOR_BLOCK bytes) into `destination`. Succeeds, returning
// the stream length, exactly when the whole stream is at most destination.size() - 1 bytes; then
// and only then is its trace left in `trace` (when not null). Never writes at or beyond
// destination.size() - 1. Thread-safe for distinct arguments.
std::optional<std::size_t> compressBlock(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                                         TokenTrace* trace);

// As compressBlock, but succeeds when the whole stream fits in destination.size() bytes
// (no spare byte). The stream writer uses it to store blocks up to their worst case.
std::optional<std::size_t> compressBlockWithin(std::span<const std::uint8_t> source,
                                               std::span<std::uint8_t> destination, TokenTrace* trace);

// The longest stream compressBlock can produce for n raw bytes (all literals, plus the end
// marker); compressBlock always succeeds with a destination of
// maxCompressedBlockSize(n) + 1 bytes, compressBlockWithin with maxCompressedBlockSize(n).
constexpr std::size_t maxCompressedBlockSize(std::size_t n) {
    // n literal bits + 1 + 48 end marker bits in flag bytes; n data bytes and the final 255.
    return n + 1 + (n + 49 + 7) / 8;
}

}  // namespace zarp
