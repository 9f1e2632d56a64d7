// Reading a container file into memory in one piece. The reader takes a copy rather than a
// mapping: another process cutting the file short (a converter rewriting it) would make a mapped
// page fault inside the Java VM, and for frames the copy costs no more than mapping did.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarp {

// The bytes of one file; owns them.
struct FileContents {
    std::vector<std::uint8_t> storage;
    std::span<const std::uint8_t> bytes() const { return storage; }
};

// Reads the whole file at path (binary). Gives nothing when the path is null, the file cannot be
// opened, memory for it cannot be had or fewer bytes arrive than its size; callers treat all of
// these alike. Files larger than MAX_FILE_BYTES are refused. Thread-safe.
inline constexpr std::uint64_t MAX_FILE_BYTES = std::uint64_t{1} << 31;
std::optional<FileContents> readWholeFile(const char* path);

}  // namespace zarp
