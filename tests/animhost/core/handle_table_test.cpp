// Java handles: 0 and unknown handles find nothing; handles are never 0 and not shared.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "animhost/core/handle_table.h"
#include "../player_control.h"

using namespace zarp::animhost;

using namespace player_control;

namespace {

class HandleTableTest : public PlayerTest {};

TEST_F(HandleTableTest, HandlesMapToTheirHostsUntilUnregistered) {
    HostPointer first = createHost(2, 2, 16);
    HostPointer second = createHost(2, 2, 16);
    ASSERT_TRUE(first && second);
    // Taken before the moves: registerHost takes over ownership and leaves both HostPointers
    // empty.
    HostInstance* firstHost = first.get();
    HostInstance* secondHost = second.get();
    const std::int32_t a = registerHost(std::move(first));
    const std::int32_t b = registerHost(std::move(second));
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    // The lease is a temporary that ends with this statement. One kept in a variable would hold
    // the host, and unregisterHost on the same thread would then wait for it without end.
    EXPECT_EQ(findHost(a).get(), firstHost);
    EXPECT_EQ(findHost(b).get(), secondHost);
    EXPECT_FALSE(findHost(0));
    EXPECT_FALSE(findHost(a + b + 1000));
    EXPECT_EQ(registerHost(nullptr), 0);

    const int mark = PTC_OperationCount();
    EXPECT_EQ(unregisterHost(a).get(), firstHost);  // destroyed here
    // Operation 4 is the player's destruction. It appears once, because the returned owner was
    // dropped at the end of the statement above.
    EXPECT_EQ(operationsSince(mark), (std::vector<int>{4}));
    EXPECT_FALSE(findHost(a));
    EXPECT_EQ(unregisterHost(a), nullptr);
    EXPECT_EQ(unregisterHost(0), nullptr);
    EXPECT_EQ(findHost(b).get(), secondHost);

    const std::int32_t c = registerHost(createHost(2, 2, 16));
    EXPECT_NE(c, a) << "a destroyed handle is not handed out again";
    unregisterHost(b);
    unregisterHost(c);
    EXPECT_EQ(PTC_LivePlayerCount(), 0);
}

// close() on one thread while step() runs on another: the host outlives the running call.
TEST_F(HandleTableTest, UnregisteringWaitsForTheRunningCallToEnd) {
    const std::int32_t handle = registerHost(createHost(2, 2, 16));
    ASSERT_NE(handle, 0);
    // Held in an optional so that reset() can end the lease in the middle of the test.
    std::optional<HostLease> running(findHost(handle));  // a call in progress
    ASSERT_TRUE(*running);

    std::atomic<bool> returned{false};
    std::thread closer([&] {
        unregisterHost(handle);  // destroys the host once it is handed back
        returned = true;
    });
    // Gives the closer time to reach its wait. If that thread starts late, the check below still
    // passes, so a slow machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(returned) << "the host went while a call was still using it";
    EXPECT_EQ(PTC_LivePlayerCount(), 1);
    EXPECT_EQ(frameCount(**running), -1) << "the running call still sees a whole host";

    running.reset();  // the call ends
    // Joining first makes the checks below certain: unregisterHost has returned and the host it
    // gave back is destroyed.
    closer.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(PTC_LivePlayerCount(), 0);
    EXPECT_FALSE(findHost(handle)) << "the handle is gone for every later call";
}

TEST_F(HandleTableTest, CallsOnOneHostFromTwoThreadsTakeTurns) {
    const std::int32_t handle = registerHost(createHost(2, 2, 16));
    ASSERT_NE(handle, 0);
    std::optional<HostLease> first(findHost(handle));
    std::atomic<bool> secondEntered{false};
    std::thread other([&] {
        // Blocks here until the first lease ends. This lease ends with the lambda, so after the
        // join nothing holds the host and unregisterHost can go through.
        HostLease second = findHost(handle);
        secondEntered = static_cast<bool>(second);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(secondEntered) << "a second call entered while the first was running";
    first.reset();
    other.join();
    EXPECT_TRUE(secondEntered);
    unregisterHost(handle);
}

}  // namespace
