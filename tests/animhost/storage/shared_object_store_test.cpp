/*
 * Exercises SharedObjectStore against a real directory tree and checks both the returned status
 * and what is left on disk. A test turns a location and a name into a StoreEntry, hands that to
 * the write, read, size or delete call, then looks at the files and at storage.dat through
 * Sandbox, which bypasses the store. The usage counter is the state the tests share with the
 * store: the store caches it at first use, so a test that plants a value does so before the
 * store's first counted operation. Eviction tests also plant access times, since these decide
 * which location goes first.
 */
#include "animhost/storage/shared_object_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "storage_sandbox.h"

using namespace zarp::animhost;

namespace {

// 262144 is 64 * 4096, so 64 files of 4096 bytes fill the store exactly and one more byte puts it
// over. LOCATION_LIMIT does not cap a single write: one test stores TOTAL_LIMIT bytes in one
// location and expects Ok.
constexpr std::uint32_t TOTAL_LIMIT = 262144;
constexpr std::uint32_t LOCATION_LIMIT = 4096;

// GoogleTest builds a new fixture for each test, so the cached counter and the single eviction
// pass of a store start afresh every time.
class StoreTest : public ::testing::Test {
protected:
    std::unique_ptr<StoreEntry> entry(const char* location, const char* name) {
        return store.MakeEntry(location, name);
    }
    // Folds a refused key and every status other than Ok into false. Tests that care which status
    // came back call WriteEntry themselves.
    bool write(const char* location, const char* name, const Bytes& data) {
        auto e = entry(location, name);
        return e && store.WriteEntry(*e, data) == StoreStatus::Ok;
    }
    // Adds up the sizes found on disk, independently of storage.dat, so a test can compare the
    // counter with what is really there.
    std::uint64_t sumOfObjects() const {
        std::uint64_t sum = 0;
        for (const auto& [path, size] : box.objectFiles()) sum += size;
        return sum;
    }

