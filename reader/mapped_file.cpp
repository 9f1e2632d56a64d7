/*
 * Maps a whole regular file read-only and hands the mapping to an owner that unmaps it. In mapFile
 * the descriptor closes on every return path, while the mapping lives on in the returned
 * MappedFile. A null data_ means that nothing is owned: the state after a move, a release or an
 * empty file.
 */
#include "reader/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "reader/whole_file.h"

namespace zarp {
namespace {

// Closes the descriptor when mapping is done: the mapping keeps the file alive by itself.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    // Without this test, a self-move would unmap the pages and leave the object empty.
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    // Cleared so that a second release does nothing instead of unmapping the same range again.
    data_ = nullptr;
    size_ = 0;
}

std::optional<MappedFile> mapFile(const char* path) {
    if (path == nullptr) return std::nullopt;
    const Descriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > MAX_FILE_BYTES) return std::nullopt;
    if (size == 0) return MappedFile();  // mmap refuses a length of 0
    void* data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    // mmap signals failure with MAP_FAILED, which is not a null pointer, so a null test would miss
    // it.
    if (data == MAP_FAILED) return std::nullopt;
    // Frames are read front to back once: let the kernel read ahead.
    ::madvise(data, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
    return MappedFile(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size));
}

}  // namespace zarp
