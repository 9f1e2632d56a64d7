/*
 * Exercises the persistent-data callbacks a player calls on its host, with a hand-built player
 * instance in place of a real one. A request goes in through an SI_ function, which returns 1 when
 * it is queued and 0 when it is refused; ProcessPersistRequests then works the queue, touches the
 * disk and reports each result through the player's reply table. The fixture records those
 * replies, and the tests compare them, with their order, against the files and the byte counter in
 * a sandbox directory. Nothing is stored or answered before step() runs, so a test that queues a
 * request must step before it looks at the result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_instance.h"
#include "animhost/core/persist_callbacks.h"
#include "animhost/storage/persistent_data.h"
#include "../storage/storage_sandbox.h"

using namespace zarp::animhost;

namespace {

// One reply as the player receives it. The status tells both the kind and the outcome: 1 or 0 for
// a size, 2 or 3 for a read, 4 or 5 for a write or delete, success first in each pair. The value
// is the stored byte count for sizes and reads, and 0 for writes, deletes and failures.
struct Completion {
    std::int32_t id;
    std::int32_t value;
    std::int32_t status;
    bool operator==(const Completion&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Completion& c) {
    return out << "{id " << c.id << ", value " << c.value << ", status " << c.status << "}";
}

// A host with a stand-in player whose PersistentDataReply records every completion.
class CallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reply is called through a plain function pointer that carries no fixture, so it finds
        // the running test through this static.
        current = this;
        ::setenv("ZARP_SHARED_OBJECTS_DIR", box.root.c_str(), 1);
        // The links go both ways: the callbacks reach the host through the instance, and the step
        // reaches the reply table through host.player.
        host.player = &instance;
    }
    void TearDown() override { current = nullptr; }

    // Runs inside ProcessPersistRequests. The completion is recorded before onReply is called, so
    // requests queued or cancelled by the hook come after it in the list.
    static void Reply(PlayerInstance* player, std::int32_t id, std::int32_t value, std::int32_t status) {
        EXPECT_EQ(player->descriptor, &current->descriptor);
        current->completions.push_back({id, value, status});
        if (current->onReply) current->onReply(id);
    }

    std::uint16_t set(const char* location, const char* name, const Bytes& data, std::int32_t id) {
        static const std::uint8_t none = 0;  // data present even when empty: a 0-byte write, not a delete
        return SI_SetPersistentData(&instance, location, name, data.empty() ? &none : data.data(),
                                    static_cast<std::uint32_t>(data.size()), id);
    }
    // Null data is what makes this a delete; a write of 0 bytes passes a non-null pointer instead.
    std::uint16_t remove(const char* location, const char* name, std::int32_t id) {
        return SI_SetPersistentData(&instance, location, name, nullptr, 0, id);
    }
    std::uint16_t size(const char* location, const char* name, std::int32_t id) {
        return SI_GetPersistentDataSize(&instance, location, name, id);
    }
    // The buffer is filled during the step, not during this call, so it must stay alive and keep
    // its size until then.
    std::uint16_t read(const char* location, const char* name, Bytes& buffer, std::int32_t id) {
        return SI_ReadPersistentData(&instance, location, name, buffer.data(), static_cast<std::uint32_t>(buffer.size()), id);
    }
    // Clearing first means the returned list holds the completions of this step alone.
    std::vector<Completion> step() {
        completions.clear();
        ProcessPersistRequests(host);
        return completions;
    }
    // The fallback avoids front() on an empty vector and matches no expected completion, so the
    // caller's comparison fails too.
    Completion only(std::vector<Completion> done) {
        EXPECT_EQ(done.size(), 1u);
        return done.empty() ? Completion {-1, -1, -1} : done.front();
    }

    static inline CallbackTest* current = nullptr;
    Sandbox box;
    // Only the first slot is set; the rest are null. The cast drops the type, so Reply's signature
    // must stay the one the host calls it with.
    AnyFunction replies[PLAYER_REPLY_SLOTS] = {reinterpret_cast<AnyFunction>(&Reply)};
    PlayerDescriptor descriptor {nullptr, nullptr, nullptr, nullptr, replies};
    HostInstance host;
    PlayerInstance instance {&descriptor, &host};
    std::vector<Completion> completions;
    std::function<void(std::int32_t)> onReply;
};

// ---- statuses ----

enum class Op { Set, Delete, Size, Read };
// One row of the status table. The id inside expected is also the id the request is sent with.
struct StatusCase {
    const char* what;
    Op op;
    const char* location;
    const char* name;
    std::size_t bytes;  // Set: data length; Read: buffer size
    Completion expected;
};

// The rows share one store and depend on their order: the second stores 10 bytes, the next ones
// measure and read them, the 0-byte write must leave them alone, and the delete removes them so
// that deleting again fails.
TEST_F(CallbackTest, EveryKindCompletesWithItsStatus) {
    const StatusCase cases[] = {
        {"size of a never stored object", Op::Size, "loc", "never", 0, {1, 0, 1}},
        {"write", Op::Set, "loc", "obj", 10, {2, 0, 4}},
        {"size", Op::Size, "loc", "obj", 0, {3, 10, 1}},
        {"read into a fitting buffer", Op::Read, "loc", "obj", 10, {4, 10, 2}},
        {"read into a wrong-sized buffer", Op::Read, "loc", "obj", 8, {5, 10, 2}},
        {"read of a missing object, empty buffer", Op::Read, "loc", "never", 0, {6, 0, 2}},
        {"write of 0 bytes", Op::Set, "loc", "obj", 0, {7, 0, 5}},
        {"size unchanged after the 0-byte write", Op::Size, "loc", "obj", 0, {8, 10, 1}},
        {"delete", Op::Delete, "loc", "obj", 0, {9, 0, 4}},
        {"delete of nothing", Op::Delete, "loc", "obj", 0, {10, 0, 5}},
        {"refused key: size", Op::Size, "a/../../b", "n", 0, {11, 0, 0}},
        {"refused key: read", Op::Read, "a/../../b", "n", 4, {12, 0, 3}},
        {"refused key: write", Op::Set, "..", "n", 4, {13, 0, 5}},
        {"refused key: delete", Op::Delete, "loc", "../n", 0, {14, 0, 5}},
        {"counter file as a key: write", Op::Set, "file:", "storage.dat", 4, {15, 0, 5}},
    };
    for (const StatusCase& c : cases) {
        const std::int32_t id = c.expected.id;
        // The 0xEE filling shows whether a read wrote to the buffer at all.
        Bytes buffer(c.bytes, 0xEE);
        std::uint16_t accepted = 0;
        switch (c.op) {
        case Op::Set: accepted = set(c.location, c.name, Pattern(c.bytes, 1), id); break;
        case Op::Delete: accepted = remove(c.location, c.name, id); break;
        case Op::Size: accepted = size(c.location, c.name, id); break;
        case Op::Read: accepted = read(c.location, c.name, buffer, id); break;
        }
        EXPECT_EQ(accepted, 1) << c.what;
        EXPECT_EQ(only(step()), c.expected) << c.what;
        if (c.op == Op::Read) {
            // A read fills the buffer only when the sizes match. With 10 bytes stored, a 10-byte
            // buffer receives them, while an 8-byte one still completes with value 10 and status 2
            // but keeps its 0xEE bytes.
            const bool filled = c.expected.status == 2 && c.expected.value == static_cast<std::int32_t>(c.bytes);
            EXPECT_EQ(buffer, filled ? Pattern(c.bytes, 1) : Bytes(c.bytes, 0xEE)) << c.what;
        }
    }
    // The one successful write added 10 and the delete took 10 away; the refused requests changed
    // nothing.
    EXPECT_EQ(box.counter(), 0);
}

TEST_F(CallbackTest, ReadIntoAMissingBufferFails) {
    set("loc", "obj", Pattern(10, 1), 1);
    step();
    // The call is accepted even though the buffer is null; the failure comes only with the
    // completion.
    ASSERT_EQ(SI_ReadPersistentData(&instance, "loc", "obj", nullptr, 10, 2), 1);
    EXPECT_EQ(only(step()), (Completion {2, 0, 3}));
}

TEST_F(CallbackTest, PerLocationLimitCountsTheOtherObjects) {
    set("shared", "other", Pattern(2000, 1), 1);
    set("shared", "obj", Pattern(3000, 2), 2);
    set("solo", "obj", Pattern(2000, 3), 3);
    set("solo", "obj", Pattern(3000, 4), 4);
    set("full", "a", Pattern(4096, 5), 5);
    set("full2", "a", Pattern(4097, 6), 6);
    // The limit is 4096 bytes per location. In "shared", 2000 + 3000 = 5000 is over, so the second
    // object is refused; in "solo", the 3000 bytes replace the object's own 2000, so only 3000
    // count. Exactly 4096 fits and 4097 does not.
    EXPECT_EQ(step(), (std::vector<Completion> {{1, 0, 4}, {2, 0, 5}, {3, 0, 4}, {4, 0, 4}, {5, 0, 4}, {6, 0, 5}}));
    EXPECT_FALSE(box.exists("shared/obj"));
    EXPECT_EQ(box.read("solo/obj"), Pattern(3000, 4));
    EXPECT_FALSE(box.exists("full2/a"));
    EXPECT_EQ(box.counter(), 2000 + 3000 + 4096);
}

TEST_F(CallbackTest, ObjectOutsideItsLocationDirectoryDoesNotCountAgainstIt) {
    // "x:y" lands in the root, so replacing a big one with a small one is a shrink, not an overflow.
    set("loc", "x:y", Pattern(3000, 1), 1);
    set("loc", "x:y", Pattern(100, 2), 2);
    EXPECT_EQ(step(), (std::vector<Completion> {{1, 0, 4}, {2, 0, 4}}));
    EXPECT_EQ(box.read("y"), Pattern(100, 2));
}

TEST_F(CallbackTest, TotalLimitComesFromTheHost) {
    host.storageSettings.totalLimit = 1000;
    set("a", "obj", Pattern(900, 1), 1);
    set("b", "obj", Pattern(200, 2), 2);  // over: one pass evicts "a", then writes
    set("c", "obj", Pattern(900, 3), 3);  // over again: refused
    // With a total of 1000, 900 + 200 = 1100 costs "a" its place, and 200 + 900 = 1100 is then
    // refused, which leaves the 200 bytes of "b" in the counter.
    EXPECT_EQ(step(), (std::vector<Completion> {{1, 0, 4}, {2, 0, 4}, {3, 0, 5}}));
    EXPECT_FALSE(box.exists("a/obj"));
    EXPECT_EQ(box.counter(), 200);
}

TEST_F(CallbackTest, WrittenDataIsCopiedDuringTheCall) {
    Bytes data = Pattern(16, 1);
    set("loc", "obj", data, 1);
    data.assign(16, 0);  // the player reuses its memory at once
    step();
    EXPECT_EQ(box.read("loc/obj"), Pattern(16, 1));
}

TEST_F(CallbackTest, MaxStorageReportsThePerLocationLimit) {
    struct Case {
        bool supported;
        bool enabled;
        std::int32_t expected;
    };
    for (const Case c : {Case {true, true, 4096}, Case {false, true, 0}, Case {true, false, 0}}) {
        host.storageSettings.storageSupported = c.supported;
        host.storageSettings.storageEnabled = c.enabled;
        // Starting from -7, which is no expected result, proves that the callback wrote the value,
        // including when it writes 0.
        std::int32_t out = -7;
        EXPECT_EQ(SI_GetMaxPersistentStorage(&instance, nullptr, &out), 1);
        EXPECT_EQ(out, c.expected);
    }
    std::int32_t out = -7;
    // This callback returns 1 even without a player, reporting 0, and it accepts a null output
    // pointer.
    EXPECT_EQ(SI_GetMaxPersistentStorage(nullptr, nullptr, &out), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(SI_GetMaxPersistentStorage(&instance, nullptr, nullptr), 1);
}

TEST_F(CallbackTest, RefusedCallsQueueNothing) {
    Bytes buffer(4);
    const Bytes data(4, 1);
    // A player that belongs to no host: there is no queue to put its requests in.
    PlayerInstance orphan {&descriptor, nullptr};
    EXPECT_EQ(SI_SetPersistentData(nullptr, "l", "n", data.data(), 4, 1), 0);
    EXPECT_EQ(SI_SetPersistentData(&instance, nullptr, "n", data.data(), 4, 1), 0);
    EXPECT_EQ(SI_GetPersistentDataSize(&instance, "l", nullptr, 1), 0);
    EXPECT_EQ(SI_ReadPersistentData(&orphan, "l", "n", buffer.data(), 4, 1), 0);
    host.storageSettings.storageEnabled = false;
    EXPECT_EQ(set("l", "n", data, 1), 0);
    EXPECT_EQ(size("l", "n", 1), 0);
    EXPECT_EQ(read("l", "n", buffer, 1), 0);
    EXPECT_EQ(PendingPersistRequests(host.persistent), 0u);
    EXPECT_EQ(host.persistent.queue.get(), nullptr) << "the queue is made by the first accepted request";
    SI_CancelSharedObjectRequest(nullptr, 1);
    SI_CancelSharedObjectRequest(&orphan, 1);
    // Stepping with no queue made must work too, and must not create the storage directory.
    EXPECT_TRUE(step().empty());
    EXPECT_FALSE(std::filesystem::exists(box.root)) << "no file is touched for a refused call";
}

// ---- the queue ----

TEST_F(CallbackTest, NothingTouchesTheDiskUntilTheStep) {
    set("loc", "obj", Pattern(4, 1), 1);
    size("loc", "obj", 2);
    EXPECT_EQ(PendingPersistRequests(host.persistent), 2u);
    // The store is made by the first step that has work, not by queueing.
    EXPECT_EQ(host.persistent.store.get(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(box.root));
    EXPECT_EQ(step(), (std::vector<Completion> {{1, 0, 4}, {2, 4, 1}}));
    ASSERT_NE(host.persistent.store.get(), nullptr);
    EXPECT_EQ(host.persistent.store->root(), box.root);
    // Asking again returns the same store rather than making a second one.
    EXPECT_EQ(GetStore(host.persistent, host.storageSettings), host.persistent.store.get());
    EXPECT_EQ(PendingPersistRequests(host.persistent), 0u);
}

TEST_F(CallbackTest, RequestsCompleteInQueueOrder) {
    Bytes buffer(3);
    read("loc", "obj", buffer, 1);  // before the write: nothing stored yet
    set("loc", "obj", Pattern(3, 1), 2);
    size("loc", "obj", 3);
    read("loc", "obj", buffer, 4);
    remove("loc", "obj", 5);
    size("loc", "obj", 6);
    // Both reads succeed: the first finds nothing and gives 0 bytes, the second gives the 3 bytes
    // written in between. The last size is 0 because the delete ran before it.
    EXPECT_EQ(step(), (std::vector<Completion> {{1, 0, 2}, {2, 0, 4}, {3, 3, 1}, {4, 3, 2}, {5, 0, 4}, {6, 0, 1}}));
    EXPECT_EQ(buffer, Pattern(3, 1));
}

TEST_F(CallbackTest, RequestQueuedFromTheReplyCompletesInTheSameStep) {
    // The step has to go on until the queue is empty, not for the number of requests it began
    // with, or request 2 would be left for the next step.
    onReply = [&](std::int32_t id) {
        if (id == 1) size("loc", "obj", 2);
    };
    set("loc", "obj", Pattern(5, 1), 1);
    EXPECT_EQ(step(), (std::vector<Completion> {{1, 0, 4}, {2, 5, 1}}));
    onReply = nullptr;
    // Queued between steps (as while the player advances): waits for the next step.
    size("loc", "obj", 3);
    EXPECT_EQ(PendingPersistRequests(host.persistent), 1u);
    EXPECT_EQ(step(), (std::vector<Completion> {{3, 5, 1}}));
}

TEST_F(CallbackTest, CancelRemovesOnlyTheOldestWithThatId) {
    set("loc", "first", Pattern(1, 1), 7);
    set("loc", "second", Pattern(2, 1), 7);
    size("loc", "third", 8);
    // Two requests carry id 7. The first queued is withdrawn, so the one completion with that id
    // belongs to "second".
    SI_CancelSharedObjectRequest(&instance, 7);
    SI_CancelSharedObjectRequest(&instance, 99);  // unknown: nothing happens
    EXPECT_EQ(PendingPersistRequests(host.persistent), 2u);
    EXPECT_EQ(step(), (std::vector<Completion> {{7, 0, 4}, {8, 0, 1}}));
    EXPECT_FALSE(box.exists("loc/first"));
    EXPECT_EQ(box.read("loc/second"), Pattern(2, 1));
}

TEST_F(CallbackTest, CancelFromTheReplyWithdrawsAQueuedRequest) {
    // A request leaves the queue before its reply is sent, so the hook can withdraw 2, which is
    // still waiting, but not 1, whose reply is running.
    onReply = [&](std::int32_t id) {
        if (id == 1) {
            SI_CancelSharedObjectRequest(&instance, 2);
            SI_CancelSharedObjectRequest(&instance, 1);  // already taken off the queue: too late
        }
    };
    size("loc", "a", 1);
    set("loc", "b", Pattern(1, 1), 2);
    size("loc", "c", 3);
    EXPECT_EQ(step(), (std::vector<Completion> {{1, 0, 1}, {3, 0, 1}}));
    EXPECT_FALSE(box.exists("loc/b"));
}

TEST_F(CallbackTest, ReleasingTheHostLeavesPendingRequestsUnanswered) {
    set("loc", "obj", Pattern(4, 1), 1);
    step();
    set("loc", "obj2", Pattern(4, 1), 2);
    size("loc", "obj", 3);
    // Drops the completion of the first step, so the check below sees only what the release might
    // send.
    completions.clear();
    ReleasePersistentData(host.persistent);
    EXPECT_EQ(host.persistent.store.get(), nullptr);
    EXPECT_EQ(host.persistent.queue.get(), nullptr);
    EXPECT_TRUE(completions.empty());
    EXPECT_FALSE(box.exists("loc/obj2"));
    EXPECT_EQ(box.read("loc/obj"), Pattern(4, 1)) << "what was done stays on disk";
}

TEST_F(CallbackTest, DestroyingAHostWithQueuedRequestsAnswersNothing) {
    {
        // Locals are destroyed in reverse order, so the buffer and the player instance are gone
        // before this host is. A reply or a read during its destruction would use dead objects.
        HostInstance other;
        PlayerInstance otherInstance {&descriptor, &other};
        other.player = &otherInstance;
        const Bytes data(4, 1);
        Bytes buffer(4);
        SI_SetPersistentData(&otherInstance, "loc", "obj", data.data(), 4, 1);
        SI_ReadPersistentData(&otherInstance, "loc", "obj", buffer.data(), 4, 2);
        EXPECT_EQ(PendingPersistRequests(other.persistent), 2u);
    }
    EXPECT_TRUE(completions.empty());
    EXPECT_FALSE(std::filesystem::exists(box.root));
}

TEST_F(CallbackTest, MissingReplyEntryStillPerformsTheRequest) {
    // Three ways to have nobody to answer, in turn: an empty slot, no reply table, no player. The
    // data grows from 4 to 6 bytes, so the file shows that the last write was carried out.
    replies[REPLY_PERSISTENT_DATA] = nullptr;
    set("loc", "obj", Pattern(4, 1), 1);
    EXPECT_TRUE(step().empty());
    EXPECT_EQ(box.read("loc/obj"), Pattern(4, 1));
    descriptor.replies = nullptr;
    set("loc", "obj", Pattern(5, 1), 2);
    EXPECT_TRUE(step().empty());
    // Requests can still be queued, since the callbacks find the host through the instance and not
    // through this pointer.
    host.player = nullptr;
    set("loc", "obj", Pattern(6, 1), 3);
    EXPECT_TRUE(step().empty());
    EXPECT_EQ(box.read("loc/obj"), Pattern(6, 1));
}

TEST_F(CallbackTest, SeparateHostsShareTheTreeButCountThemselves) {
    set("loc", "obj", Pattern(100, 1), 1);
    step();
    HostInstance second;
    PlayerInstance secondInstance {&descriptor, &second};
    second.player = &secondInstance;
    const Bytes data(50, 2);
    SI_SetPersistentData(&secondInstance, "loc2", "obj", data.data(), 50, 2);
    ProcessPersistRequests(second);
    EXPECT_EQ(box.counter(), 150) << "the second store reads the counter the first one wrote";
    set("loc", "more", Pattern(10, 3), 3);
    step();
    // The first store still holds 100 from its own write, adds 10 and writes 110 over the 150 left
    // by the second store.
    EXPECT_EQ(box.counter(), 110) << "the first store's cached value wins: the last writer's";
}

}  // namespace