    // Must stay declared before the store: members are initialised in declaration order, and the
    // store takes box.root.
    Sandbox box;
    SharedObjectStore store {box.root, TOTAL_LIMIT, LOCATION_LIMIT};
};

// ---- keys and paths ----

struct KeyCase {
    const char* location;
    const char* name;
    const char* file;  // where the object lands below the root
};

// A colon in the name discards the location as well: "loc" with "x:y" lands as "y" directly in the
// root. "file:" as a location leaves nothing, so its object also lies in the root, next to
// storage.dat.
TEST_F(StoreTest, KeysBecomeFilesBelowTheRoot) {
    const KeyCase cases[] = {
        {"file:///C:/games/demo.swf", "hiscore", "games/demo.swf/hiscore"},
        {"//server/path/app.swf", "o", "server/path/app.swf/o"},
        {"http://server/path/app.swf", "p", "server/path/app.swf/p"},
        {"a\\b", "o", "a/b/o"},
        {"file:", "beside-counter", "beside-counter"},
        {"loc", "x:y", "y"},
        {"loc", "sub\\deeper", "loc/sub/deeper"},  // written after loc/sub exists, below
    };
    // The store makes the directories of a location but not those inside a name, so the
    // "sub\\deeper" case needs loc/sub to exist beforehand.
    std::filesystem::create_directories(box.path("loc/sub"));
    std::uint8_t seed = 1;
    for (const KeyCase& c : cases) {
        // A new seed per case gives each file its own contents, so data left by an earlier case
        // cannot satisfy a later check.
        Bytes data = Pattern(5, seed++);
        ASSERT_TRUE(write(c.location, c.name, data)) << c.location << " " << c.name;
        EXPECT_EQ(box.read(c.file), data) << c.file;
    }
    EXPECT_TRUE(std::filesystem::is_directory(box.path("loc")));
}

// The key itself is acceptable, so MakeEntry succeeds; the refusal comes only when WriteEntry
// finds no loc/sub.
TEST_F(StoreTest, NameWithSlashNeedsItsSubdirectory) {
    auto e = entry("loc", "sub/obj");
    ASSERT_TRUE(e);
    const Bytes data {1, 2};
    EXPECT_EQ(store.WriteEntry(*e, data), StoreStatus::Refused);
    EXPECT_FALSE(box.exists("loc/sub"));
    EXPECT_EQ(box.counter(), -1) << "nothing written, nothing counted";
}

// Besides components of two or more dots, keys that resolve to the counter are refused: "" with
// "storage.dat" names it directly, and "x" with "y:storage.dat" becomes it once everything through
// the colon is dropped.
TEST_F(StoreTest, RefusedKeysCreateNothing) {
    const std::pair<const char*, const char*> refused[] = {
        {"a/../../b", "n"}, {"..", "n"}, {".. ", "n"}, {"...", "n"}, {"loc", "../n"}, {"loc", ".."},
        {"", "storage.dat"}, {"x", "y:storage.dat"}, {"loc", "a/.../b"},
    };
    for (auto [location, name] : refused) EXPECT_EQ(entry(location, name), nullptr) << location << " " << name;
    EXPECT_EQ(entry(nullptr, "n"), nullptr);
    EXPECT_EQ(entry("loc", nullptr), nullptr);
    // Meaningful only because Sandbox creates "outside" but not the root, and nothing in this test
    // writes through the box.
    EXPECT_FALSE(std::filesystem::exists(box.root)) << "a refused key makes no directory";
}

// The link text is relative to the directory holding the link, so "evil" leads to box.outside. The
// box.write before it is needed too, as it creates the root in which the link is placed.
TEST_F(StoreTest, LocationNamingAFileOrALinkGivesNoEntry) {
    box.write("taken", {1});
    std::filesystem::create_directory_symlink("../outside", box.path("evil"));
    EXPECT_EQ(entry("taken", "n"), nullptr);
    EXPECT_EQ(entry("taken/below", "n"), nullptr);
    EXPECT_EQ(entry("evil", "n"), nullptr);
    EXPECT_EQ(entry("evil/deeper", "n"), nullptr);
    // Had "evil/deeper" been created through the link, a directory would show up here.
    EXPECT_TRUE(std::filesystem::is_empty(box.outside));
}

// An object that is a link reads as empty with status Ok, not as an error, while a write reports
// Busy. Delete acts on the link and leaves its target alone.
TEST_F(StoreTest, ObjectThatIsALinkIsNeitherFollowedNorCounted) {
    box.write("loc/keep", {5});
    box.write("../outside/secret", {1, 2, 3, 4});
    std::filesystem::create_symlink("../../outside/secret", box.path("loc/link"));
    auto e = entry("loc", "link");
    ASSERT_TRUE(e);
    const StoreSize size = store.EntrySize(*e);
    EXPECT_EQ(size.status, StoreStatus::Ok);
    EXPECT_EQ(size.size, 0u);
    // Filled with 0xEE so that even a partial copy of the target's bytes would show, whatever
    // bytesRead says.
    Bytes buffer(4, 0xEE);
    const StoreRead read = store.ReadEntry(*e, buffer);
    EXPECT_EQ(read.status, StoreStatus::Ok);
    EXPECT_EQ(read.bytesRead, 0u);
    EXPECT_EQ(buffer, Bytes(4, 0xEE));
    const Bytes data {7, 7};
    EXPECT_EQ(store.WriteEntry(*e, data), StoreStatus::Busy);
    EXPECT_EQ(store.DeleteEntry(*e), StoreStatus::Ok) << "the link itself may go";
    EXPECT_FALSE(box.exists("loc/link"));
    EXPECT_EQ(Sandbox::readAbsolute(box.outside + "/secret"), (Bytes {1, 2, 3, 4}));
}

// ---- sizes and the counter ----

struct OverwriteCase {
    std::size_t before;
    std::size_t after;
};

// An overwrite must move the counter by the difference in size, not by the new size: 60 to 100
// bytes adds 40, and 100 to 60 takes 40 off.
TEST_F(StoreTest, CounterFollowsEveryWriteAndDelete) {
    const OverwriteCase cases[] = {{60, 100}, {100, 60}, {20, 10}, {1, 4096}};
    std::uint8_t seed = 0;
    for (const OverwriteCase& c : cases) {
        ASSERT_TRUE(write("loc", "obj", Pattern(c.before, ++seed)));
        // Sampled after the first write, because that write may itself replace the object left by
        // the previous case.
        const std::int64_t counterBefore = box.counter();
        ASSERT_TRUE(write("loc", "obj", Pattern(c.after, ++seed)));
        // The sizes are cast before subtracting so that a shrinking write gives a negative number
        // instead of wrapping around.
        EXPECT_EQ(box.counter() - counterBefore, static_cast<std::int64_t>(c.after) - static_cast<std::int64_t>(c.before));
        EXPECT_EQ(box.read("loc/obj").size(), c.after) << "the file is replaced, not overlaid";
        EXPECT_EQ(store.ReadUsedBytes(), box.counter());
    }
    auto e = entry("loc", "obj");
    // The last case left a single object of 4096 bytes, so deleting it brings the counter to 0.
    // The second delete finds nothing and must not subtract again.
    EXPECT_EQ(store.DeleteEntry(*e), StoreStatus::Ok);
    EXPECT_EQ(box.counter(), 0);
    EXPECT_EQ(store.DeleteEntry(*e), StoreStatus::Missing) << "nothing left to delete";
    EXPECT_EQ(box.counter(), 0);
}

TEST_F(StoreTest, FirstObjectInAnEmptyStoreCreatesTheCounter) {
    EXPECT_FALSE(box.exists("storage.dat"));
    ASSERT_TRUE(write("loc", "first", Pattern(123, 1)));
    EXPECT_EQ(box.read("storage.dat").size(), 4u);
    EXPECT_EQ(box.counter(), 123);
}

TEST_F(StoreTest, CounterIsReadOnceAndKeepsItsTrailingBytes) {
    box.write("storage.dat", {10, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD});
    ASSERT_TRUE(write("loc", "obj", Pattern(5, 1)));
    EXPECT_EQ(box.read("storage.dat"), (Bytes {15, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD}));
    box.setCounter(1000);  // another host's value: this store keeps its cached one
    ASSERT_TRUE(write("loc", "other", Pattern(5, 2)));
    // The cached 15 plus 5 gives 20; reading the file again would have given 1005.
    EXPECT_EQ(box.counter(), 20);
}

TEST_F(StoreTest, UnreadableCounterCountsAsEmptyAndStaysUnknown) {
    std::filesystem::create_directories(box.path("storage.dat"));  // cannot be opened as a file
    // Taken from 0, exactly TOTAL_LIMIT bytes still fit, so no eviction pass is started.
    ASSERT_TRUE(write("loc", "obj", Pattern(TOTAL_LIMIT, 1))) << "unknown usage is taken as 0 for the limit";
    EXPECT_EQ(store.ReadUsedBytes(), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(box.path("storage.dat")));
    EXPECT_FALSE(store.evictionDone());
}

// Plain subtraction would give 10 - 100 = -90, which as an unsigned 32-bit value would look like
// an almost endless amount in use.
TEST_F(StoreTest, CounterNeverGoesBelowZero) {
    box.write("loc/big", Pattern(100, 1));  // put there behind the counter's back
    box.setCounter(10);
    auto e = entry("loc", "big");
    ASSERT_EQ(store.DeleteEntry(*e), StoreStatus::Ok);
    EXPECT_EQ(box.counter(), 0);
}

// flock locks belong to the open file description, so a second open in the same process conflicts
// just as another process would. Readers see an empty object with status Ok, whereas writing and
// deleting report Busy.
TEST_F(StoreTest, HeldObjectCountsAsMissingAndCannotBeReplacedOrDeleted) {
    ASSERT_TRUE(write("loc", "held", Pattern(50, 3)));
    HeldFile held(box.path("loc/held"));
    ASSERT_TRUE(held.locked());
    auto e = entry("loc", "held");
    EXPECT_EQ(store.EntrySize(*e).status, StoreStatus::Ok);
    EXPECT_EQ(store.EntrySize(*e).size, 0u);
    Bytes buffer(50, 0);
    const StoreRead read = store.ReadEntry(*e, buffer);
    EXPECT_EQ(read.status, StoreStatus::Ok);
    EXPECT_EQ(read.bytesRead, 0u);
    const Bytes replacement(10, 1);
    EXPECT_EQ(store.WriteEntry(*e, replacement), StoreStatus::Busy);
    EXPECT_EQ(store.DeleteEntry(*e), StoreStatus::Busy);
    // The lock is advisory, so the box can read the file while it is held.
    EXPECT_EQ(box.read("loc/held"), Pattern(50, 3)) << "a loser never truncates the holder's file";
    EXPECT_EQ(box.counter(), 50);
}

TEST_F(StoreTest, ReadMarksTheObjectAccessedNow) {
    ASSERT_TRUE(write("loc", "obj", Pattern(8, 1)));
    // A time far in the past makes the update visible without waiting for the clock to move.
    box.setAccessTime("loc/obj", 1000);
    auto e = entry("loc", "obj");
    Bytes buffer(8);
    const StoreRead read = store.ReadEntry(*e, buffer);
    ASSERT_EQ(read.status, StoreStatus::Ok);
    EXPECT_EQ(read.bytesRead, 8u);
    EXPECT_EQ(buffer, Pattern(8, 1));
    struct stat st {};
    ASSERT_EQ(::stat(box.path("loc/obj").c_str(), &st), 0);
    EXPECT_GT(st.st_atim.tv_sec, 1000);
    // Sizing does not count as an access.
    box.setAccessTime("loc/obj", 2000);
    EXPECT_EQ(store.EntrySize(*e).size, 8u);
    ASSERT_EQ(::stat(box.path("loc/obj").c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 2000);
}

// 100 + 23 gives 123; the 1000 bytes in loc/sub belong to another location. setCounter puts a
// 4-byte file in the root, so counting it would turn the expected 7 into 11.
TEST_F(StoreTest, LocationSizeCountsOnlyFilesDirectlyInside) {
    box.write("loc/a", Pattern(100, 1));
    box.write("loc/b", Pattern(23, 1));
    box.write("loc/sub/deep", Pattern(1000, 1));
    box.write("top", Pattern(7, 1));
    box.setCounter(0);
    const struct {
        const char* location;
        StoreStatus status;
        std::uint32_t size;
    } cases[] = {
        {"loc", StoreStatus::Ok, 123},
        {"file:///x:/loc", StoreStatus::Ok, 123},  // the location is sanitized first
        {"nowhere", StoreStatus::Ok, 0},
        {"", StoreStatus::Ok, 7},  // the counter file is not an object of the root
        {"a/../..", StoreStatus::Refused, 0},
    };
    for (const auto& c : cases) {
        const StoreSize size = store.LocationSize(c.location);
        EXPECT_EQ(size.status, c.status) << c.location;
        EXPECT_EQ(size.size, c.size) << c.location;
    }
}

// ---- eviction ----

TEST_F(StoreTest, AccessTimesCompareToTheNanosecond) {
    box.write("a/x", {1});
    box.write("b/y", {1});
    box.setAccessTime("a/x", 5000, 1);
    box.setAccessTime("b/y", 5000, 2);
    // Built directly instead of through MakeEntry, so an entry can name an object that does not
    // exist.
    StoreEntry x("a", std::string("x"));
    StoreEntry y("b", std::string("y"));
    StoreEntry missing("c", std::string("z"));
    EXPECT_TRUE(store.IsAccessedBefore(x, y));
    EXPECT_FALSE(store.IsAccessedBefore(y, x));
    // The order is strict: equal times are not "before" in either direction, which leaves ties to
    // the order of the walk.
    EXPECT_FALSE(store.IsAccessedBefore(x, x));
    EXPECT_TRUE(store.IsAccessedBefore(y, missing)) << "an unreadable time sorts last";
    EXPECT_FALSE(store.IsAccessedBefore(missing, x));
}

// Left out are a directory starting with a dot, one with a colon in its name, and storage.dat at
// any depth, here both b/storage.dat and the root's own.
TEST_F(StoreTest, WalkIsDepthFirstInNameOrderAndSkipsReservedEntries) {
    for (const char* file : {"a/1", "a/deeper/2", "b/3", "root-object", ".hidden/4", "b/storage.dat", "c:d/5"})
        box.write(file, {1});
    box.setCounter(0);
    OwningList<StoreEntry> candidates;
    store.CollectObjectFiles(candidates);
    std::vector<std::string> found;
    for (StoreEntry& e : candidates) found.push_back(e.relativePath());
    // The root's files, then the last directory found ("b") first, then "a" and what it holds.
    EXPECT_EQ(found, (std::vector<std::string> {"./root-object", "./b/3", "./a/1", "./a/deeper/2"}));
}

// Fills locations "l00".."lNN" with one file each whose access time rises with the number.
void FillLocations(Sandbox& box, int count, std::size_t size, std::int64_t firstTime) {
    // The planted total goes into storage.dat at the end, so call this before the store first
    // reads its counter. Each access time is set after its write, because creating the file stamps
    // it with the current time.
    std::uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "l%02d/obj", i);
        box.write(name, Pattern(size, static_cast<std::uint8_t>(i)));
        box.setAccessTime(name, firstTime + i);
        total += size;
    }
    box.setCounter(static_cast<std::uint32_t>(total));
}

