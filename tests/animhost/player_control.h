// Test helpers around the substitute player's test control and the host's allocation seam.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "animhost/core/host_memory.h"
#include "player/player_test_control.h"

namespace player_control {

inline std::vector<int> operationsSince(int mark) {
    std::vector<int> ops;
    for (int i = mark; i < PTC_OperationCount(); ++i) ops.push_back(PTC_Operation(i));
    return ops;
}

inline std::vector<std::string> eventsSince(int mark) {
    std::vector<std::string> events;
    for (int i = mark; i < PTC_EventCount(); ++i) events.emplace_back(PTC_Event(i));
    return events;
}

inline bool hasEvent(const std::string& text) {
    for (int i = 0; i < PTC_EventCount(); ++i) {
        if (text == PTC_Event(i)) return true;
    }
    return false;
}

inline int countEventsStartingWith(const std::string& prefix) {
    int count = 0;
    for (int i = 0; i < PTC_EventCount(); ++i) {
        if (std::string(PTC_Event(i)).rfind(prefix, 0) == 0) ++count;
    }
    return count;
}

inline void queueHostCall(int operation, int table, int slot, std::initializer_list<std::intptr_t> args = {}) {
    std::vector<std::intptr_t> values(args);
    ASSERT_EQ(PTC_QueueHostCall(operation, table, slot, values.data(), static_cast<int>(values.size())), 1);
}

inline std::intptr_t lastHostCallResult() { return PTC_HostCallResult(PTC_HostCallCount() - 1); }

// Counts the host's live blocks and refuses the allocation of one chosen size, or the nth one.
struct CountingAllocator {
    static inline int liveBlocks = 0;
    static inline std::size_t refusedSize = 0;  // 0: refuse nothing
    static inline std::size_t refusedCall = 0;  // number of the refused allocation (sizes.size()), 0: none
    static inline std::vector<std::size_t> sizes;

    static void* allocate(std::size_t size) {
        sizes.push_back(size);
        if ((refusedSize != 0 && size == refusedSize) || sizes.size() == refusedCall) return nullptr;
        void* block = std::malloc(size == 0 ? 1 : size);
        if (block) ++liveBlocks;
        return block;
    }
    static void release(void* block) {
        --liveBlocks;
        std::free(block);
    }
    // Only the nth allocation from now (1: the next one) is refused; 0 refuses none.
    static void refuseNth(int nth) { refusedCall = nth > 0 ? sizes.size() + static_cast<std::size_t>(nth) : 0; }
    static void install(std::size_t refuse = 0) {
        liveBlocks = 0;
        refusedSize = refuse;
        refusedCall = 0;
        sizes.clear();
        zarp::animhost::setHostAllocatorForTesting({&allocate, &release});
    }
};

// Every test starts from a clean player control and ends with the default allocator and no player.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override { PTC_Reset(); }
    void TearDown() override {
        PTC_ReleaseLivePlayers();
        PTC_Reset();
        zarp::animhost::setHostAllocatorForTesting({});
    }
};

}  // namespace player_control
