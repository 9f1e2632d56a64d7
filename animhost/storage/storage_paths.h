// The shared-object tree on disk: where its root lies, how a key becomes a path below it, how files
// and directories beneath the root are opened without ever leaving it, and the storage.dat counter.
// Every function here is safe on untrusted paths and single-threaded per call (no shared state).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sys/types.h>

namespace zarp::animhost {

// Owns one file descriptor; -1 is none.
class StorageDescriptor {
public:
    StorageDescriptor() noexcept = default;
    explicit StorageDescriptor(int fd) noexcept : fd_(fd) {}
    StorageDescriptor(StorageDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    StorageDescriptor& operator=(StorageDescriptor&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    StorageDescriptor(const StorageDescriptor&) = delete;
    StorageDescriptor& operator=(const StorageDescriptor&) = delete;
    ~StorageDescriptor() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    void reset(int fd = -1) noexcept;
    int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

inline constexpr const char* STORAGE_COUNTER_NAME = "storage.dat";
inline constexpr const char* SHARED_OBJECTS_DIR_VARIABLE = "ZARP_SHARED_OBJECTS_DIR";

// Turns a location (or a location/name pair) into a path relative to the root: drops everything
// through the last colon, drops leading '\' and '/', turns '\' into '/'. Refuses (nullopt) a path with
// a component made only of two or more dots, trailing spaces allowed. An empty result is the root.
std::optional<std::string> SanitizePath(std::string_view path);

// True when a sanitized relative path names the root itself ("", ".", "./.", ...).
bool IsRootPath(std::string_view relative);

// True when a sanitized relative path names the counter file directly in the root.
bool IsCounterPath(std::string_view relative);

// A sanitized relative path split at its last separator: the parent (possibly empty = root) and leaf.
struct SplitRelative {
    std::string parent;
    std::string leaf;
};
SplitRelative SplitLastComponent(std::string_view relative);

// The root of the tree: $ZARP_SHARED_OBJECTS_DIR when set and non-empty, else
// $XDG_DATA_HOME/zarp/sharedobjects (absolute XDG_DATA_HOME only), else $HOME/.local/share/zarp/sharedobjects.
// Empty when none of these can be determined. Reads the environment; not thread-safe against setenv.
std::string StorageRootFromEnvironment();

// Opens the root directory (O_PATH). With create, makes it and any missing parent with mode 0700 first.
// The root path itself is trusted and may go through symbolic links; nothing below it may.
StorageDescriptor OpenStorageRoot(const std::string& root, bool create);

// Opens a path relative to the root without leaving it and without following any symbolic link:
// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, falling back to OpenBeneathByWalk when the
// kernel (or a sandbox) refuses openat2 itself. Fails (invalid descriptor, errno set) on "..".
StorageDescriptor OpenBeneath(int rootFd, std::string_view relative, int flags, mode_t mode = 0);

// The fallback: walks component by component with openat(O_NOFOLLOW), each directory checked with fstat.
StorageDescriptor OpenBeneathByWalk(int rootFd, std::string_view relative, int flags, mode_t mode = 0);

// Makes every missing directory of a relative path below the root (mode 0700), never through links,
// and returns the last one opened as a directory (O_PATH), or an invalid descriptor when any component
// exists as something else or cannot be made.
StorageDescriptor MakeDirectoriesBeneath(int rootFd, std::string_view relative);

// Opens storage.dat in the root, creating it empty when missing, and takes an exclusive non-blocking
// lock; while another opener holds the lock it retries up to 10 times, 10 ms apart.
StorageDescriptor OpenCounterFile(int rootFd, bool forWriting);

// The counter: nullopt when the file cannot be opened; 0 when it holds fewer than 4 bytes.
std::optional<std::uint32_t> ReadCounterFile(int rootFd);

// Writes the 4 little-endian bytes at offset 0, leaving any later bytes alone. False on failure.
bool WriteCounterFile(int rootFd, std::uint32_t value);

}  // namespace zarp::animhost