// The 64 files hold 262144 bytes, so 100 more do not fit. Evicting l07 frees 4096 and leaves
// 258148 after the write.
TEST_F(StoreTest, TotalLimitEvictsOnceThenRefuses) {
    FillLocations(box, 64, 4096, 1000);  // exactly at the limit
    box.setAccessTime("l07/obj", 10);    // the least recently used
    box.setAccessTime("l03/obj", 20);    // the next one
    ASSERT_TRUE(write("new", "obj", Pattern(100, 1)));
    EXPECT_TRUE(store.evictionDone());
    EXPECT_FALSE(box.exists("l07")) << "oldest location evicted whole";
    EXPECT_TRUE(box.exists("l03/obj")) << "4096 freed: one location is enough";
    EXPECT_EQ(box.counter(), static_cast<std::int64_t>(sumOfObjects()));
    EXPECT_EQ(box.counter(), 64 * 4096 - 4096 + 100);

    // Still within the limit: writes go on.
    ASSERT_TRUE(write("new", "obj2", Pattern(3996, 2)));
    // 258148 + 3996 is exactly 262144: reaching the limit is allowed, only exceeding it is not.
    EXPECT_EQ(box.counter(), TOTAL_LIMIT);
    // Over it again: no second pass in this store's life.
    EXPECT_FALSE(write("new2", "obj", Pattern(1, 3)));
    EXPECT_TRUE(box.exists("l03/obj"));
    EXPECT_FALSE(box.exists("new2/obj"));
    EXPECT_EQ(box.counter(), static_cast<std::int64_t>(sumOfObjects()));

    // A new store (a new host) gets one pass of its own.
    SharedObjectStore next(box.root, TOTAL_LIMIT, LOCATION_LIMIT);
    auto e = next.MakeEntry("new2", "obj");
    const Bytes one {1};
    EXPECT_EQ(next.WriteEntry(*e, one), StoreStatus::Ok);
    EXPECT_FALSE(box.exists("l03"));
}

