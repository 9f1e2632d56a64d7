// Many random requests through the player's callbacks, checked against a model of what must be on
// disk: after every step the counter equals the bytes of the object files, the files are exactly the
// model's, nothing lies outside the root, and every request was answered once or cancelled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_instance.h"
#include "animhost/core/persist_callbacks.h"
#include "animhost/storage/persistent_data.h"
#include "../storage/storage_sandbox.h"

using namespace zarp::animhost;

namespace {

// The test command's short run; ZARP_STORAGE_SOAK_REQUESTS=100000 makes it a soak run.
int RequestCount() {
    // Text that atoi cannot read gives 0, and a result of 0 or below falls back to 3000 requests.
    const char* soak = std::getenv("ZARP_STORAGE_SOAK_REQUESTS");
    const int requested = soak ? std::atoi(soak) : 0;
    return requested > 0 ? requested : 3000;
}
constexpr std::uint32_t TOTAL_LIMIT = 12000;  // small enough that the limit and eviction come up often
constexpr int STEPS_PER_STORE_LIFE = 25;

// A location and name as the callbacks receive them, with the place where the object must land.
// The location limit is measured on directory, which need not be the parent of file: sub/c is
// charged to loc0 but lies in loc0/sub. A refused key has null in both fields, so test file before
// using either.
struct Key {
    const char* location;
    const char* name;
    const char* directory;  // the location's directory below the root
    const char* file;       // where the object lands; null: refused key
};

const Key KEYS[] = {
    {"loc0", "a", "loc0", "loc0/a"},
    {"loc0", "b", "loc0", "loc0/b"},
    {"loc0", "sub/c", "loc0", "loc0/sub/c"},  // needs loc0/sub, made at the start; eviction may take it
    {"loc1", "a", "loc1", "loc1/a"},
    {"loc1", "b", "loc1", "loc1/b"},
    {"file:///C:/deep/loc2", "a", "deep/loc2", "deep/loc2/a"},
    {"//deep/loc2", "b", "deep/loc2", "deep/loc2/b"},
    {"loc3", "a", "loc3", "loc3/a"},
    {"loc3\\x", "a", "loc3/x", "loc3/x/a"},
    {"loc4", "x:top", "loc4", "top"},  // lands in the root
    {"..", "a", nullptr, nullptr},
    {"a/../../b", "a", nullptr, nullptr},
    {"loc0", "../a", nullptr, nullptr},
    {".links/evil", "a", nullptr, nullptr},  // a link out of the tree (".links" is never evicted)
    {".links/evil/deeper", "a", nullptr, nullptr},
};

enum class Kind { Write, Delete, Size, Read };

// What check() needs to judge a completion. data is filled for writes and buffer for reads; buffer
// points into the current step's deque, so an entry must not outlive its step.
struct Pending {
    Kind kind;
    const Key* key;
    Bytes data;
    Bytes* buffer = nullptr;
};

class ReliabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reply slot holds a plain function pointer with no fixture argument, so Reply finds
        // the running test through this static.
        current = this;
        ::setenv("ZARP_SHARED_OBJECTS_DIR", box.root.c_str(), 1);
        std::filesystem::create_directories(box.root + "/loc0/sub");
        box.write("../outside/secret", {1, 2, 3});
        std::filesystem::create_directories(box.path(".links"));
        // The target is resolved from the link's own directory: from .links, ../../outside is the
        // directory beside the root that holds secret.
        std::filesystem::create_directory_symlink("../../outside", box.path(".links/evil"));
        host.player = &instance;
        host.storageSettings.totalLimit = TOTAL_LIMIT;
    }
    void TearDown() override { current = nullptr; }

    static void Reply(PlayerInstance*, std::int32_t id, std::int32_t value, std::int32_t status) {
        current->check(id, value, status);
    }

    std::int64_t modelTotal() const {
        std::int64_t sum = 0;
        for (const auto& [file, bytes] : model) sum += static_cast<std::int64_t>(bytes.size());
        return sum;
    }
    // Counts files directly in the directory, not deeper ones. With loc0/a at 1000 bytes and
    // loc0/sub/c at 2000, loc0 gives 1000.
    std::int64_t modelDirectorySize(const std::string& directory) const {
        std::int64_t sum = 0;
        for (const auto& [file, bytes] : model)
            if (std::filesystem::path(file).parent_path() == directory) sum += static_cast<std::int64_t>(bytes.size());
        return sum;
    }
    // A missing object counts as 0 bytes. key.file must not be null, because the lookup builds a
    // std::string from it.
    std::int64_t modelSize(const Key& key) const {
        auto it = model.find(key.file);
        return it == model.end() ? 0 : static_cast<std::int64_t>(it->second.size());
    }

    // Checks one completion against the model as it stands, then brings the model up to date.
    void check(std::int32_t id, std::int32_t value, std::int32_t status) {
        auto it = pending.find(id);
        ASSERT_NE(it, pending.end()) << "completion for id " << id << " that is not pending (twice, or cancelled)";
        // The entry is removed before anything is judged, so a second completion for the same id
        // fails the assertion above.
        const Pending request = std::move(it->second);
        pending.erase(it);
        ++completed;
        const Key& key = *request.key;

        switch (request.kind) {
        // A missing object still answers status 1, with size 0; status 0 belongs to refused keys.
        case Kind::Size:
            if (!key.file) EXPECT_EQ(status, 0) << id;
            else EXPECT_EQ(status, 1) << id;
            EXPECT_EQ(value, key.file ? modelSize(key) : 0) << id;
            return;
        case Kind::Read: {
            if (!key.file) {
                EXPECT_EQ(status, 3) << id;
                return;
            }
            EXPECT_EQ(status, 2) << id;
            EXPECT_EQ(value, modelSize(key)) << id;
            // Bytes are delivered on an exact size match. For a 500 byte object a 500 byte buffer
            // is filled, while an 800 byte one gets the value 500 and keeps its 0xEE fill. A
            // missing object matches an empty buffer.
            if (static_cast<std::size_t>(modelSize(key)) == request.buffer->size()) {
                const auto found = model.find(key.file);
                EXPECT_EQ(*request.buffer, found == model.end() ? Bytes {} : found->second) << id;
            } else {
                EXPECT_EQ(*request.buffer, Bytes(request.buffer->size(), 0xEE)) << id << ": buffer must stay untouched";
            }
            return;
        }
        case Kind::Delete:
            EXPECT_EQ(value, 0);
            if (!key.file) {
                EXPECT_EQ(status, 5) << id;
            } else {
                EXPECT_EQ(status, model.count(key.file) ? 4 : 5) << id;
                if (status == 4) model.erase(key.file);
            }
            return;
        case Kind::Write:
            break;
        }

        EXPECT_EQ(value, 0);
        // An empty write stores nothing, so the model holds no zero-length entries and a size of 0
        // means the object is absent.
        if (!key.file || request.data.empty()) {
            EXPECT_EQ(status, 5) << id;
            return;
        }
        const std::int64_t length = static_cast<std::int64_t>(request.data.size());
        const std::int64_t old = modelSize(key);
        // Replacing an object frees its old bytes, so they are subtracted. With 3000 bytes in the
        // directory, 1000 of them the old object, a new 2200 gives 2200 + 3000 - 1000 = 4200 and
        // is over; exactly 4096 still fits. For sub/c the old size is subtracted although the
        // directory sum leaves it out.
        const bool overLocation = length + modelDirectorySize(key.directory) - old > 4096;
        const bool overTotal = modelTotal() + length - old > TOTAL_LIMIT;

        SharedObjectStore* store = host.persistent.store.get();
        ASSERT_NE(store, nullptr);
        // evictionSeen remembers the flag for this store's life, so finding it newly set means a
        // pass ran since the last write judged here. The expectation below ties that pass to the
        // current write.
        const bool evictedNow = store->evictionDone() && !evictionSeen;
        if (evictedNow) {
            EXPECT_TRUE(overTotal && !overLocation) << id << ": eviction only for a write over the total limit";
            // Either status is accepted after a pass; the model update below follows the one
            // reported, and checkDisk() compares it with the files.
            evictionSeen = true;
            ++evictions;
            // Whole locations went: forget what is no longer on disk.
            for (auto m = model.begin(); m != model.end();)
                m = box.exists(m->first) ? std::next(m) : model.erase(m);
        } else if (overLocation || overTotal) {
            // Once a store has had its pass, further writes over the total limit end here and are
            // refused. A write over the location limit is refused whether or not a pass has run.
            EXPECT_EQ(status, 5) << id;
        } else if (!box.exists(std::filesystem::path(key.file).parent_path().string())) {
            EXPECT_EQ(status, 5) << id << ": a name with '/' does not make its subdirectory";
        } else {
            EXPECT_EQ(status, 4) << id << " " << key.location << " " << key.name << " length " << length << " old "
                                 << old << " directory " << modelDirectorySize(key.directory) << " total "
                                 << modelTotal();
        }
        // The model trusts the reported status at this point; checkDisk() then holds it against
        // the real files at the end of the step.
        if (status == 4) model[key.file] = request.data;
        if (status == 5) ++refusedWrites;
    }

    void checkDisk() {
        std::map<std::string, std::uint64_t> files = box.objectFiles();
        std::int64_t sum = 0;
        for (const auto& [file, size] : files) sum += static_cast<std::int64_t>(size);
        // A counter below 0 is read as 0, so it passes only while the object files hold no bytes.
        ASSERT_EQ(box.counter() < 0 ? 0 : box.counter(), sum) << "storage.dat must equal the object bytes on disk";
        ASSERT_EQ(files.size(), model.size());
        for (const auto& [file, bytes] : model) ASSERT_EQ(box.read(file), bytes) << file;
        std::set<std::string> outside;
        for (const auto& entry : std::filesystem::directory_iterator(box.outside))
            outside.insert(entry.path().filename().string());
        ASSERT_EQ(outside, std::set<std::string> {"secret"});
        ASSERT_EQ(Sandbox::readAbsolute(box.outside + "/secret"), (Bytes {1, 2, 3}));
        ASSERT_TRUE(std::filesystem::is_symlink(box.path(".links/evil")));
    }

    static inline ReliabilityTest* current = nullptr;
    Sandbox box;
    AnyFunction replies[PLAYER_REPLY_SLOTS] = {reinterpret_cast<AnyFunction>(&Reply)};
    PlayerDescriptor descriptor {nullptr, nullptr, nullptr, nullptr, replies};
    HostInstance host;
    PlayerInstance instance {&descriptor, &host};

    std::map<std::string, Bytes> model;  // file below the root -> its bytes
    std::map<std::int32_t, Pending> pending;
    bool evictionSeen = false;
    int completed = 0;
    int cancelled = 0;
    int evictions = 0;
    int refusedWrites = 0;
};

