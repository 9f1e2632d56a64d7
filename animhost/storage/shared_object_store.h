// The host's engine for the shared-object tree: turns (location, name) keys into entries, sizes,
// reads, writes and deletes object files, keeps the storage.dat counter, enforces the total limit and
// makes room once per store life by evicting whole location directories, least recently accessed first.
// Keys are untrusted: nothing is ever opened outside the root or through a symbolic link.
// Not thread-safe: one store per host, used from the thread that steps the player.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "animhost/storage/owning_list.h"

namespace zarp::animhost {

// How a store operation ended.
enum class StoreStatus {
    Ok,
    Refused,      // the key's path would leave the root, names the counter file, or cannot be made
    Missing,      // there is no such object
    Busy,         // another opener holds the object, or it is not a regular file
    NoRoom,       // over the total limit, and this store's one eviction pass is spent
    EmptyObject,  // a write of no bytes (the player deletes with absent data instead)
    DiskError,    // the file system refused an operation part-way
};

struct StoreSize {
    StoreStatus status = StoreStatus::Ok;
    std::uint32_t size = 0;  // bytes; 0 unless status is Ok
};

struct StoreRead {
    StoreStatus status = StoreStatus::Ok;
    std::uint32_t bytesRead = 0;
};

// A key on disk: a directory relative to the root (a sanitized location, or a walk path beginning
// with ".") and, for an object, the file name inside it.
struct StoreEntry : ListNode {
    StoreEntry(std::string directoryPath, std::optional<std::string> fileName)
        : directory(std::move(directoryPath)), name(std::move(fileName)) {}

    // The directory alone, or directory/name. Sanitizing it gives the path below the root.
    std::string relativePath() const { return name ? directory + "/" + *name : directory; }

    std::string directory;
    std::optional<std::string> name;
};

class SharedObjectStore {
public:
    // An empty root makes every operation fail as if the disk refused it.
    SharedObjectStore(std::string root, std::uint32_t totalLimit, std::uint32_t evictAmount)
        : root_(std::move(root)), totalLimit_(totalLimit), evictAmount_(evictAmount) {}

    const std::string& root() const { return root_; }
    bool evictionDone() const { return evictionDone_; }

    // Sanitizes the location, refuses keys whose object path is refused or is the counter file, and
    // makes the location's directory (and the root). Null strings, a refused key or a directory that
    // cannot be made give none.
    std::unique_ptr<StoreEntry> MakeEntry(const char* location, const char* name);

    // Size of the object file: Ok with 0 when it is missing, held by another opener or not a regular
    // file; Refused for a refused path.
    StoreSize EntrySize(const StoreEntry& entry);

    // Reads at most buffer.size() bytes. A file that cannot be opened reads as 0 bytes, Ok. Marks
    // the file as accessed now.
    StoreRead ReadEntry(const StoreEntry& entry, std::span<std::uint8_t> buffer);

    // Replaces the object with data, applying the total limit and the store's one eviction pass.
    // The new bytes go to a partial file renamed over the object, so a write that fails, or a
    // process killed at any point, leaves the old object or the new one, never a mix. The counter
    // moves by what changed on disk.
    StoreStatus WriteEntry(const StoreEntry& entry, std::span<const std::uint8_t> data);

    // Deletes the object file and lowers the counter by its size. A symbolic link in its place is
    // removed itself and counts 0.
    StoreStatus DeleteEntry(const StoreEntry& entry);

    // Sum of the sizes of the entries directly in a directory (subdirectories count 0); a missing
    // directory has size 0. DiskError when it cannot be listed or the sum passes 32 bits.
    StoreSize LocationSize(std::string_view directory);

    // Deletes the files of a directory in listing order, then the directory; stops at the first
    // failure. The root keeps its place (Refused) once its files are gone.
    StoreStatus RemoveLocation(std::string_view directory);

    // One eviction pass: removes whole location directories, least recently accessed object first,
    // until at least amount bytes are freed or no candidate is left. Ok unless a removal failed.
    StoreStatus Evict(std::uint32_t amount);

    // The counter, read from storage.dat on first use, or recounted from the tree when a process
    // died between changing an object and writing the counter; nullopt while it cannot be read.
    std::optional<std::uint32_t> ReadUsedBytes();

    // Adds delta (clamped to 0 .. 2^32-1) and writes storage.dat. Nothing happens while the counter is
    // unknown: adding to an unknown total would write a made-up value.
    void AdjustUsedBytes(std::int64_t delta);

    // Every object file of the tree, depth first, except storage.dat (directory = walk path, name =
    // file name); directories beginning with '.' are not entered. Eviction's candidates.
    void CollectObjectFiles(OwningList<StoreEntry>& candidates);

    // True when a was last accessed strictly before b. A file whose time cannot be read counts as
    // accessed after every file whose time can.
    bool IsAccessedBefore(const StoreEntry& a, const StoreEntry& b);

private:
    bool EnsureDirectory(std::string_view relative);
    void ListLocationFiles(std::string_view directory, OwningList<StoreEntry>& list);

    std::string root_;
    std::uint32_t totalLimit_;
    std::optional<std::uint32_t> usedBytes_;  // unknown until storage.dat has been read
    std::uint32_t evictAmount_;
    bool evictionDone_ = false;
};

}  // namespace zarp::animhost
