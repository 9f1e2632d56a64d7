// The text, code-page and persistent-data callbacks of the other host services, reached by the
// player through the SystemInterface this host builds: each slot leads to its own callback, and the
// step works off queued persistent-data requests before the frame.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "animhost/core/host_lifecycle.h"
#include "../player_control.h"
#include "../test_movies.h"

using namespace zarp::animhost;

using namespace player_control;
namespace fs = std::filesystem;

namespace {

// Takes the converted text from a code-page callback. The base must stay the first member, because
// the receive functions cast its address back to the whole object.
struct CollectingReceiver {
    StringReceiver base;
    std::string narrow;
    std::u16string wide;
};

// Copies the text, so the result can be checked after the step whatever becomes of the pointer.
void receiveNarrow(StringReceiver* self, const char* text) {
    reinterpret_cast<CollectingReceiver*>(self)->narrow = text;
}
void receiveWide(StringReceiver* self, const char16_t* text) {
    reinterpret_cast<CollectingReceiver*>(self)->wide = text;
}

// Gives each test a loaded host and a storage directory of its own. A test queues calls for the
// player to make on the host, and they happen inside the next stepHost, so everything the
// arguments point to must live until that step returns.
class ServedCallbacksTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "zarp-so-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so afterwards the string holds the path of
        // the directory it made.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        storageRoot = pattern;
        ::setenv("ZARP_SHARED_OBJECTS_DIR", storageRoot.c_str(), 1);
        host = createHost(16, 16, 32);
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(loadMovie(*host, test_movies::simpleMovie(), "m.swf"));
    }
    void TearDown() override {
        // The host goes before the variable and the directory it was set up with, and before the
        // base fixture ends.
        host.reset();
        ::unsetenv("ZARP_SHARED_OBJECTS_DIR");
        fs::remove_all(storageRoot);
        PlayerTest::TearDown();
    }
    fs::path storageRoot;
    HostPointer host;
};

TEST_F(ServedCallbacksTest, CodePageSlotsConvertBothWays) {
    // Each receiver accepts both widths, so a slot leading to the wrong conversion would fill the
    // other string and leave the checked one empty.
    CollectingReceiver toWide{{&receiveNarrow, &receiveWide}, {}, {}};
    CollectingReceiver toNarrow{{&receiveNarrow, &receiveWide}, {}, {}};
    static const char narrow[] = "Abc";
    static const char16_t wide[] = u"Xyz";
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_CODE_PAGE, CP_MULTI_BYTE_TO_UNICODE,
                  {reinterpret_cast<std::intptr_t>(narrow), reinterpret_cast<std::intptr_t>(&toWide.base)});
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_CODE_PAGE, CP_UNICODE_TO_MULTI_BYTE,
                  {reinterpret_cast<std::intptr_t>(wide), reinterpret_cast<std::intptr_t>(&toNarrow.base)});
    stepHost(*host);
    EXPECT_EQ(toWide.wide, u"Abc");
    EXPECT_EQ(toNarrow.narrow, "Xyz");
}