// Evict does not look at the limit: only 10000 bytes are in use here, and it still frees what it
// is asked for.
TEST_F(StoreTest, EvictionFreesAtLeastTheAmountOldestFirst) {
    FillLocations(box, 10, 1000, 1000);
    ASSERT_EQ(store.Evict(4096), StoreStatus::Ok);
    // 1000-byte locations: five go (5000 >= 4096), the five oldest.
    for (int i = 0; i < 10; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "l%02d", i);
        EXPECT_EQ(box.exists(name), i >= 5) << name;
    }
    EXPECT_EQ(box.counter(), 5000);
}

TEST_F(StoreTest, EvictionTiesGoByWalkOrder) {
    for (const char* file : {"a/x", "b/y", "c/z"}) {
        box.write(file, Pattern(10, 1));
        box.setAccessTime(file, 5000);
    }
    box.setCounter(30);
    // Asking for a single byte still removes a whole location, hence 10 bytes off the counter.
    ASSERT_EQ(store.Evict(1), StoreStatus::Ok);
    // Walk order: "c" is listed first (found last in the root), so it wins the tie.
    EXPECT_FALSE(box.exists("c"));
    EXPECT_TRUE(box.exists("a/x"));
    EXPECT_TRUE(box.exists("b/y"));
    EXPECT_EQ(box.counter(), 20);
}

