#include "animhost/storage/shared_object_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "animhost/storage/storage_paths.h"

namespace zarp::animhost {
namespace {

struct DirectoryCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

struct ListedEntry {
    std::string name;
    bool isDirectory = false;
    bool isRegular = false;
    std::uint64_t size = 0;
};

enum class ListResult { Listed, Missing, Failed };

// Lists a directory below the root, "." and ".." left out, sorted by name so that "listing order"
// is the same on every file system (readdir order on Linux is arbitrary).
ListResult ListDirectory(int rootFd, std::string_view relative, std::vector<ListedEntry>& entries) {
    StorageDescriptor fd = OpenBeneath(rootFd, relative, O_RDONLY | O_DIRECTORY);
    if (!fd) return errno == ENOENT ? ListResult::Missing : ListResult::Failed;
    DirectoryHandle dir(::fdopendir(fd.get()));
    if (!dir) return ListResult::Failed;
    static_cast<void>(fd.release());  // the DIR owns it now
    const int dirFd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0) return ListResult::Failed;
            break;
        }
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        struct stat st {};
        if (::fstatat(dirFd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // went away while we listed
            return ListResult::Failed;
        }
        ListedEntry entry;
        entry.name = item->d_name;
        entry.isDirectory = S_ISDIR(st.st_mode);
        entry.isRegular = S_ISREG(st.st_mode);
        entry.size = entry.isDirectory ? 0 : static_cast<std::uint64_t>(st.st_size);
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
    return ListResult::Listed;
}

// Names the store itself can never produce (sanitizing would change them): left to whoever put them
// there, so that a walk path always maps back onto the same file.
bool IsForeignName(const std::string& name) {
    return name.find(':') != std::string::npos || name.find('\\') != std::string::npos;
}

// A new object is written beside the old one under this suffix and renamed over it, so a write
// cut short by a crash leaves the old object whole. The colon keeps it apart from every object name.
constexpr std::string_view PARTIAL_SUFFIX = ":writing";

// Present in the root while a change to the objects may not be in the counter yet; a store that
// finds it on opening recomputes the counter from the tree.
constexpr const char* PENDING_MARKER_NAME = "storage.dat:pending";

bool IsPartialName(std::string_view name) {
    return name.size() > PARTIAL_SUFFIX.size() && name.ends_with(PARTIAL_SUFFIX);
}

// The counter file and the marker are not objects of the root location: they are never listed,
// sized or deleted as one.
bool IsCounterInRoot(std::string_view directory, const std::string& name) {
    return (name == STORAGE_COUNTER_NAME || name == PENDING_MARKER_NAME) && IsRootPath(directory);
}

void MarkPending(int rootFd) {
    StorageDescriptor marker(::openat(rootFd, PENDING_MARKER_NAME, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

void ClearPending(int rootFd) { ::unlinkat(rootFd, PENDING_MARKER_NAME, 0); }

bool IsPending(int rootFd) {
    struct stat st {};
    return ::fstatat(rootFd, PENDING_MARKER_NAME, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The bytes of every regular file of the tree except the counter, the marker and partial writes:
// what the counter must say. Nullopt when a directory cannot be listed.
std::optional<std::uint64_t> SumObjectBytes(int rootFd, const std::string& directory, int depth = 0);

// Opens an existing regular object file with an exclusive non-blocking lock. A file another opener
// holds, a link or anything but a regular file gives an invalid descriptor.
StorageDescriptor OpenObjectLocked(int rootFd, std::string_view relative) {
    StorageDescriptor fd = OpenBeneath(rootFd, relative, O_RDONLY | O_NONBLOCK);
    if (!fd) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return StorageDescriptor();
    return fd;
}

// An entry's object file, opened and locked for reading. Nothing when the entry has no path (the
// caller fails); an invalid descriptor when the object is missing or another opener holds it.
std::optional<std::uint64_t> SumObjectBytes(int rootFd, const std::string& directory, int depth) {
    constexpr int MAX_DEPTH = 64;  // the tree is ours; anything deeper was not made by a store
    if (depth > MAX_DEPTH) return std::nullopt;
    std::vector<ListedEntry> entries;
    const ListResult listed = ListDirectory(rootFd, directory, entries);
    if (listed == ListResult::Missing) return 0;
    if (listed == ListResult::Failed) return std::nullopt;
    std::uint64_t total = 0;
    for (const ListedEntry& item : entries) {
        if (item.isDirectory) {
            const auto below = SumObjectBytes(rootFd, directory + "/" + item.name, depth + 1);
            if (!below) return std::nullopt;
            total += *below;
        } else if (item.isRegular && !IsPartialName(item.name) && !IsCounterInRoot(directory, item.name)) {
            total += item.size;
        }
    }
    return total;
}

std::optional<StorageDescriptor> OpenEntryForReading(const std::string& root, const StoreEntry& entry) {
    auto relative = SanitizePath(entry.relativePath());
    if (!relative) return std::nullopt;
    StorageDescriptor rootFd = OpenStorageRoot(root, false);
    if (!rootFd) return StorageDescriptor();
    return OpenObjectLocked(rootFd.get(), *relative);
}

// Last access is ours to keep: relatime and noatime mounts would otherwise make LRU meaningless.
void MarkAccessed(int fd) {
    const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    ::futimens(fd, times);
}

std::optional<timespec> AccessTime(int rootFd, const StoreEntry& entry) {
    auto relative = SanitizePath(entry.relativePath());
    if (!relative) return std::nullopt;
    StorageDescriptor fd = OpenObjectLocked(rootFd, *relative);
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) return std::nullopt;
    return st.st_atim;
}

bool Earlier(const std::optional<timespec>& a, const std::optional<timespec>& b) {
    if (!a) return false;
    if (!b) return true;
    return a->tv_sec < b->tv_sec || (a->tv_sec == b->tv_sec && a->tv_nsec < b->tv_nsec);
}

// The parent directory of a sanitized path, opened beneath the root, and the leaf inside it.
struct ParentAndLeaf {
    StorageDescriptor parent;
    std::string leaf;
};
std::optional<ParentAndLeaf> OpenParent(int rootFd, std::string_view relative) {
    SplitRelative split = SplitLastComponent(relative);
    if (split.leaf.empty() || split.leaf == "." || split.leaf == "..") return std::nullopt;
    StorageDescriptor parent = OpenBeneath(rootFd, split.parent, O_PATH | O_DIRECTORY);
    if (!parent) return std::nullopt;
    return ParentAndLeaf {std::move(parent), std::move(split.leaf)};
}

}  // namespace

std::unique_ptr<StoreEntry> SharedObjectStore::MakeEntry(const char* location, const char* name) {
    if (!location || !name) return nullptr;
    auto directory = SanitizePath(location);
    if (!directory) return nullptr;
    auto entry = std::make_unique<StoreEntry>(std::move(*directory), std::string(name));
    // Refuse the whole key before anything is created: a name can also climb out or hit the counter.
    auto objectPath = SanitizePath(entry->relativePath());
    if (!objectPath || IsCounterPath(*objectPath)) return nullptr;
    if (!EnsureDirectory(entry->directory)) return nullptr;
    return entry;
}

bool SharedObjectStore::EnsureDirectory(std::string_view relative) {
    StorageDescriptor root = OpenStorageRoot(root_, true);
    if (!root) return false;
    return static_cast<bool>(MakeDirectoriesBeneath(root.get(), relative));
}

StoreSize SharedObjectStore::EntrySize(const StoreEntry& entry) {
    auto fd = OpenEntryForReading(root_, entry);
    if (!fd) return {StoreStatus::Refused, 0};
    struct stat st {};
    if (*fd && ::fstat(fd->get(), &st) == 0) return {StoreStatus::Ok, static_cast<std::uint32_t>(st.st_size)};
    return {StoreStatus::Ok, 0};
}

StoreRead SharedObjectStore::ReadEntry(const StoreEntry& entry, std::span<std::uint8_t> buffer) {
    auto opened = OpenEntryForReading(root_, entry);
    if (!opened) return {StoreStatus::Refused, 0};
    if (!*opened) return {StoreStatus::Ok, 0};
    const StorageDescriptor& fd = *opened;

    std::size_t got = 0;
    StoreStatus status = StoreStatus::Ok;
    while (got < buffer.size()) {
        ssize_t n = ::read(fd.get(), buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            status = StoreStatus::DiskError;
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    MarkAccessed(fd.get());
    return {status, static_cast<std::uint32_t>(got)};
}

StoreStatus SharedObjectStore::WriteEntry(const StoreEntry& entry, std::span<const std::uint8_t> data) {
    if (data.empty()) return StoreStatus::EmptyObject;
    if (data.size() > std::numeric_limits<std::uint32_t>::max()) return StoreStatus::NoRoom;
    const auto length = static_cast<std::uint32_t>(data.size());
    auto relative = SanitizePath(entry.relativePath());
    if (!relative) return StoreStatus::Refused;

    const std::uint32_t old = EntrySize(entry).size;
    const std::uint32_t used = ReadUsedBytes().value_or(0);  // unknown counts as an empty store
    if (static_cast<std::int64_t>(used) + length - old > static_cast<std::int64_t>(totalLimit_)) {
        if (evictionDone_) return StoreStatus::NoRoom;
        evictionDone_ = true;
        if (const StoreStatus evicted = Evict(evictAmount_); evicted != StoreStatus::Ok) return evicted;
        // The limit is not tested again: the pass made what room it could.
    }

    StorageDescriptor root = OpenStorageRoot(root_, false);
    if (!root) return StoreStatus::DiskError;
    auto target = OpenParent(root.get(), *relative);
    if (!target) return StoreStatus::Refused;

    // The old object, locked for the whole write: a reader or writer that opens it meanwhile finds
    // it held, as before objects were replaced by renaming.
    std::int64_t replaced = 0;
    StorageDescriptor current(::openat(target->parent.get(), target->leaf.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (current) {
        struct stat st {};
        if (::fstat(current.get(), &st) != 0) return StoreStatus::DiskError;
        if (!S_ISREG(st.st_mode) || ::flock(current.get(), LOCK_EX | LOCK_NB) != 0) return StoreStatus::Busy;
        replaced = st.st_size;  // what the object really held once it was ours
    } else if (errno == ELOOP) {
        return StoreStatus::Busy;
    } else if (errno != ENOENT) {
        return StoreStatus::DiskError;
    }

    // The new bytes go to a partial file, locked too: two writers of a new object exclude each other
    // there. No O_TRUNC before the lock: a partial file someone else holds stays theirs. One left
    // by a writer that died is taken over.
    const std::string partial = target->leaf + std::string(PARTIAL_SUFFIX);
    StorageDescriptor fd(::openat(target->parent.get(), partial.c_str(),
                               O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd) return errno == ELOOP ? StoreStatus::Busy : StoreStatus::DiskError;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return StoreStatus::DiskError;
    if (!S_ISREG(st.st_mode) || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return StoreStatus::Busy;
    const auto discard = [&] {
        ::unlinkat(target->parent.get(), partial.c_str(), 0);
        return StoreStatus::DiskError;
    };
    if (::ftruncate(fd.get(), 0) != 0) return discard();

    std::size_t written = 0;
    while (written < length) {
        ssize_t n = ::write(fd.get(), data.data() + written, length - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // A short write changes nothing: the old object stays as it was.
    if (written != length) return discard();
    MarkAccessed(fd.get());

    // From here until the counter is written, a crash leaves the marker for the next store.
    ReadUsedBytes();  // the counter as it stands, before the marker says it may be behind
    MarkPending(root.get());
    if (::renameat(target->parent.get(), partial.c_str(), target->parent.get(), target->leaf.c_str()) != 0) {
        discard();
        ClearPending(root.get());
        return StoreStatus::DiskError;
    }
    AdjustUsedBytes(static_cast<std::int64_t>(length) - replaced);
    ClearPending(root.get());
    return StoreStatus::Ok;
}

StoreStatus SharedObjectStore::DeleteEntry(const StoreEntry& entry) {
    auto relative = SanitizePath(entry.relativePath());
    if (!relative) return StoreStatus::Refused;
    StorageDescriptor root = OpenStorageRoot(root_, false);
    if (!root) return errno == ENOENT ? StoreStatus::Missing : StoreStatus::DiskError;
    errno = 0;
    auto target = OpenParent(root.get(), *relative);
    if (!target) return errno == ENOENT ? StoreStatus::Missing : StoreStatus::Refused;

    StorageDescriptor fd(::openat(target->parent.get(), target->leaf.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    std::int64_t size = 0;
    if (fd) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return StoreStatus::DiskError;
        if (!S_ISREG(st.st_mode) || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return StoreStatus::Busy;
        size = st.st_size;
    } else if (errno == ENOENT) {
        return StoreStatus::Missing;
    } else if (errno != ELOOP) {
        return StoreStatus::DiskError;
    }
    // A symbolic link (ELOOP) is removed itself; its target is never touched and was never counted.
    ReadUsedBytes();  // the counter as it stands, before the marker says it may be behind
    MarkPending(root.get());
    if (::unlinkat(target->parent.get(), target->leaf.c_str(), 0) != 0) {
        ClearPending(root.get());
        return StoreStatus::DiskError;
    }
    AdjustUsedBytes(-size);
    ClearPending(root.get());
    return StoreStatus::Ok;
}

StoreSize SharedObjectStore::LocationSize(std::string_view directory) {
    auto relative = SanitizePath(directory);
    if (!relative) return {StoreStatus::Refused, 0};
    StorageDescriptor root = OpenStorageRoot(root_, false);
    if (!root) return {errno == ENOENT ? StoreStatus::Ok : StoreStatus::DiskError, 0};
    std::vector<ListedEntry> entries;
    switch (ListDirectory(root.get(), *relative, entries)) {
    case ListResult::Missing:
        return {StoreStatus::Ok, 0};
    case ListResult::Failed:
        return {StoreStatus::DiskError, 0};
    case ListResult::Listed:
        break;
    }
    std::uint64_t total = 0;
    for (const ListedEntry& item : entries) {
        if (IsCounterInRoot(*relative, item.name) || IsPartialName(item.name)) continue;
        total += item.size;
        if (total > std::numeric_limits<std::uint32_t>::max()) return {StoreStatus::DiskError, 0};
    }
    return {StoreStatus::Ok, static_cast<std::uint32_t>(total)};
}

void SharedObjectStore::ListLocationFiles(std::string_view directory, OwningList<StoreEntry>& list) {
    auto relative = SanitizePath(directory);
    if (!relative) return;
    StorageDescriptor root = OpenStorageRoot(root_, false);
    if (!root) return;
    std::vector<ListedEntry> entries;
    if (ListDirectory(root.get(), *relative, entries) != ListResult::Listed) return;
    for (const ListedEntry& item : entries) {
        if (item.isDirectory || IsForeignName(item.name) || IsCounterInRoot(*relative, item.name)) continue;
        list.append(std::make_unique<StoreEntry>(std::string(directory) + "/" + item.name, std::nullopt));
    }
}

StoreStatus SharedObjectStore::RemoveLocation(std::string_view directory) {
    auto relative = SanitizePath(directory);
    if (!relative) return StoreStatus::Refused;
    OwningList<StoreEntry> files;
    ListLocationFiles(directory, files);
    for (StoreEntry& file : files)
        if (const StoreStatus deleted = DeleteEntry(file); deleted != StoreStatus::Ok) return deleted;
    if (IsRootPath(*relative)) return StoreStatus::Refused;  // its objects are gone, but the root stays

    StorageDescriptor root = OpenStorageRoot(root_, false);
    if (!root) return StoreStatus::DiskError;
    auto target = OpenParent(root.get(), *relative);
    if (!target) return StoreStatus::Refused;
    return ::unlinkat(target->parent.get(), target->leaf.c_str(), AT_REMOVEDIR) == 0 ? StoreStatus::Ok
                                                                                       : StoreStatus::DiskError;
}

void SharedObjectStore::CollectObjectFiles(OwningList<StoreEntry>& candidates) {
    StorageDescriptor root = OpenStorageRoot(root_, false);
    if (!root) return;
    try {
        OwningList<StoreEntry> walk;
        walk.append(std::make_unique<StoreEntry>(".", std::nullopt));
        while (StoreEntry* current = walk.last()) {
            const std::string path = current->relativePath();
            std::vector<ListedEntry> entries;
            if (ListDirectory(root.get(), path, entries) == ListResult::Listed) {
                for (const ListedEntry& item : entries) {
                    if (IsForeignName(item.name)) continue;
                    if (item.isDirectory) {
                        if (item.name.front() != '.')
                            walk.append(std::make_unique<StoreEntry>(path + "/" + item.name, std::nullopt));
                    } else if (item.name != STORAGE_COUNTER_NAME) {
                        candidates.append(std::make_unique<StoreEntry>(path, item.name));
                    }
                }
            }
            walk.remove(*current);  // destroyed here; the newest directory is listed next
        }
    } catch (const std::bad_alloc&) {
        // Out of memory part-way: the candidates found so far serve the pass.
    }
}

bool SharedObjectStore::IsAccessedBefore(const StoreEntry& a, const StoreEntry& b) {
    StorageDescriptor root = OpenStorageRoot(root_, false);
    if (!root) return false;
    return Earlier(AccessTime(root.get(), a), AccessTime(root.get(), b));
}

StoreStatus SharedObjectStore::Evict(std::uint32_t amount) {
    OwningList<StoreEntry> candidates;
    CollectObjectFiles(candidates);
    if (amount == 0) return StoreStatus::Ok;

    // Each candidate's time is read once; nothing this pass does changes the times of the rest.
    struct Candidate {
        StoreEntry* entry;
        std::optional<timespec> accessed;
    };
    std::vector<Candidate> order;
    {
        StorageDescriptor root = OpenStorageRoot(root_, false);
        for (StoreEntry& entry : candidates)
            order.push_back({&entry, root ? AccessTime(root.get(), entry) : std::nullopt});
    }

    std::uint64_t freed = 0;
    while (!order.empty()) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < order.size(); ++i)
            if (Earlier(order[i].accessed, order[best].accessed)) best = i;

        const std::string directory = order[best].entry->directory;
        const StoreSize size = LocationSize(directory);
        if (size.status != StoreStatus::Ok) return size.status;
        if (const StoreStatus removed = RemoveLocation(directory); removed != StoreStatus::Ok) return removed;

        std::erase_if(order, [&](const Candidate& c) {
            if (c.entry->directory != directory) return false;
            candidates.remove(*c.entry);  // the returned owner destroys it
            return true;
        });
        freed += size.size;
        if (freed >= amount) return StoreStatus::Ok;
    }
    return StoreStatus::Ok;
}

std::optional<std::uint32_t> SharedObjectStore::ReadUsedBytes() {
    if (!usedBytes_) {
        StorageDescriptor root = OpenStorageRoot(root_, false);
        if (!root) return usedBytes_;
        // A change that a crash kept out of the counter: count the tree instead, once.
        if (IsPending(root.get())) {
            if (const auto total = SumObjectBytes(root.get(), ".")) {
                const auto value = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(*total, std::numeric_limits<std::uint32_t>::max()));
                if (WriteCounterFile(root.get(), value)) {
                    ClearPending(root.get());
                    usedBytes_ = value;
                    return usedBytes_;
                }
            }
        }
        usedBytes_ = ReadCounterFile(root.get());
    }
    return usedBytes_;
}

void SharedObjectStore::AdjustUsedBytes(std::int64_t delta) {
    if (!ReadUsedBytes()) return;
    const std::int64_t next = std::clamp<std::int64_t>(static_cast<std::int64_t>(*usedBytes_) + delta, 0,
                                                       std::numeric_limits<std::uint32_t>::max());
    usedBytes_ = static_cast<std::uint32_t>(next);
    StorageDescriptor root = OpenStorageRoot(root_, false);
    if (root) WriteCounterFile(root.get(), *usedBytes_);
}

}  // namespace zarp::animhost
