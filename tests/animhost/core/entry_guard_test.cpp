// No exception leaves an entry from outside: a callback the player calls, or a JNI method. An
// allocator that throws stands in for anything below the entry that might.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdlib>
#include <stdexcept>

#include "../player_control.h"
#include "../test_movies.h"
#include "animhost/core/host_lifecycle.h"

using namespace zarp::animhost;
using namespace player_control;

extern "C" {
jint Java_com_tessam_flashlite_FlashBufferedImage_nativeInit(JNIEnv*, jclass, jint, jint, jint);
jint Java_com_tessam_flashlite_FlashBufferedImage_nativeGetNumberOfFrames(JNIEnv*, jclass, jint);
void Java_com_tessam_flashlite_FlashBufferedImage_nativeDestroy(JNIEnv*, jclass, jint);
}

namespace {

void* throwingAllocate(std::size_t) { throw std::runtime_error("allocator failure"); }
// The block is freed before the throw, so a test that hands over real memory leaks nothing even
// though the release ends in an exception.
void throwingRelease(void* block) {
    std::free(block);
    throw std::runtime_error("release failure");
}

class EntryGuardTest : public PlayerTest {};

TEST_F(EntryGuardTest, AThrowingCallbackFailsAndTheHostStepsOn) {
    HostPointer host = createHost(4, 2, 32);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(loadMovie(*host, test_movies::simpleMovie(), "m.swf"));

    // Installed after the host is made and the movie loaded, so both of those run without the
    // throwing allocator and the request queued next is the one that meets it.
    setHostAllocatorForTesting({&throwingAllocate, nullptr});
    // The player makes this table call when the host asks it to advance, so nothing reaches the
    // allocator until stepHost runs, and lastHostCallResult has an answer to give after that.
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_MEMORY, MEM_MALLOC, {3});
    EXPECT_NO_THROW(stepHost(*host));
    EXPECT_EQ(lastHostCallResult(), 0) << "the block is refused";
    EXPECT_EQ(errorCode(*host), 1) << "as for any failed allocation";

    // A release that throws after freeing: the player sees BI_Free return as usual.
    setHostAllocatorForTesting({nullptr, &throwingRelease});
    // Taken from std::malloc because throwingRelease passes it to std::free.
    void* block = std::malloc(16);
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_MEMORY, MEM_FREE, {reinterpret_cast<std::intptr_t>(block)});
    EXPECT_NO_THROW(stepHost(*host));

    setHostAllocatorForTesting({});
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_MEMORY, MEM_MALLOC, {1});
    EXPECT_EQ(stepHost(*host), 1u) << "the host is still usable";
    void* later = reinterpret_cast<void*>(lastHostCallResult());
    EXPECT_NE(later, nullptr);
    hostRelease(later);
}

TEST_F(EntryGuardTest, AThrowingNativeMethodGivesItsFailureAnswer) {
    setHostAllocatorForTesting({&throwingAllocate, nullptr});
    // The environment and class are null, so the entry runs without a VM. The failure answer 0 is
    // also the handle that stands for no host.
    EXPECT_EQ(Java_com_tessam_flashlite_FlashBufferedImage_nativeInit(nullptr, nullptr, 4, 4, 16), 0);
    EXPECT_EQ(PTC_LivePlayerCount(), 0) << "nothing is left behind";

    setHostAllocatorForTesting({});
    const jint handle = Java_com_tessam_flashlite_FlashBufferedImage_nativeInit(nullptr, nullptr, 4, 4, 16);
    EXPECT_NE(handle, 0);
    // The host exists but no movie has been loaded into it, hence -1 for the frame count.
    EXPECT_EQ(Java_com_tessam_flashlite_FlashBufferedImage_nativeGetNumberOfFrames(nullptr, nullptr, handle), -1);
    Java_com_tessam_flashlite_FlashBufferedImage_nativeDestroy(nullptr, nullptr, handle);
    EXPECT_EQ(PTC_LivePlayerCount(), 0);
}

}  // namespace
