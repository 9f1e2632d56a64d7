// A private temporary folder per test: the storage root lies in it as "root", with room beside it
// ("outside") for checking that nothing escapes the root. Removed again when the test ends.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using Bytes = std::vector<std::uint8_t>;

class Sandbox {
public:
    Sandbox() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarp-storage-XXXXXX").string();
        if (::mkdtemp(pattern.data())) base = pattern;
        root = base + "/root";
        outside = base + "/outside";
        std::filesystem::create_directories(outside);
    }
    ~Sandbox() {
        std::error_code ignored;
        if (!base.empty()) std::filesystem::remove_all(base, ignored);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    std::string path(const std::string& relative) const { return root + "/" + relative; }

    void write(const std::string& relative, const Bytes& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        std::ofstream out(path(relative), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes readAbsolute(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    Bytes read(const std::string& relative) const { return readAbsolute(path(relative)); }
    bool exists(const std::string& relative) const {
        struct stat st {};
        return ::lstat(path(relative).c_str(), &st) == 0;
    }

    // The counter as the file holds it, or -1 when there is no 4-byte counter.
    std::int64_t counter() const {
        Bytes b = read("storage.dat");
        if (b.size() < 4) return -1;
        return static_cast<std::int64_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    }
    void setCounter(std::uint32_t value) const {
        write("storage.dat", {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                              static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
    }

    // Every non-directory below the root except the top-level counter, with its size.
    std::map<std::string, std::uint64_t> objectFiles() const {
        std::map<std::string, std::uint64_t> files;
        std::error_code ec;
        if (!std::filesystem::exists(root, ec)) return files;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (it->is_symlink() || it->is_directory()) continue;
            std::string relative = std::filesystem::relative(it->path(), root).string();
            if (relative == "storage.dat") continue;
            files[relative] = it->file_size();
        }
        return files;
    }

    // Sets a file's last-access time (seconds and nanoseconds), leaving its modification time alone.
    void setAccessTime(const std::string& relative, std::int64_t seconds, long nanoseconds = 0) const {
        const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds}, {0, UTIME_OMIT}};
        ::utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    std::string base;
    std::string root;
    std::string outside;
};

// Holds an exclusive lock on a file the way another host process would.
class HeldFile {
public:
    explicit HeldFile(const std::string& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0) locked_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

inline Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}
