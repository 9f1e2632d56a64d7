// In-memory list of the chunks of one container and its serialisation behind the 16-byte header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zarp {

inline constexpr std::size_t MAX_CHUNKS = 1024;
// A list keeps at most this many records; appends and inserts beyond it are refused.
inline constexpr std::size_t MAX_CHUNK_RECORDS = MAX_CHUNKS - 1;
// The largest data length a record may state (its length field is a signed 32-bit value).
inline constexpr std::size_t MAX_CHUNK_LENGTH = 0x7FFFFFFF;

// One chunk. An owned record keeps its own copy of the data; a non-owned one refers to the
// caller's bytes, which must stay alive and unchanged until the list has been serialised.
// Records are movable, not copyable.
class ChunkRecord {
public:
    // `id` gives the four id characters (a shorter id is padded with blanks, a longer one cut).
    // With `copy` the data is copied into the record, otherwise only referred to.
    ChunkRecord(std::string_view id, std::span<const std::uint8_t> data, bool copy);

    // A moved-from record is empty and not owned.
    ChunkRecord(ChunkRecord&& other) noexcept;
    ChunkRecord& operator=(ChunkRecord&& other) noexcept;
    ChunkRecord(const ChunkRecord&) = delete;
    ChunkRecord& operator=(const ChunkRecord&) = delete;

    std::string_view id() const { return {id_.data(), id_.size()}; }
    std::span<const std::uint8_t> data() const { return data_; }
    bool owned() const { return owned_; }
    std::size_t length() const { return data_.size(); }

private:
    std::array<char, 4> id_{};
    std::vector<std::uint8_t> copy_;   // the owned bytes, empty when not owned
    std::span<const std::uint8_t> data_;
    bool owned_ = false;
};

// The chunks of one container in container order, with the picture size for the header.
// Not thread-safe; one list per conversion.
class ChunkList {
public:
    ChunkList(std::int32_t width, std::int32_t height);

    void setSize(std::int32_t width, std::int32_t height);
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

    std::size_t count() const { return records_.size(); }
    std::span<const ChunkRecord> records() const { return records_; }

private:
    friend bool appendChunk(ChunkList& list, ChunkRecord&& record);
    friend bool insertChunk(ChunkList& list, ChunkRecord&& record, std::size_t index);
    friend void releaseChunks(ChunkList& list);

    std::vector<ChunkRecord> records_;
    std::int32_t width_;
    std::int32_t height_;
};

// Stores the record after the last one. Returns false and leaves both the list and the record
// untouched (the caller still owns it) when the list already holds MAX_CHUNK_RECORDS records or
// the record is longer than MAX_CHUNK_LENGTH.
bool appendChunk(ChunkList& list, ChunkRecord&& record);

// Stores the record at `index` (0 <= index <= count), moving later records up by one. Refuses,
// as appendChunk does, a full list, an over-long record and an index above count.
bool insertChunk(ChunkList& list, ChunkRecord&& record, std::size_t index);

// The first record whose id equals `id`, or nullptr. The pointer is valid until the list changes.
const ChunkRecord* findChunk(const ChunkList& list, std::string_view id);

// Records whose id equals `id`; without an id, all records.
std::size_t countChunks(const ChunkList& list, std::string_view id);
std::size_t countChunks(const ChunkList& list);

// Bytes a record takes in the file: 8 framing bytes plus its data padded to a multiple of 4.
std::size_t serialisedSize(const ChunkRecord& record);
// The header plus every record.
std::size_t serialisedSize(const ChunkList& list);

// Writes header and records into `destination`; padding bytes are written as zero.
// Returns the bytes written (serialisedSize(list)), or nullopt and writes nothing when
// `destination` is smaller than that.
std::optional<std::size_t> serialise(const ChunkList& list, std::span<std::uint8_t> destination);
// Convenience: the whole container as a new buffer.
std::vector<std::uint8_t> serialise(const ChunkList& list);

// Releases every record (owned copies included); the list is empty afterwards.
void releaseChunks(ChunkList& list);

}  // namespace zarp
