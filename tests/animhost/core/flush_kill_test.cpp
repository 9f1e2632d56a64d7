// A player killed while its movie keeps flushing a shared object: the stored object is afterwards
// a whole version, the next run's movie reads back exactly that version and goes on from it, and
// the versions never go backwards.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "animhost/storage/shared_object_store.h"
#include "player/display/amf0_codec.h"
#include "tests/animhost/core/movie_run.h"
#include "tests/animhost/core/service_movies.h"
#include "../storage/storage_sandbox.h"

namespace {

using namespace zarp::animhost;
using namespace std::chrono_literals;

struct Stored {
    bool whole = false;  // the bytes decode to a version: n and its growingText
    std::uint64_t n = 0;
};

// The object as the store reads it; nullopt while there is none.
std::optional<Stored> ReadStored(const std::string& root, const std::string& location) {
    SharedObjectStore store(root, 1u << 30, 4096);
    auto entry = store.MakeEntry(location.c_str(), "grow");
    if (!entry) return Stored{};
    const StoreSize size = store.EntrySize(*entry);
    if (size.status != StoreStatus::Ok) return Stored{};
    if (size.size == 0) return std::nullopt;
    Bytes bytes(size.size);
    const StoreRead read = store.ReadEntry(*entry, bytes);
    if (read.status != StoreStatus::Ok || read.bytesRead != size.size) return Stored{};
    const player::amf0::DecodeResult decoded = player::amf0::decode(bytes);
    if (decoded.status != player::amf0::DecodeStatus::Ok || decoded.document.members.size() != 2) return Stored{};
    const player::amf0::Value* n = nullptr;
    const player::amf0::Value* s = nullptr;
    for (const player::amf0::Member& m : decoded.document.members) (m.name == "n" ? n : s) = &m.value;
    if (!n || !s || n->type != player::amf0::Value::Type::Number || n->number < 1 ||
        s->type != player::amf0::Value::Type::String) {
        return Stored{};
    }
    const auto version = static_cast<std::uint64_t>(n->number);
    return Stored{s->text == service_movies::growingText(version), version};
}

// "resumed N" from a run's trace: the version its movie read back ("undefined" for none), or
// nothing when the movie was killed before the data arrived.
std::optional<std::string> Resumed(const std::string& traceFile) {
    for (const std::string& line : ReadLines(traceFile)) {
        if (line.starts_with("resumed ")) return line.substr(8);
    }
    return std::nullopt;
}

[[noreturn]] void PlayUntilKilled(const Bytes& movie, const std::string& name, const std::string& traceFile) {
    MovieRun run(movie, name, traceFile);
    if (!run.loaded()) ::_exit(3);
    for (;;) run.step();
}

TEST(FlushKill, APlayerKilledWhileFlushingLeavesAWholeVersionThatTheNextRunResumes) {
    const int runs = std::getenv("ZARP_CRASH_RUNS") ? std::atoi(std::getenv("ZARP_CRASH_RUNS")) : 40;
    Sandbox box;
    ::setenv("ZARP_SHARED_OBJECTS_DIR", box.root.c_str(), 1);
    const Bytes movie = service_movies::growingObjectMovie();
    ASSERT_FALSE(movie.empty());
    const std::string name = box.base + "/grow.swf";  // the object's location is the movie's path
    std::mt19937 random(20270103);  // fixed: a failing run can be repeated

    std::optional<std::uint64_t> last;  // the version stored after the previous kill
    int killedMidWrite = 0;  // runs whose kill left a partial file of their own
    for (int run = 0; run < runs && !HasFailure(); ++run) {
        const std::string traceFile = box.base + "/trace-" + std::to_string(run) + ".txt";
        const auto started = std::filesystem::file_time_type::clock::now();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) PlayUntilKilled(movie, name, traceFile);

        // Killed once its movie has read the object back and flushed for a random while.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!Resumed(traceFile) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "run " << run << " ended by itself: " << status;

        const std::optional<std::string> resumed = Resumed(traceFile);
        ASSERT_TRUE(resumed) << "run " << run << ": the movie never heard of its stored data";
        EXPECT_EQ(*resumed, last ? std::to_string(*last) : "undefined") << "run " << run;

        for (const auto& [relative, size] : box.objectFiles()) {
            if (relative.ends_with(":writing") && std::filesystem::last_write_time(box.path(relative)) >= started) {
                ++killedMidWrite;
            }
        }
        const std::optional<Stored> stored = ReadStored(box.root, name);
        if (!stored) {
            ASSERT_FALSE(last) << "run " << run << ": the object is gone";
            continue;  // the first run was killed before its first write
        }
        ASSERT_TRUE(stored->whole) << "run " << run << ": the object is torn";
        if (last) {
            EXPECT_GE(stored->n, *last) << "run " << run << ": an older version came back";
        }
        last = stored->n;
    }
    // The runs did write between kills (slow sanitized runs still manage several versions each).
    EXPECT_GE(last.value_or(0), static_cast<std::uint64_t>(runs / 2));
    std::printf("%d runs, %llu versions, %d killed with a partial write on disk\n", runs,
                static_cast<unsigned long long>(last.value_or(0)), killedMidWrite);

    // A player that lives on reads the last version back too.
    MovieRun after(movie, name, box.base + "/trace-after.txt");
    ASSERT_TRUE(after.loaded());
    ASSERT_TRUE(after.stepUntil("resumed ", 20));
    EXPECT_EQ(Resumed(box.base + "/trace-after.txt"), std::to_string(*last));
}

}  // namespace
