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

#include "animhost/owning_list.h"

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

    // Size of the object file; 0 when it is missing, held by another opener or not a regular file.
    // False only for a null entry or a refused path.
    bool EntrySize(const StoreEntry* entry, std::uint32_t& size);

    // Reads at most buffer.size() bytes; size = bytes read. A file that cannot be opened reads as
    // 0 bytes with success. Marks the file as accessed now.
    bool ReadEntry(const StoreEntry* entry, std::span<std::uint8_t> buffer, std::uint32_t& size);

    // Replaces the object with length bytes of data (data must hold them), applying the total limit and
    // the store's one eviction pass. The counter moves by what actually changed on disk.
    bool WriteEntry(const StoreEntry* entry, const std::uint8_t* data, std::uint32_t length);

    // Deletes the object file and lowers the counter by its size; a missing or held file fails.
    bool DeleteEntry(const StoreEntry* entry);

    // Sum of the sizes of the entries directly in a directory (subdirectories count 0); a missing
    // directory has size 0. False when the path is refused, cannot be listed, or the sum passes 32 bits.
    bool LocationSize(std::string_view directory, std::uint32_t& size);

    // Deletes the files of a directory in listing order, then the directory; false at the first failure.
    bool RemoveLocation(std::string_view directory);

    // One eviction pass: removes whole location directories, least recently accessed object first,
    // until at least amount bytes are freed or no candidate is left. False on an error.
    bool Evict(std::uint32_t amount);

    // The counter, read from storage.dat on first use; nullopt while the file cannot be read.
    std::optional<std::uint32_t> ReadUsedBytes();

    // Adds delta (clamped to 0 .. 2^32-1) and writes storage.dat. Nothing happens while the counter is
    // unknown: adding to an unknown total would write a made-up value.
    void AdjustUsedBytes(std::int64_t delta);

    // Makes a sanitized directory below the root, the root included; true when it is a directory now.
    bool EnsureDirectory(std::string_view relative);

    // Walks the whole tree depth first; every object file except storage.dat becomes a candidate
    // (directory = walk path, name = file name). Directories beginning with '.' are not entered.
    void CollectObjectFiles(OwningList<StoreEntry>& candidates);

    // Appends one entry (directory/file, no name) per non-directory in a directory, in listing order.
    void ListLocationFiles(std::string_view directory, OwningList<StoreEntry>& list);

    // True when a was last accessed strictly before b. A file whose time cannot be read counts as
    // accessed after every file whose time can.
    bool IsAccessedBefore(const StoreEntry& a, const StoreEntry& b);

private:
    std::string root_;
    std::uint32_t totalLimit_;
    std::optional<std::uint32_t> usedBytes_;  // unknown until storage.dat has been read
    std::uint32_t evictAmount_;
    bool evictionDone_ = false;
};
