// Keys from the content are the storage's untrusted input. Input: location, a 0x01 byte, name.
// Checks that sanitizing is stable and never yields a path that climbs out, and that whatever the
// key becomes, opening it beneath a small tree (which has a link pointing out) reaches only files
// of that tree, by openat2 and by the walk alike.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "animhost/storage/storage_paths.h"

using namespace zarp::animhost;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "storage_key_fuzzer: %s\n", what);
    std::abort();
}

// Trailing spaces are cut before the test, so ".. " counts as a dot run just as ".." does. A
// single "." does not, because at least two dots are needed.
bool IsDotRun(std::string_view component) {
    while (!component.empty() && component.back() == ' ') component.remove_suffix(1);
    return component.size() >= 2 && component.find_first_not_of('.') == std::string_view::npos;
}

void CheckSanitized(const std::string& result) {
    if (result.find(':') != std::string::npos) Fail("colon survived");
    if (result.find('\\') != std::string::npos) Fail("backslash survived");
    if (!result.empty() && result.front() == '/') Fail("leading separator survived");
    std::size_t start = 0;
    // The bound includes size() so that the empty component after a trailing slash is looked at
    // too: for "a/" the passes start at 0 and 2, then start becomes 3 and the loop ends.
    while (start <= result.size()) {
        std::size_t end = result.find('/', start);
        if (end == std::string::npos) end = result.size();
        if (IsDotRun(std::string_view(result).substr(start, end - start))) Fail("dot-run component accepted");
        start = end + 1;
    }
    if (SanitizePath(result) != result) Fail("sanitizing is not stable");
}

// A tree made once per process: root/{a/f, b/}, root/out -> ../outside, outside/secret.
struct Tree {
    Tree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarp-key-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so base may be copied from pattern only after this
        // call.
        if (!::mkdtemp(pattern.data())) Fail("no temporary folder");
        base = pattern;
        std::filesystem::create_directories(base + "/root/a");
        std::filesystem::create_directories(base + "/root/b");
        std::filesystem::create_directories(base + "/outside");
        ::close(::open((base + "/root/a/f").c_str(), O_CREAT | O_WRONLY, 0600));
        ::close(::open((base + "/outside/secret").c_str(), O_CREAT | O_WRONLY, 0600));
        // A relative target resolves against the folder that holds the link, here base/root, so
        // this one leads to base/outside.
        std::filesystem::create_directory_symlink("../outside", base + "/root/out");
        std::filesystem::create_symlink("../outside/secret", base + "/root/a/link");
        for (const char* inside : {"/root", "/root/a", "/root/b", "/root/a/f"}) {
            struct stat st {};
            ::stat((base + inside).c_str(), &st);
            // Files are known by device and inode, not by path, so the route by which one was
            // reached does not matter. The links' own inodes are not entered, so a descriptor for
            // a link itself would fail the check too.
            allowed.insert({st.st_dev, st.st_ino});
        }
        root = OpenStorageRoot(base + "/root", false);
        if (!root) Fail("cannot open the tree");
    }
    ~Tree() {
        std::error_code ignored;
        // This overload reports file system errors through its argument, where the other one would
        // throw out of a destructor.
        std::filesystem::remove_all(base, ignored);
    }
    std::string base;
    std::set<std::pair<dev_t, ino_t>> allowed;
    StorageDescriptor root;
};

void CheckInside(const Tree& tree, const StorageDescriptor& fd) {
    // A refused open is a valid outcome; only a descriptor that was really handed out is judged.
    if (!fd) return;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) Fail("fstat failed");
    if (!tree.allowed.count({st.st_dev, st.st_ino})) Fail("opened something outside the tree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Tree tree;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    input = input.substr(0, input.find('\0'));  // keys arrive as C strings
    const std::size_t split = input.find('\x01');
    const std::string location(input.substr(0, split));
    const std::string name(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

    auto directory = SanitizePath(location);
    if (!directory) return 0;
    CheckSanitized(*directory);
    // The directory goes through SanitizePath a second time here, joined to the name, which is why
    // stability matters. Without a 0x01 byte the name is empty and the joined text just ends in a
    // slash.
    auto object = SanitizePath(*directory + "/" + name);
    if (!object) return 0;
    CheckSanitized(*object);

    // Each opener is held against the tree on its own; their results are not compared with each
    // other. None of the flags create or write, so the tree stays as built for the next input.
    for (const std::string* path : {&*directory, &*object}) {
        CheckInside(tree, OpenBeneath(tree.root.get(), *path, O_RDONLY | O_NONBLOCK));
        CheckInside(tree, OpenBeneathByWalk(tree.root.get(), *path, O_RDONLY | O_NONBLOCK));
        CheckInside(tree, OpenBeneath(tree.root.get(), *path, O_PATH));
        CheckInside(tree, OpenBeneathByWalk(tree.root.get(), *path, O_PATH));
    }
    return 0;
}