TEST_F(ReliabilityTest, RandomRequestsKeepTheTreeAndCounterConsistent) {
    const int requestCount = RequestCount();
    // The fixed seed repeats the same requests with the same standard library, so a failing step
    // can be reached again.
    std::mt19937 random(20261215);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::int32_t nextId = 1;
    int issued = 0;
    int steps = 0;

    while (issued < requestCount) {
        // A deque leaves its elements in place when it grows at the end, so pointers held in
        // pending survive further reads in the batch; a vector could move them.
        std::deque<Bytes> buffers;  // read buffers stay valid until their step is over
        const int batch = pick(1, 8);
        for (int i = 0; i < batch && issued < requestCount; ++i, ++issued) {
            const Key& key = KEYS[pick(0, static_cast<int>(std::size(KEYS)) - 1)];
            const std::int32_t id = nextId++;
            Pending request {Kind::Size, &key, {}, nullptr};
            std::uint16_t accepted = 0;
            const int roll = pick(0, 99);
            if (roll < 45) {
                request.kind = Kind::Write;
                const int sizeRoll = pick(0, 19);
                // One write in twenty is empty, one is exactly the 4096 byte location limit, and
                // the others have 1 to 2600 bytes.
                const std::size_t size = sizeRoll == 0 ? 0 : sizeRoll == 1 ? 4096 : static_cast<std::size_t>(pick(1, 2600));
                request.data = Pattern(size, static_cast<std::uint8_t>(id));
                // A non-null pointer with size 0 makes an empty write, while the null pointer in
                // the next branch asks for a delete, so null must not be passed here.
                static const std::uint8_t none = 0;
                // The entry is a copy made before the call. request is gone at the end of this
                // iteration, before ProcessPersistRequests runs, so the callback must take its own
                // copy of the bytes during the call.
                pending[id] = request;
                accepted = SI_SetPersistentData(&instance, key.location, key.name,
                                                size ? request.data.data() : &none, static_cast<std::uint32_t>(size), id);
            } else if (roll < 60) {
                request.kind = Kind::Delete;
                pending[id] = request;
                accepted = SI_SetPersistentData(&instance, key.location, key.name, nullptr, 0, id);
            } else if (roll < 75) {
                pending[id] = request;
                accepted = SI_GetPersistentDataSize(&instance, key.location, key.name, id);
            } else {
                request.kind = Kind::Read;
                const auto found = key.file ? model.find(key.file) : model.end();
                // Three in four reads of an existing object use its present size. A write queued
                // earlier in the batch may still change that size, so check() judges by the model
                // at completion.
                const std::size_t size = found != model.end() && pick(0, 3) != 0 ? found->second.size()
                                                                                  : static_cast<std::size_t>(pick(0, 3000));
                request.buffer = &buffers.emplace_back(size, 0xEE);
                pending[id] = request;
                accepted = SI_ReadPersistentData(&instance, key.location, key.name, request.buffer->data(),
                                                 static_cast<std::uint32_t>(size), id);
            }
            ASSERT_EQ(accepted, 1);
            if (pick(0, 19) == 0) {  // withdraw some queued request
                // The victim can be any request still pending, including the one just queued.
                // Dropping it from pending makes a later completion for it fail in check().
                auto victim = pending.begin();
                std::advance(victim, pick(0, static_cast<int>(pending.size()) - 1));
                SI_CancelSharedObjectRequest(&instance, victim->first);
                pending.erase(victim);
                ++cancelled;
            }
        }
        ProcessPersistRequests(host);
        ++steps;
        ASSERT_TRUE(pending.empty()) << "every request answered in its step";
        // A failed ASSERT inside checkDisk() returns from that function alone; this wrapper is
        // what ends the test.
        ASSERT_NO_FATAL_FAILURE(checkDisk()) << "after step " << steps;
        if (steps % STEPS_PER_STORE_LIFE == 0) {  // a new host life: a fresh store, one more eviction pass
            // The files and the model are kept, so the new store has to carry on from the objects
            // and counter left on disk.
            ReleasePersistentData(host.persistent);
            evictionSeen = false;
        }
    }
    EXPECT_EQ(completed + cancelled, requestCount);
    // These two guard the test itself: changed sizes or limits could otherwise leave eviction and
    // refusal unexercised while it still passed.
    EXPECT_GT(evictions, 0) << "the run never reached the total limit";
    EXPECT_GT(refusedWrites, 0);
    std::printf("[ reliability ] %d requests in %d steps: %d completed, %d cancelled, %d eviction passes, "
                "%d writes refused\n",
                requestCount, steps, completed, cancelled, evictions, refusedWrites);
}

}  // namespace
