// A container file mapped into memory for reading, instead of copied into a buffer of its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zarp {

// Owns one read-only mapping of a whole file and unmaps it when destroyed; moves, never copies.
// The mapping shows the file as it was opened: a file cut short by another process while it is
// mapped would fault on the cut pages, as with any mapped reader.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    friend std::optional<MappedFile> mapFile(const char* path);
    MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    void release();

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Maps the regular file at path. Gives nothing in the cases readWholeFile gives nothing (null
// path, a file that cannot be opened or is not a regular file, more than MAX_FILE_BYTES, or a
// mapping that fails); an empty file gives an empty mapping. Thread-safe.
std::optional<MappedFile> mapFile(const char* path);

}  // namespace zarp
