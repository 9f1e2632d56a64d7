/*
 * Gathers chunk records in a list and serialises them in list order behind a 16-byte header, each
 * as id, big-endian length, data and zero padding to a multiple of four. A record either owns a
 * copy of its data or only views the caller's bytes, which must then stay alive until the last
 * serialise. serialisedSize computes the layout that serialise writes, so the two must change
 * together.
 */
#include "converter/container_builder.h"

#include <algorithm>
#include <cstring>

#include "container/zarp_format.h"

namespace zarp {

// A short id is filled up with blanks and a long one is cut to the size of id_.
ChunkRecord::ChunkRecord(std::string_view id, std::span<const std::uint8_t> data, bool copy) : owned_(copy) {
    id_.fill(' ');
    std::copy_n(id.begin(), std::min(id.size(), id_.size()), id_.begin());
    if (copy) {
        copy_.assign(data.begin(), data.end());
        data_ = copy_;
    } else {
        data_ = data;
    }
}

ChunkRecord::ChunkRecord(ChunkRecord&& other) noexcept
    : id_(other.id_), copy_(std::move(other.copy_)), data_(other.data_), owned_(other.owned_) {
    // The vector's move keeps its buffer, so data_ still points at the owned bytes.
    other.copy_.clear();
    other.data_ = {};
    other.owned_ = false;
}

ChunkRecord& ChunkRecord::operator=(ChunkRecord&& other) noexcept {
    // Without this test a self-move would reach the clearing below and lose the record's own data.
    if (this != &other) {
        id_ = other.id_;
        copy_ = std::move(other.copy_);
        data_ = other.data_;
        owned_ = other.owned_;
        other.copy_.clear();
        other.data_ = {};
        other.owned_ = false;
    }
    return *this;
}

ChunkList::ChunkList(std::int32_t width, std::int32_t height) : width_(width), height_(height) {}

void ChunkList::setSize(std::int32_t width, std::int32_t height) {
    width_ = width;
    height_ = height;
}

bool appendChunk(ChunkList& list, ChunkRecord&& record) {
    return insertChunk(list, std::move(record), list.records_.size());
}

bool insertChunk(ChunkList& list, ChunkRecord&& record, std::size_t index) {
    // The checks come before the move, so a refused record stays intact with the caller. An index
    // equal to the count is valid and appends.
    if (list.records_.size() >= MAX_CHUNK_RECORDS || record.length() > MAX_CHUNK_LENGTH ||
        index > list.records_.size())
        return false;
    list.records_.insert(list.records_.begin() + static_cast<std::ptrdiff_t>(index), std::move(record));
    return true;
}

const ChunkRecord* findChunk(const ChunkList& list, std::string_view id) {
    for (const ChunkRecord& r : list.records())
        if (r.id() == id) return &r;
    return nullptr;
}

std::size_t countChunks(const ChunkList& list, std::string_view id) {
    return static_cast<std::size_t>(
        std::count_if(list.records().begin(), list.records().end(), [&](const ChunkRecord& r) { return r.id() == id; }));
}

std::size_t countChunks(const ChunkList& list) { return list.count(); }

std::size_t serialisedSize(const ChunkRecord& record) { return paddedChunkSize(static_cast<std::uint32_t>(record.length())); }

std::size_t serialisedSize(const ChunkList& list) {
    std::size_t total = HEADER_SIZE;
    for (const ChunkRecord& r : list.records()) total += serialisedSize(r);
    return total;
}

std::optional<std::size_t> serialise(const ChunkList& list, std::span<std::uint8_t> destination) {
    const std::size_t total = serialisedSize(list);
    // Checked before the first write, so a destination that is too small is left untouched.
    if (destination.size() < total) return std::nullopt;
    std::uint8_t* out = destination.data();
    std::copy(MAGIC.begin(), MAGIC.end(), out);
    writeBE32(out + 8, static_cast<std::uint32_t>(list.width()));
    writeBE32(out + 12, static_cast<std::uint32_t>(list.height()));
    out += HEADER_SIZE;
    for (const ChunkRecord& r : list.records()) {
        const std::size_t size = serialisedSize(r);
        std::copy(r.id().begin(), r.id().end(), out);
        // The stored length leaves out the padding: 5 data bytes are recorded as 5, followed by
        // three zeros, and out advances by 8 + 8 = 16.
        writeBE32(out + 4, static_cast<std::uint32_t>(r.length()));
        if (r.length() != 0) std::memcpy(out + CHUNK_HEADER_SIZE, r.data().data(), r.length());
        // Padding is written as zero so equal input gives equal files.
        std::fill(out + CHUNK_HEADER_SIZE + r.length(), out + size, std::uint8_t{0});
        out += size;
    }
    return total;
}

std::vector<std::uint8_t> serialise(const ChunkList& list) {
    std::vector<std::uint8_t> block(serialisedSize(list));
    serialise(list, block);
    return block;
}

void releaseChunks(ChunkList& list) { list.records_.clear(); }

}  // namespace zarp
