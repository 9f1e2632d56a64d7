/*
 * Opens the file, judges its kind and size through the open handle, then fills a buffer of exactly
 * that size with a single read.
 */
#include "reader/whole_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>

namespace zarp {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::optional<FileContents> readWholeFile(const char* path) {
    if (path == nullptr) return std::nullopt;
    FileHandle file(std::fopen(path, "rb"));
    if (!file) return std::nullopt;
    struct stat info {};
    // Asking the handle, not the path, ties the answer to the file actually opened, even if the
    // path is replaced meanwhile.
    if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > MAX_FILE_BYTES) return std::nullopt;

    FileContents contents;
    try {
        contents.storage.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // An empty file skips the read and gives empty contents, not a failure.
    if (size > 0 && std::fread(contents.storage.data(), 1, contents.storage.size(), file.get()) != size)
        return std::nullopt;
    return contents;
}

}  // namespace zarp
