// Java handles: 0 and unknown handles find nothing; handles are never 0 and not shared.
#include <gtest/gtest.h>

#include "animhost/handle_table.h"
#include "player_control.h"

using namespace player_control;

namespace {

// Adds nothing of its own; it takes the player reset before each test and the cleanup after it
// from PlayerTest.
class HandleTableTest : public PlayerTest {};

TEST_F(HandleTableTest, HandlesMapToTheirHostsUntilUnregistered) {
    HostPointer first = createHost(2, 2, 16);
    HostPointer second = createHost(2, 2, 16);
    ASSERT_TRUE(first && second);
    // The raw pointers are taken before the moves, which leave first and second empty.
    HostInstance* firstHost = first.get();
    HostInstance* secondHost = second.get();
    const std::int32_t a = registerHost(std::move(first));
    const std::int32_t b = registerHost(std::move(second));
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(findHost(a), firstHost);
    EXPECT_EQ(findHost(b), secondHost);
    EXPECT_EQ(findHost(0), nullptr);
    EXPECT_EQ(findHost(a + b + 1000), nullptr);
    // A null host gets 0, the handle that finds nothing.
    EXPECT_EQ(registerHost(nullptr), 0);

    const int mark = PTC_OperationCount();
    // The returned owner is a temporary, so the host dies at the end of this statement and adds
    // exactly one operation, 4, to the log.
    EXPECT_EQ(unregisterHost(a).get(), firstHost);  // destroyed here
    EXPECT_EQ(operationsSince(mark), (std::vector<int>{4}));
    EXPECT_EQ(findHost(a), nullptr);
    EXPECT_EQ(unregisterHost(a), nullptr);
    EXPECT_EQ(unregisterHost(0), nullptr);
    EXPECT_EQ(findHost(b), secondHost);

    const std::int32_t c = registerHost(createHost(2, 2, 16));
    EXPECT_NE(c, a) << "a destroyed handle is not handed out again";
    // Dropping the returned owners destroys both hosts, which leaves no live player.
    unregisterHost(b);
    unregisterHost(c);
    EXPECT_EQ(PTC_LivePlayerCount(), 0);
}

}  // namespace
