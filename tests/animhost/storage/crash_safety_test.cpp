// Writers killed at random moments: every object is afterwards the old version or the new one,
// never a torn one, and the counter agrees with the bytes on disk once a store opens the tree.
// Two writer processes at once still exclude each other.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "animhost/storage/shared_object_store.h"
#include "storage_sandbox.h"

using namespace zarp::animhost;

namespace {

struct CrashKey {
    const char* location;
    const char* name;
    const char* file;
};
constexpr CrashKey KEYS[] = {{"loc0", "a", "loc0/a"}, {"loc0", "b", "loc0/b"}, {"loc1", "a", "loc1/a"}};

// Version v of an object: its length and every byte follow from v, so a cut or mixed file shows.
std::size_t LengthOf(std::uint8_t v) { return 1 + (v * 131u) % 3000u; }
Bytes Version(std::uint8_t v) { return Bytes(LengthOf(v), v); }
bool IsWholeVersion(const Bytes& bytes) {
    if (bytes.empty()) return false;
    const std::uint8_t v = bytes[0];
    return bytes.size() == LengthOf(v) && bytes == Version(v);
}

// A writer process: writes and deletes objects until it is killed.
[[noreturn]] void RunWriter(const std::string& root, unsigned seed) {
    SharedObjectStore store(root, 1u << 30, 4096);
    std::mt19937 random(seed);
    for (;;) {
        const CrashKey& key = KEYS[random() % std::size(KEYS)];
        auto entry = store.MakeEntry(key.location, key.name);
        if (!entry) continue;
        if (random() % 8 == 0) {
            store.DeleteEntry(*entry);
        } else {
            store.WriteEntry(*entry, Version(static_cast<std::uint8_t>(random())));
        }
    }
}

pid_t StartWriter(const std::string& root, unsigned seed) {
    const pid_t child = ::fork();
    if (child == 0) RunWriter(root, seed);
    return child;
}

void Kill(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

void SleepMicroseconds(long microseconds) {
    timespec wait{0, microseconds * 1000};
    while (::nanosleep(&wait, &wait) != 0) {
    }
}

class CrashSafety : public ::testing::Test {
protected:
    // Every object whole; partial files (":writing") are the only other files beside the counter.
    void ExpectWholeTree(int run) {
        std::uint64_t objectBytes = 0;
        for (const auto& [relative, size] : box.objectFiles()) {
            if (relative.ends_with(":writing") || relative == "storage.dat:pending") continue;
            const Bytes bytes = box.read(relative);
            EXPECT_TRUE(IsWholeVersion(bytes)) << "run " << run << ": " << relative << " is torn (" << size << " bytes)";
            objectBytes += size;
        }
        // A store opening the tree now finds a counter that agrees with the disk.
        SharedObjectStore fresh(box.root, 1u << 30, 4096);
        EXPECT_EQ(fresh.ReadUsedBytes(), std::optional<std::uint32_t>(static_cast<std::uint32_t>(objectBytes)))
            << "run " << run;
    }

    Sandbox box;
};

TEST_F(CrashSafety, AWriterKilledAtRandomMomentsLeavesOldOrNewObjectsAndAnAgreeingCounter) {
    const int runs = std::getenv("ZARP_CRASH_RUNS") ? std::atoi(std::getenv("ZARP_CRASH_RUNS")) : 300;
    std::mt19937 random(20261216);  // fixed: a failing run can be repeated
    std::filesystem::create_directories(box.root);  // a writer killed before its first step made none
    for (int run = 0; run < runs && !HasFailure(); ++run) {
        const pid_t writer = StartWriter(box.root, static_cast<unsigned>(random()));
        ASSERT_GT(writer, 0);
        SleepMicroseconds(static_cast<long>(random() % 4000));
        Kill(writer);
        ExpectWholeTree(run);
    }
}

TEST_F(CrashSafety, TwoWriterProcessesExcludeEachOther) {
    std::mt19937 random(7);
    for (int round = 0; round < 20 && !HasFailure(); ++round) {
        const pid_t first = StartWriter(box.root, static_cast<unsigned>(random()));
        const pid_t second = StartWriter(box.root, static_cast<unsigned>(random()));
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        SleepMicroseconds(20000 + static_cast<long>(random() % 20000));
        Kill(first);
        Kill(second);
        // Each store keeps its own cached counter, so only the objects are checked here; the
        // counter is checked once a store opens after a crash, above.
        for (const auto& [relative, size] : box.objectFiles()) {
            if (relative.ends_with(":writing") || relative.starts_with("storage.dat")) continue;
            EXPECT_TRUE(IsWholeVersion(box.read(relative))) << "round " << round << ": " << relative << " is torn";
        }
    }
}

}  // namespace