TEST_F(ServedCallbacksTest, TextSlotsMakeMeasureAndDeleteAFont) {
    static const char16_t face[] = u"_sans";
    static const char16_t sample[] = u"WWW";
    // The length is given in UTF-16 units without the terminator: 5 for "_sans", 3 for "WWW".
    const PlayerText faceText{face, TEXT_ENCODING_UTF16, 5};
    const PlayerText sampleText{sample, TEXT_ENCODING_UTF16, 3};
    const FontRequest request{&faceText, 20, 0, 0};
    void* font = nullptr;
    std::int32_t width = -1;
    std::int16_t ascent = 0, descent = 0, space = 0;
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_TEXT, TEXT_CREATE_FONT,
                  {reinterpret_cast<std::intptr_t>(&request), reinterpret_cast<std::intptr_t>(&font)});
    // The font needs a step of its own: queued arguments are plain values, so the handle must be
    // known before the calls that pass it can be queued.
    stepHost(*host);
    ASSERT_EQ(lastHostCallResult(), 1);
    ASSERT_NE(font, nullptr);

    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_TEXT, TEXT_SELECT_FONT, {reinterpret_cast<std::intptr_t>(font)});
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_TEXT, TEXT_GET_WIDTH,
                  {0, reinterpret_cast<std::intptr_t>(&sampleText), reinterpret_cast<std::intptr_t>(&width)});
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_TEXT, TEXT_GET_FONT_METRICS,
                  {0, reinterpret_cast<std::intptr_t>(&ascent), reinterpret_cast<std::intptr_t>(&descent),
                   reinterpret_cast<std::intptr_t>(&space)});
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_TEXT, TEXT_GET_BITMAP_INFO, {0});
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_TEXT, TEXT_DELETE_FONT, {reinterpret_cast<std::intptr_t>(font)});
    // Counts the calls already made, not those waiting, so after the step the results sit from
    // this index in queue order: select, width, metrics, bitmap info, delete.
    const int mark = PTC_HostCallCount();
    stepHost(*host);
    ASSERT_EQ(PTC_HostCallCount(), mark + 5);
    EXPECT_NE(PTC_HostCallResult(mark), 0) << "select";
    EXPECT_EQ(PTC_HostCallResult(mark + 1), 1) << "width";
    EXPECT_GT(width, 0);
    EXPECT_GT(ascent, 0);
    EXPECT_EQ(PTC_HostCallResult(mark + 3), 0) << "bitmap info is not served";
    EXPECT_EQ(PTC_HostCallResult(mark + 4), 1) << "delete";
}

TEST_F(ServedCallbacksTest, QueuedPersistentRequestsAreAnsweredAtTheStartOfTheNextStep) {
    static const char location[] = "localhost/m.swf";
    static const char name[] = "score";
    static const char data[] = "42";
    std::int32_t limit = 0;
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_PERSISTENT_DATA, PD_GET_MAX_STORAGE,
                  {0, reinterpret_cast<std::intptr_t>(&limit)});
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_PERSISTENT_DATA, PD_SET,
                  {reinterpret_cast<std::intptr_t>(location), reinterpret_cast<std::intptr_t>(name),
                   reinterpret_cast<std::intptr_t>(data), 2, 5});
    stepHost(*host);
    // The limit is written during the call itself, unlike the write request, which is only
    // accepted there and answered a step later.
    EXPECT_EQ(limit, 4096);
    // The write was queued last, so this is its result: 1 for accepted, not yet for stored.
    EXPECT_EQ(lastHostCallResult(), 1);
    EXPECT_EQ(countEventsStartingWith("PersistentDataReply id=5 "), 0) << "queued, not answered inside the call";

    // Taken between the two steps, so the operations compared below are those of the second step
    // alone.
    const int opMark = PTC_OperationCount();
    stepHost(*host);
    EXPECT_EQ(countEventsStartingWith("PersistentDataReply id=5 "), 1);
    EXPECT_EQ(operationsSince(opMark), (std::vector<int>{22, 12}));
    // The count runs over the whole test, so it staying at 1 after another step shows that the
    // request has left the queue.
    stepHost(*host);
    EXPECT_EQ(countEventsStartingWith("PersistentDataReply id=5 "), 1) << "answered once";
}

TEST_F(ServedCallbacksTest, PendingPersistentRequestsGoUnansweredWithTheHost) {
    static const char location[] = "localhost/m.swf";
    static const char name[] = "left";
    queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_PERSISTENT_DATA, PD_GET_SIZE,
                  {reinterpret_cast<std::intptr_t>(location), reinterpret_cast<std::intptr_t>(name), 8});
    // The player makes the request while this step advances it, after the point where queued
    // requests are answered, so it is still waiting when the host is destroyed.
    stepHost(*host);
    host.reset();
    // The prefix has no id, so a reply to any request would be counted.
    EXPECT_EQ(countEventsStartingWith("PersistentDataReply"), 0);
}

}  // namespace