// After "two" is gone, the candidate two/q is still older than one/r. Trying its location a second
// time would fail on the missing directory.
TEST_F(StoreTest, EvictingALocationTakesAllItsObjectsOnce) {
    box.write("two/p", Pattern(300, 1));
    box.write("two/q", Pattern(200, 1));
    box.write("one/r", Pattern(400, 1));
    box.setAccessTime("two/p", 100);
    box.setAccessTime("two/q", 101);
    box.setAccessTime("one/r", 102);
    box.setCounter(900);
    ASSERT_EQ(store.Evict(600), StoreStatus::Ok);
    // "two" frees 500 (< 600), so "one" goes next; "two/q" is not considered again.
    EXPECT_FALSE(box.exists("two"));
    EXPECT_FALSE(box.exists("one"));
    EXPECT_EQ(box.counter(), 0);
}

TEST_F(StoreTest, EvictionWithoutCandidatesSucceeds) {
    box.setCounter(TOTAL_LIMIT);
    box.write("sub/storage.dat", {1, 2, 3, 4});  // never an object anywhere in the tree
    EXPECT_EQ(store.Evict(4096), StoreStatus::Ok);
    EXPECT_TRUE(box.exists("sub/storage.dat"));
    // 262144 + 10 is over the limit and the pass finds nothing to free, yet Ok is expected. The
    // direct Evict above does not use up the pass a write may start.
    ASSERT_TRUE(write("loc", "obj", Pattern(10, 1))) << "the write goes on after a pass that fell short";
}

