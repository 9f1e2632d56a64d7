// The memory, frame-buffer and error callbacks as the player reaches them through its copy of the
// SystemInterface, during the host's calls into it.
#include <gtest/gtest.h>

#include <cstring>

#include "animhost/core/host_lifecycle.h"
#include "../player_control.h"
#include "../test_movies.h"

using namespace zarp::animhost;

using namespace player_control;

namespace {

// Gives each test a 4 by 2 host with the simple movie loaded. Tests do not call the callbacks
// directly: queueHostCall names the player operation during which the call is to be made, and the
// stepHost or loadMovie that follows brings it about.
class SystemCallbacksTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        host = createHost(4, 2, 32);
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(loadMovie(*host, test_movies::simpleMovie(), "m.swf"));
    }
    void TearDown() override {
        // The host has to go first, while what PlayerTest::SetUp prepared for it still stands.
        host.reset();
        PlayerTest::TearDown();
    }
    HostPointer host;
};

TEST_F(SystemCallbacksTest, ReportedErrorsLastUntilTheNextStepAndCodeFourIsIgnored) {
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_ERROR, ERROR_REPORT, {7});
    stepHost(*host);
    EXPECT_EQ(errorCode(*host), 7);

    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_ERROR, ERROR_REPORT, {4});
    stepHost(*host);
    EXPECT_EQ(errorCode(*host), 0) << "cleared by the step, 4 not recorded";

    // Both reports fall within one step, in this order, so the 4 must neither overwrite nor clear
    // the -2 recorded just before it.
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_ERROR, ERROR_REPORT, {-2});
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_ERROR, ERROR_REPORT, {4});
    stepHost(*host);
    EXPECT_EQ(errorCode(*host), -2) << "4 leaves the earlier code";

    // The 0 expected below covers two things: the step cleared the -2 left from before, and the 9
    // was not recorded.
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_ERROR | PTC_WITHOUT_INSTANCE, ERROR_REPORT, {9});
    stepHost(*host);
    EXPECT_EQ(errorCode(*host), 0) << "a report without an instance reaches no host";
}

TEST_F(SystemCallbacksTest, ErrorsRecordedWhileLoadingStayUntilTheNextStep) {
    queueHostCall(OP_PLAYER_LOAD_MOVIE, SYS_TABLE_ERROR, ERROR_REPORT, {12});
    ASSERT_TRUE(loadMovie(*host, test_movies::simpleMovie(), "again.swf"));
    EXPECT_EQ(errorCode(*host), 12);
    stepHost(*host);
    EXPECT_EQ(errorCode(*host), 0);
}

TEST_F(SystemCallbacksTest, MallocAsksForThirtyTwoKilobyteUnits) {
    CountingAllocator::install(65535u * 32768u);  // refuse the biggest request instead of making it
    // The argument counts units of 32768 bytes: 3 gives 98304, and 65535 gives 2147450880, the
    // size the allocator was told to refuse.
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_MEMORY, MEM_MALLOC, {3});
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_MEMORY, MEM_MALLOC, {65535});
    stepHost(*host);
    ASSERT_EQ(CountingAllocator::sizes, (std::vector<std::size_t>{98304, 2147450880u}));
    // The refused request was the last call made, so the successful one is at count - 2.
    const std::intptr_t block = PTC_HostCallResult(PTC_HostCallCount() - 2);
    EXPECT_NE(block, 0);
    EXPECT_EQ(lastHostCallResult(), 0);
    // The refused allocation leaves code 1 on the host whose instance made the call.
    EXPECT_EQ(errorCode(*host), 1);
    EXPECT_EQ(CountingAllocator::liveBlocks, 1);

    // The block is writable over its whole size and goes back through BI_Free; null is ignored.
    std::memset(reinterpret_cast<void*>(block), 0xAB, 98304);
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_MEMORY, MEM_FREE, {block});
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_MEMORY, MEM_FREE, {0});
    stepHost(*host);
    EXPECT_EQ(CountingAllocator::liveBlocks, 0);
    EXPECT_EQ(errorCode(*host), 0);
}

TEST_F(SystemCallbacksTest, FailedMallocWithoutInstanceRecordsNothing) {
    // One unit is exactly the refused size, so the call fails; without an instance there is no
    // host to take the error code.
    CountingAllocator::install(32768);
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_MEMORY | PTC_WITHOUT_INSTANCE, MEM_MALLOC, {1});
    stepHost(*host);
    EXPECT_EQ(lastHostCallResult(), 0);
    EXPECT_EQ(errorCode(*host), 0);
}

TEST_F(SystemCallbacksTest, SlowFrameIntervalAndTheOtherFixedAnswers) {
    EXPECT_EQ(frameInterval(*host), 100);
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_MEMORY, MEM_GET_MAX_AVAILABLE);
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_FRAME_BUFFER, FB_GET_LOCKED);
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_FRAME_BUFFER, FB_UNLOCK);
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_MEMORY, MEM_SET_SLOW_FRAME_INTERVAL);
    stepHost(*host);
    // With exactly four calls logged, the result index equals the queue position: 0 is the memory
    // query and 1 the lock query.
    ASSERT_EQ(PTC_HostCallCount(), 4);
    EXPECT_EQ(PTC_HostCallResult(0), -1);
    EXPECT_EQ(PTC_HostCallResult(1), 0);
    EXPECT_EQ(frameInterval(*host), 300);
    stepHost(*host);
    rewindHost(*host);
    EXPECT_EQ(frameInterval(*host), 300) << "nothing sets it back";
}

TEST_F(SystemCallbacksTest, TheInterfaceLeavesUnservedSlotsEmpty) {
    // Slots the host does not serve are null in the player's copy; the control logs the null slot.
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_URL, 0, {0});
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_TEXT, 3, {0});
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_EMPTY14, 13, {0});
    stepHost(*host);
    // The log writes a call as table.slot, so 7.3 is slot 3 of the text table. A count of 1 shows
    // that the call was tried once and found the slot null.
    EXPECT_EQ(countEventsStartingWith("host call 5.0: null slot"), 1);
    EXPECT_EQ(countEventsStartingWith("host call 7.3: null slot"), 1);
    EXPECT_EQ(countEventsStartingWith("host call 9.13: null slot"), 1);
}

}  // namespace
