/*
 * Maps key text onto files below one storage root and keeps a four-byte total there. SanitizePath
 * first reduces the text to a relative path; lookups then start from an open descriptor of the
 * root, not from a path string. OpenBeneath has the kernel confine the lookup and falls back to a
 * component-by-component walk where that call is unavailable. The path-opening functions report
 * failure as an empty descriptor with the cause in errno, so cleanup must not overwrite it. The
 * counter functions hold an exclusive lock for one read or one write.
 */
#include "animhost/storage/storage_paths.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zarp::animhost {

void StorageDescriptor::reset(int fd) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

// Two or more dots, then nothing but blanks: what a file system would fold into "..".
bool IsDotRun(std::string_view component) {
    // Trailing blanks are dropped before the dots are counted, so ".. " and "..." match, while
    // ".", "..a" and a component of blanks alone do not.
    std::size_t end = component.size();
    while (end > 0 && component[end - 1] == ' ') --end;
    std::size_t dots = 0;
    while (dots < end && component[dots] == '.') ++dots;
    return dots == end && dots >= 2;
}

// The components of a relative path, without empty and "." ones.
std::vector<std::string_view> MeaningfulComponents(std::string_view relative) {
    // The views point into the caller's text, which must outlive the returned vector.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The <= admits one last, possibly empty part at the end of the text; start then becomes size
    // + 1 and ends the loop. "a//./b" yields "a" and "b".
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

bool IsDirectory(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens one directory component below dirFd, refusing links and anything that is not a directory.
StorageDescriptor OpenChildDirectory(int dirFd, const std::string& name) {
    StorageDescriptor child(::openat(dirFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child && !IsDirectory(child.get())) {
        child.reset();
        // Set after reset(), because the close in there may change errno.
        errno = ENOTDIR;
    }
    return child;
}

long Openat2(int dirFd, const char* path, int flags, mode_t mode) {
    open_how how {};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    // The kernel itself rejects absolute paths, a ".." that climbs above dirFd, and a symbolic
    // link in any component, not just the last.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    return ::syscall(SYS_openat2, dirFd, path, &how, sizeof how);
}

}  // namespace

std::optional<std::string> SanitizePath(std::string_view path) {
    std::size_t colon = path.rfind(':');
    // The prefix up to the last colon goes before the leading separators do: "C:\a\b" becomes
    // "\a\b", then "a/b". In the other order a slash behind the colon would survive and make the
    // path absolute.
    if (colon != std::string_view::npos) path.remove_prefix(colon + 1);
    while (!path.empty() && (path.front() == '\\' || path.front() == '/')) path.remove_prefix(1);

    std::string result(path);
    for (char& c : result)
        if (c == '\\') c = '/';

    // Dot runs are looked for only after backslashes have become slashes, so "a\..\b" is refused
    // like "a/../b". Empty and "." components stay in the result; an empty result is valid and
    // means the root.
    std::size_t start = 0;
    while (start <= result.size()) {
        std::size_t end = result.find('/', start);
        if (end == std::string::npos) end = result.size();
        if (IsDotRun(std::string_view(result).substr(start, end - start))) return std::nullopt;
        start = end + 1;
    }
    return result;
}

bool IsRootPath(std::string_view relative) { return MeaningfulComponents(relative).empty(); }

// Compares components rather than text, so a leading "./" or a doubled slash cannot disguise the
// counter file. The same name inside a subdirectory is an ordinary path.
bool IsCounterPath(std::string_view relative) {
    auto parts = MeaningfulComponents(relative);
    return parts.size() == 1 && parts[0] == STORAGE_COUNTER_NAME;
}

// "a/b/c" gives "a/b" and "c"; "c" gives an empty parent, which OpenBeneath takes as the root. A
// trailing slash gives an empty leaf, which the caller has to reject.
SplitRelative SplitLastComponent(std::string_view relative) {
    std::size_t slash = relative.rfind('/');
    if (slash == std::string_view::npos) return {std::string(), std::string(relative)};
    return {std::string(relative.substr(0, slash)), std::string(relative.substr(slash + 1))};
}

std::string StorageRootFromEnvironment() {
    const char* explicitRoot = std::getenv(SHARED_OBJECTS_DIR_VARIABLE);
    if (explicitRoot && *explicitRoot) return explicitRoot;

    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
    if (dataHome && dataHome[0] == '/') return std::string(dataHome) + "/zarp/sharedobjects";

    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env) {
        home = env;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        // A return of 0 with found still null means the user has no entry. The strings live in
        // buffer, so the directory is copied into home before buffer goes away.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir && *found->pw_dir)
            home = found->pw_dir;
    }
    // OpenStorageRoot turns this empty string down with EINVAL.
    if (home.empty()) return {};
    return home + "/.local/share/zarp/sharedobjects";
}

StorageDescriptor OpenStorageRoot(const std::string& root, bool create) {
    if (root.empty()) {
        errno = EINVAL;
        return StorageDescriptor();
    }
    if (create) {
        // Each existing prefix fails with EEXIST, which is what we want to ignore.
        for (std::size_t slash = root.find('/', 1); slash != std::string::npos; slash = root.find('/', slash + 1))
            ::mkdir(root.substr(0, slash).c_str(), 0700);
        ::mkdir(root.c_str(), 0700);
    }
    // Results of mkdir are ignored because a directory that could not be made fails here. Links
    // within the root path itself are followed; only lookups below it refuse them.
    StorageDescriptor fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd;
}

StorageDescriptor OpenBeneathByWalk(int rootFd, std::string_view relative, int flags, mode_t mode) {
    auto parts = MeaningfulComponents(relative);
    if (parts.empty()) return StorageDescriptor(::openat(rootFd, ".", flags | O_CLOEXEC, mode));

    // Owns the directory reached so far, while dirFd merely borrows it. It starts empty, so the
    // caller's rootFd is never closed here.
    StorageDescriptor current;
    int dirFd = rootFd;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "..") {
            // The same error openat2 gives for an escape. The walk is stricter, though: it refuses
            // any "..", even one that would stay below the root.
            errno = EXDEV;
            return StorageDescriptor();
        }
        StorageDescriptor next = OpenChildDirectory(dirFd, std::string(parts[i]));
        if (!next) return next;
        current = std::move(next);
        dirFd = current.get();
    }
    std::string leaf(parts.back());
    if (leaf == "..") {
        errno = EXDEV;
        return StorageDescriptor();
    }
    StorageDescriptor result(::openat(dirFd, leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    if (result && (flags & O_PATH) && !(flags & O_NOFOLLOW)) {
        // O_PATH with O_NOFOLLOW hands out the link itself; the caller asked for no links at all.
        struct stat st {};
        if (::fstat(result.get(), &st) != 0 || S_ISLNK(st.st_mode)) {
            result.reset();
            errno = ELOOP;
        }
    }
    return result;
}

StorageDescriptor OpenBeneath(int rootFd, std::string_view relative, int flags, mode_t mode) {
    // openat2 fails on an empty path, so the root is spelled ".".
    std::string path = IsRootPath(relative) ? std::string(".") : std::string(relative);
    long fd = Openat2(rootFd, path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return StorageDescriptor(static_cast<int>(fd));
    // ENOSYS: kernel before 5.6. EPERM: a seccomp filter that does not know the call. A genuine
    // EPERM is reproduced by the walk, so falling back costs nothing but time.
    if (errno == ENOSYS || errno == EPERM) return OpenBeneathByWalk(rootFd, relative, flags, mode);
    return StorageDescriptor();
}

StorageDescriptor MakeDirectoriesBeneath(int rootFd, std::string_view relative) {
    // A second descriptor for the root, so that current can be replaced on the way down without
    // closing the caller's.
    StorageDescriptor current(::openat(rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current) return current;
    for (std::string_view part : MeaningfulComponents(relative)) {
        if (part == "..") {
            errno = EXDEV;
            return StorageDescriptor();
        }
        std::string name(part);
        ::mkdirat(current.get(), name.c_str(), 0700);  // EEXIST is fine; anything else shows in the open
        // The next level is made relative to this opened directory, so swapping a parent for a
        // link cannot redirect it. On failure, directories already made stay.
        StorageDescriptor next = OpenChildDirectory(current.get(), name);
        if (!next) return next;
        current = std::move(next);
    }
    return current;
}

// Creates the file when absent, even for reading, and returns it locked; closing the descriptor
// releases the lock. O_NONBLOCK keeps the open from hanging on a FIFO put in its place.
StorageDescriptor OpenCounterFile(int rootFd, bool forWriting) {
    const int flags = (forWriting ? O_WRONLY : O_RDONLY) | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    constexpr int MAX_RETRIES = 10;
    for (int attempt = 0;; ++attempt) {
        StorageDescriptor fd(::openat(rootFd, STORAGE_COUNTER_NAME, flags, 0600));
        if (!fd) return fd;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return StorageDescriptor();
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
        // Attempts 0 to 10 with 10 ms between them: a lock held elsewhere is given up after about
        // 100 ms.
        if (errno != EWOULDBLOCK || attempt >= MAX_RETRIES) return StorageDescriptor();
        fd.reset();
        timespec wait {0, 10'000'000};
        // When a signal interrupts the sleep, nanosleep stores the remaining time in wait, so the
        // loop sleeps only the rest.
        while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
    }
}

std::optional<std::uint32_t> ReadCounterFile(int rootFd) {
    StorageDescriptor fd = OpenCounterFile(rootFd, false);
    if (!fd) return std::nullopt;
    unsigned char bytes[4];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::pread(fd.get(), bytes + got, sizeof bytes - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // A file just created by the open is empty and so counts as 0, which differs from nullopt, the
    // unknown total.
    if (got < sizeof bytes) return 0u;
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool WriteCounterFile(int rootFd, std::uint32_t value) {
    StorageDescriptor fd = OpenCounterFile(rootFd, true);
    if (!fd) return false;
    // Least significant byte first on any host, matching ReadCounterFile: 513 is stored as 1, 2,
    // 0, 0. The four bytes are overwritten in place, so no truncation is needed.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    std::size_t put = 0;
    while (put < sizeof bytes) {
        ssize_t n = ::pwrite(fd.get(), bytes + put, sizeof bytes - put, static_cast<off_t>(put));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        put += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace zarp::animhost