// Eviction deletes a location's files first and then its directory, which cannot go while "inner"
// is in it. The failed pass counts as the store's one pass.
TEST_F(StoreTest, LocationWithASubdirectoryFailsEvictionAndTheWrite) {
    FillLocations(box, 64, 4096, 1000);
    box.write("l00/inner/keep", Pattern(1, 1));  // l00 holds a subdirectory (and is the oldest)
    box.setCounter(TOTAL_LIMIT + 1);
    EXPECT_FALSE(write("new", "obj", Pattern(10, 2)));
    EXPECT_TRUE(store.evictionDone());
    EXPECT_FALSE(box.exists("l00/obj")) << "files deleted before the failure stay deleted";
    EXPECT_TRUE(box.exists("l00/inner/keep"));
    EXPECT_FALSE(box.exists("new/obj"));
    EXPECT_EQ(box.counter(), TOTAL_LIMIT + 1 - 4096) << "each deleted file was counted off";
}

// The status is Refused although the 100 bytes freed exceed the 50 asked for, because the
// location's directory here is the root.
TEST_F(StoreTest, EvictingTheRootLocationKeepsTheCounterFile) {
    box.write("old-root-object", Pattern(100, 1));
    box.write("loc/obj", Pattern(100, 2));
    box.setAccessTime("old-root-object", 10);
    box.setAccessTime("loc/obj", 20);
    box.setCounter(200);
    EXPECT_EQ(store.Evict(50), StoreStatus::Refused) << "the root itself cannot be removed";
    EXPECT_FALSE(box.exists("old-root-object"));
    EXPECT_TRUE(box.exists("loc/obj"));
    EXPECT_EQ(box.counter(), 100);
}

// Adding 10 bytes to a full store evicts l05, the directory this entry was going to be written in.
// The write must fail instead of counting bytes that have no file, so the counter ends at 63 *
// 4096.
TEST_F(StoreTest, WriteWhoseOwnLocationIsEvictedFails) {
    FillLocations(box, 64, 4096, 1000);
    box.setAccessTime("l05/obj", 1);
    auto e = entry("l05", "second");  // its directory is the oldest location
    ASSERT_TRUE(e);
    const Bytes data(10, 1);
    EXPECT_NE(store.WriteEntry(*e, data), StoreStatus::Ok);
    EXPECT_FALSE(box.exists("l05"));
    EXPECT_EQ(box.counter(), static_cast<std::int64_t>(sumOfObjects()));
}

}  // namespace
