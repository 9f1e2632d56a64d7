/*
 * Covers the layer that turns keys into files: cleaning a key into a relative path, finding and
 * opening the storage root, opening or creating things beneath it, and reading and writing the
 * counter in storage.dat. SanitizePath works on text alone, while the opening and counter
 * functions take the descriptor that OpenStorageRoot returns. Links are therefore tested
 * separately, on real trees where they point to a folder beside the root. Failure shows as an
 * empty optional, an empty descriptor or false.
 */
#include "animhost/storage/storage_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "storage_sandbox.h"

using namespace zarp::animhost;

namespace {

// An empty string and nullopt mean different things: the first is the root itself, the second a
// refused key.
struct SanitizeCase {
    const char* input;
    std::optional<std::string> expected;  // nullopt: refused
};

TEST(SanitizePath, KeepsKeysInsideTheRoot) {
    const SanitizeCase cases[] = {
        {"file:///C:/games/demo.swf", "games/demo.swf"},
        {"//server/path/app.swf", "server/path/app.swf"},
        {"http://server/path/app.swf", "server/path/app.swf"},
        {"a\\b", "a/b"},
        {"a/b", "a/b"},
        {"file:", ""},
        {"x:y", "y"},
        {"\\/\\/lead", "lead"},
        {"C:\\dir\\f.swf", "dir/f.swf"},
        {"./a/./b", "./a/./b"},  // "." components stay
        {"", ""},
        {"a//b", "a//b"},
        {"..a", "..a"},
        {"a..", "a.."},
        {" ..", " .."},  // leading blanks are part of a name
        {". ", ". "},
        // Refused: a component of two or more dots, trailing blanks included.
        {"a/../../b", std::nullopt},
        {"..", std::nullopt},
        {".. ", std::nullopt},
        {"...", std::nullopt},
        {"...  ", std::nullopt},
        {"a/.../b", std::nullopt},
        {"a\\..\\b", std::nullopt},
        {"C:..", std::nullopt},
        {"file:///../x", std::nullopt},
        {"a/..", std::nullopt},
    };
    for (const SanitizeCase& c : cases) EXPECT_EQ(SanitizePath(c.input), c.expected) << "input: " << c.input;
}

// SanitizePath leaves "." components and doubled slashes in place, so one file can be spelled in
// several ways and both checks have to see through that. The counter's name is otherwise matched
// exactly, including case and trailing blanks, and only directly in the root.
TEST(SanitizePath, RootAndCounterPathsAreRecognisedThroughDotComponents) {
    for (const char* root : {"", ".", "./.", "./", ".//."}) EXPECT_TRUE(IsRootPath(root)) << root;
    EXPECT_FALSE(IsRootPath("a"));
    for (const char* counter : {"storage.dat", "./storage.dat", "././storage.dat"})
        EXPECT_TRUE(IsCounterPath(counter)) << counter;
    for (const char* other : {"a/storage.dat", "storage.dat/x", "Storage.dat", "storage.dat "})
        EXPECT_FALSE(IsCounterPath(other)) << other;
}

// Puts the named variables back when it goes out of scope, also when a failed assertion leaves the
// test early.
struct EnvironmentGuard {
    explicit EnvironmentGuard(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            // The value is copied because later setenv calls may invalidate the pointer from
            // getenv. nullopt records a variable that was not set, as opposed to one set to an
            // empty string.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~EnvironmentGuard() {
        for (auto& [name, value] : saved) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Each step changes only one or two variables and builds on the ones before, so the order matters.
// An empty value counts as not set and falls through to the next source.
TEST(StorageRoot, ComesFromTheEnvironmentInOrder) {
    EnvironmentGuard guard {"ZARP_SHARED_OBJECTS_DIR", "XDG_DATA_HOME", "HOME"};
    ::setenv("HOME", "/home/tester", 1);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    ::setenv("ZARP_SHARED_OBJECTS_DIR", "/explicit/root", 1);
    EXPECT_EQ(StorageRootFromEnvironment(), "/explicit/root");
    ::setenv("ZARP_SHARED_OBJECTS_DIR", "", 1);
    EXPECT_EQ(StorageRootFromEnvironment(), "/data/zarp/sharedobjects");
    ::unsetenv("ZARP_SHARED_OBJECTS_DIR");
    ::setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
    EXPECT_EQ(StorageRootFromEnvironment(), "/home/tester/.local/share/zarp/sharedobjects");
    ::setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(StorageRootFromEnvironment(), "/home/tester/.local/share/zarp/sharedobjects");
}

TEST(StorageRoot, IsCreatedWithItsParentsPrivate) {
    Sandbox box;
    // Placed beside box.root with two missing parents, so the modes checked below belong to
    // directories OpenStorageRoot made itself.
    const std::string root = box.base + "/one/two/root";
    // Comes before the creating call: without the create flag a missing root must stay missing.
    EXPECT_FALSE(OpenStorageRoot(root, false));
    StorageDescriptor fd = OpenStorageRoot(root, true);
    ASSERT_TRUE(fd);
    for (const std::string& dir : {box.base + "/one", box.base + "/one/two", root}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    EXPECT_FALSE(OpenStorageRoot("", true));
}

// ---- opening beneath the root: the openat2 path and the walk fallback must agree ----

using OpenFunction = StorageDescriptor (*)(int, std::string_view, int, mode_t);

// Each TEST_P runs once per opening function, so both are held to the same expectations on
// identical trees.
class BeneathTest : public ::testing::TestWithParam<OpenFunction> {
protected:
    // The link texts are relative to the directory that holds each link, hence one ".." more for
    // a/innerlink. All three really lead outside the root, so following any of them would succeed
    // and be noticed.
    void SetUp() override {
        box.write("a/file", {1, 2, 3});
        box.write("../outside/secret", {9});
        std::filesystem::create_directory_symlink("../outside", box.path("dirlink"));
        std::filesystem::create_symlink("../outside/secret", box.path("filelink"));
        std::filesystem::create_symlink("../../outside", box.path("a/innerlink"));
        root = OpenStorageRoot(box.root, false);
        ASSERT_TRUE(root);
    }
    StorageDescriptor open(const char* relative, int flags, mode_t mode = 0) {
        return GetParam()(root.get(), relative, flags, mode);
    }
    Sandbox box;
    StorageDescriptor root;
};

TEST_P(BeneathTest, OpensWhatLiesBeneath) {
    EXPECT_TRUE(open("a/file", O_RDONLY));
    EXPECT_TRUE(open("./a/./file", O_RDONLY));
    EXPECT_TRUE(open("a", O_RDONLY | O_DIRECTORY));
    // An empty path stands for the root, which is what SanitizePath returns for a key such as
    // "file:".
    EXPECT_TRUE(open("", O_PATH | O_DIRECTORY));  // the root itself
    StorageDescriptor created = open("a/new", O_WRONLY | O_CREAT, 0600);
    EXPECT_TRUE(created);
    EXPECT_TRUE(box.exists("a/new"));
}

TEST_P(BeneathTest, NeverLeavesTheRootNorFollowsLinks) {
    const char* escapes[] = {"../outside/secret", "dirlink/secret", "filelink", "a/innerlink/secret", "a/innerlink"};
    for (const char* path : escapes) {
        EXPECT_FALSE(open(path, O_RDONLY)) << path;
        // O_PATH is tried as well because, combined with O_NOFOLLOW, Linux opens the link itself
        // instead of failing. A link as the last component must still be refused.
        EXPECT_FALSE(open(path, O_PATH)) << path;
    }
    // The link is in the middle of the path here, where O_NOFOLLOW on the final component has no
    // effect; creation would land in "outside".
    EXPECT_FALSE(open("dirlink/planted", O_WRONLY | O_CREAT, 0600));
    EXPECT_FALSE(open("filelink", O_WRONLY | O_CREAT, 0600));
    EXPECT_FALSE(std::filesystem::exists(box.outside + "/planted"));
    EXPECT_EQ(Sandbox::readAbsolute(box.outside + "/secret"), (Bytes {9}));
}

// The name generator relies on the order of the values: index 0 is OpenBeneath. A third function
// would need its own name, since test names must be unique.
INSTANTIATE_TEST_SUITE_P(BothWays, BeneathTest, ::testing::Values(&OpenBeneath, &OpenBeneathByWalk),
                         [](const auto& info) { return info.index == 0 ? "Openat2" : "Walk"; });

TEST(MakeDirectoriesBeneath, MakesNestedDirectoriesButNotThroughLinksOrFiles) {
    Sandbox box;
    box.write("file", {1});
    std::filesystem::create_directory_symlink("../outside", box.path("link"));
    StorageDescriptor root = OpenStorageRoot(box.root, false);
    ASSERT_TRUE(root);
    EXPECT_TRUE(MakeDirectoriesBeneath(root.get(), "x/./y/z"));
    EXPECT_TRUE(std::filesystem::is_directory(box.path("x/y/z")));
    EXPECT_TRUE(MakeDirectoriesBeneath(root.get(), "x/y"));  // already there
    EXPECT_FALSE(MakeDirectoriesBeneath(root.get(), "file"));
    EXPECT_FALSE(MakeDirectoriesBeneath(root.get(), "file/below"));
    EXPECT_FALSE(MakeDirectoriesBeneath(root.get(), "link/below"));
    // "x" exists by now, so resolving this path would really reach box.base; the check on "escape"
    // below would find the directory.
    EXPECT_FALSE(MakeDirectoriesBeneath(root.get(), "x/../../escape"));
    EXPECT_TRUE(std::filesystem::is_empty(box.outside));
    EXPECT_FALSE(std::filesystem::exists(box.base + "/escape"));
}

// ---- storage.dat ----

struct CounterCase {
    const char* what;
    std::optional<Bytes> initial;  // nullopt: missing
    std::uint32_t expectedRead;
    Bytes afterWrite;  // after writing 0x0A0B0C0D
};

// The lowest byte comes first: {1, 2, 0, 0} is 1 + 2 * 256 = 0x201. Fewer than four bytes read as
// 0 and are replaced whole, while bytes after the fourth survive a write.
TEST(CounterFile, ReadsAndWritesFourLittleEndianBytesKeepingTheRest) {
    const CounterCase cases[] = {
        {"missing", std::nullopt, 0, {0x0D, 0x0C, 0x0B, 0x0A}},
        {"empty", Bytes {}, 0, {0x0D, 0x0C, 0x0B, 0x0A}},
        {"three bytes", Bytes {7, 7, 7}, 0, {0x0D, 0x0C, 0x0B, 0x0A}},
        {"four bytes", Bytes {0x78, 0x56, 0x34, 0x12}, 0x12345678u, {0x0D, 0x0C, 0x0B, 0x0A}},
        {"eight bytes", Bytes {1, 2, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD}, 0x201u,
         {0x0D, 0x0C, 0x0B, 0x0A, 0xAA, 0xBB, 0xCC, 0xDD}},
    };
    for (const CounterCase& c : cases) {
        Sandbox box;
        // OpenStorageRoot is called without its create flag below, and in the "missing" case no
        // box.write has made the root.
        std::filesystem::create_directories(box.root);
        if (c.initial) box.write("storage.dat", *c.initial);
        StorageDescriptor root = OpenStorageRoot(box.root, false);
        ASSERT_TRUE(root);
        EXPECT_EQ(ReadCounterFile(root.get()), c.expectedRead) << c.what;
        EXPECT_TRUE(box.exists("storage.dat")) << c.what << ": a missing file is created by the first open";
        if (!c.initial) {
            EXPECT_TRUE(box.read("storage.dat").empty()) << c.what;
        }
        EXPECT_TRUE(WriteCounterFile(root.get(), 0x0A0B0C0Du)) << c.what;
        EXPECT_EQ(box.read("storage.dat"), c.afterWrite) << c.what;
        EXPECT_EQ(ReadCounterFile(root.get()), 0x0A0B0C0Du) << c.what;
    }
}

// No value (nullopt) is kept apart from 0, which a missing or short file gives.
TEST(CounterFile, UnusableFileGivesNoCounterAndIsLeftAlone) {
    Sandbox box;
    std::filesystem::create_directories(box.root);
    {
        std::filesystem::create_directory(box.path("storage.dat"));  // a directory in its place
        StorageDescriptor root = OpenStorageRoot(box.root, false);
        EXPECT_EQ(ReadCounterFile(root.get()), std::nullopt);
        EXPECT_FALSE(WriteCounterFile(root.get(), 5));
        // The name has to be free again before the link can take it in the next block.
        std::filesystem::remove(box.path("storage.dat"));
    }
    {
        box.write("../outside/target", {1, 0, 0, 0});
        std::filesystem::create_symlink("../outside/target", box.path("storage.dat"));
        StorageDescriptor root = OpenStorageRoot(box.root, false);
        // The target holds a valid counter of 1, so reading through the link would return 1
        // instead of nothing.
        EXPECT_EQ(ReadCounterFile(root.get()), std::nullopt);
        EXPECT_FALSE(WriteCounterFile(root.get(), 5));
        EXPECT_EQ(Sandbox::readAbsolute(box.outside + "/target"), (Bytes {1, 0, 0, 0}));
    }
}

// The held file contains a readable 77, so nullopt can only come from the lock. The lock is
// advisory, which lets box.counter() confirm at the end that the 5 was not written.
TEST(CounterFile, HeldByAnotherOpenerGivesUpAfterTheRetries) {
    Sandbox box;
    box.setCounter(77);
    HeldFile held(box.path("storage.dat"));
    ASSERT_TRUE(held.locked());
    StorageDescriptor root = OpenStorageRoot(box.root, false);
    EXPECT_EQ(ReadCounterFile(root.get()), std::nullopt);
    EXPECT_FALSE(WriteCounterFile(root.get(), 5));
    EXPECT_EQ(box.counter(), 77);
}

}  // namespace
