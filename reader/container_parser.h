// Queries on a ZARP container held in memory: validity, picture size, chunks and the ANIM table.
// Every function is safe for any bytes: a chunk, or an ANIM word, that would reach past the end of
// the data counts as absent. Pure apart from the assertion messages; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zarp {

// 1 when the data is at least a header long and starts with the magic, else 0.
int isContainer(std::span<const std::uint8_t> file);

// The header's BE32 width / height (as a signed 32-bit value) when the magic matches and the
// file is longer than its header; else -1.
std::int32_t containerWidth(std::span<const std::uint8_t> file);
std::int32_t containerHeight(std::span<const std::uint8_t> file);

// Position in the chunk sequence: the bytes from the current chunk to the end of the file.
struct ChunkCursor {
    std::span<const std::uint8_t> rest;
};

// The cursor at the first chunk (empty when the file is no longer than its header).
ChunkCursor firstChunk(std::span<const std::uint8_t> file);

// Cursor for a query that needs the chunks: reports line 243 when the magic does not match or
// the file is no longer than its header, and gives the cursor anyway.
ChunkCursor checkedFirstChunk(std::span<const std::uint8_t> file);

// The data of the n-th chunk (n from 1) whose id begins with prefix (at most 4 bytes), walking
// from the cursor; nothing when there are fewer such chunks or n is 0. A chunk whose data would
// reach past the end of the file ends the walk and is not counted.
std::optional<std::span<const std::uint8_t>> findNthChunk(ChunkCursor cursor, std::string_view prefix,
                                                          std::uint32_t n);

// Word 0 of the first ANIM chunk, or 1 when there is none (or it is too short to hold the word).
std::int32_t frameCount(std::span<const std::uint8_t> file);
// Word 1 of the first ANIM chunk, or -1.
std::int32_t loopCount(std::span<const std::uint8_t> file);
// The time word of frame index (0 <= index < word 0, compared unsigned), or -1.
std::int32_t frameTime(std::span<const std::uint8_t> file, std::int32_t index);

}  // namespace zarp
