// file:// URL requests made by the player during a step, and the per-step pass that streams them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <random>

#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_lifecycle.h"
#include "../player_control.h"
#include "../test_movies.h"

using namespace zarp::animhost;

using namespace player_control;
namespace fs = std::filesystem;

namespace {

// A host with a loaded movie and a temporary folder; requests are made by the player during the
// next step's PlayerAdvance, as a movie would.
class UrlRequestTest : public PlayerTest {
protected:
    // A fatal failure here skips the test body, though TearDown still runs. Each test therefore
    // begins with a living host and a loaded movie.
    void SetUp() override {
        PlayerTest::SetUp();
        // mkdtemp overwrites the six X characters in place, so the pattern is a mutable string and
        // folder takes its value only after the call.
        std::string pattern = (fs::temp_directory_path() / "zarp-url-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        host = createHost(4, 4, 32);
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(loadMovie(*host, test_movies::simpleMovie(), "m.swf"));
    }
    // The host goes first, since its destruction closes the files it still reads. The folder
    // follows, and the base class releases the remaining players last.
    void TearDown() override {
        host.reset();
        fs::remove_all(folder);
        PlayerTest::TearDown();
    }

    // Creates missing parent folders, so a name may contain a subfolder. The stream closes on
    // return, so the bytes are written before a request can read them. An empty vector leaves an
    // empty file.
    std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = folder / name;
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Queues SI_RequestUrl for the next PlayerAdvance; the descriptor lives as long as the test.
    void queueRequest(const std::string& scheme, const std::string& path, std::uint16_t id) {
        // Growing a deque at its end leaves its elements where they are. The c_str pointers and
        // the descriptor's address thus stay valid when a test queues several requests before one
        // step; a vector could move them.
        texts.push_back(scheme);
        const char* schemeText = texts.back().c_str();
        texts.push_back(path);
        descriptors.push_back(UrlRequestDescriptor{schemeText, nullptr, nullptr, texts.back().c_str()});
        // Only the descriptor's address is queued. The call itself happens when the next stepHost
        // advances the player, so the descriptor must still exist then.
        queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_URL, URL_REQUEST,
                      {reinterpret_cast<std::intptr_t>(&descriptors.back()), id});
    }

    // Makes one request during a step and gives SI_RequestUrl's answer.
    std::intptr_t requestInStep(const std::string& scheme, const std::string& path, std::uint16_t id) {
        // The streaming pass runs in the same step, after the player's call. On return an accepted
        // request has therefore already taken its first action, such as StreamOpen. The answer
        // read is that of the latest host call, so nothing else may be queued for this step.
        queueRequest(scheme, path, id);
        stepHost(*host);
        return lastHostCallResult();
    }

    // The first call, without a buffer, gives the byte count; the second copies that many bytes.
    std::vector<std::uint8_t> received(std::uint16_t id) {
        std::vector<std::uint8_t> bytes(PTC_StreamBytes(id, nullptr, 0));
        PTC_StreamBytes(id, bytes.data(), bytes.size());
        return bytes;
    }

    // Steps until the stream of `id` closes; false when it does not within `limit` steps.
    bool stepUntilClosed(std::uint16_t id, int limit) {
        // This is a prefix match, so id=1 would also match id=10. The tests keep to single-digit
        // ids.
        const std::string prefix = "StreamClose id=" + std::to_string(id);
        // The check comes before the step, so a stream that is already closed costs no step. The
        // check after the loop catches a close made by the last permitted step.
        for (int i = 0; i < limit; ++i) {
            if (countEventsStartingWith(prefix) > 0) return true;
            stepHost(*host);
        }
        return countEventsStartingWith(prefix) > 0;
    }

    std::size_t requestCount() const { return host->urls.requests.size(); }
    // The index must be below requestCount(). The list holds owning pointers, hence the two
    // dereferences, and the reference ends when a pass removes that request.
    const UrlRequest& request(std::size_t index) const {
        return **std::next(host->urls.requests.begin(), static_cast<std::ptrdiff_t>(index));
    }

    fs::path folder;
    HostPointer host;
    std::deque<std::string> texts;
    std::deque<UrlRequestDescriptor> descriptors;
};

TEST_F(UrlRequestTest, AHundredKilobyteFileArrivesByteForByteInSmallBuffers) {
    std::vector<std::uint8_t> bytes(100 * 1024);
    // The fixed seed gives the same bytes in every run.
    std::mt19937 random(7);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const std::string path = writeFile("data.bin", bytes);
    // 102 buffers of 997 bytes hold 101694 bytes, which leaves 706 for the 103rd. It is set before
    // the request because StreamOpen already happens in the requesting step.
    PTC_SetStreamOpenResult(997, 0);  // the last buffer is filled only in part

    ASSERT_EQ(requestInStep("file://", path, 7), 1);
    // If each buffer takes one pass to fill and one to hand over, as in the ten-byte test below,
    // 103 buffers need 206 passes, and opening, location, end and close add four. The limit of
    // 1000 leaves ample room.
    ASSERT_TRUE(stepUntilClosed(7, 1000));
    EXPECT_TRUE(hasEvent("StreamOpen id=7 Content-Length=102400"));
    EXPECT_TRUE(hasEvent("StreamLocation id=7 " + path));
    EXPECT_TRUE(hasEvent("StreamClose id=7 ok=1"));
    EXPECT_EQ(received(7), bytes);
    // Rounds up: 103396 / 997 gives 103, the partly filled buffer included.
    EXPECT_EQ(countEventsStartingWith("StreamNextBuffer id=7 filled="), (102400 + 996) / 997);
    // The end shows as a read of no bytes, which leads to the close and not to an empty buffer
    // being handed over.
    EXPECT_EQ(countEventsStartingWith("StreamNextBuffer id=7 filled=0"), 0);
    EXPECT_EQ(requestCount(), 1u);
    stepHost(*host);
    EXPECT_EQ(requestCount(), 0u) << "closed requests go at the next pass";
}

TEST_F(UrlRequestTest, EachPassMovesARequestOneActionForward) {
    const std::string path = writeFile("ten.txt", {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    int mark = PTC_EventCount();
    // Moves the mark on after every step, so each comparison sees only the events of that one
    // step.
    auto stepEvents = [&] {
        stepHost(*host);
        auto events = eventsSince(mark);
        mark = PTC_EventCount();
        return events;
    };
    queueRequest("file://", path, 3);
    EXPECT_EQ(stepEvents(), (std::vector<std::string>{"StreamOpen id=3 Content-Length=10"}));
    EXPECT_EQ(stepEvents(), (std::vector<std::string>{"StreamLocation id=3 " + path}));
    // A pass without an event has still done its action. An extra or missing action would shift
    // all the expectations below.
    EXPECT_EQ(stepEvents(), std::vector<std::string>{});  // the first buffer is filled
    EXPECT_EQ(stepEvents(), (std::vector<std::string>{"StreamNextBuffer id=3 filled=10"}));
    EXPECT_EQ(stepEvents(), std::vector<std::string>{});  // the read finds the end
    EXPECT_EQ(stepEvents(), (std::vector<std::string>{"StreamClose id=3 ok=1"}));
    // The sixth step closes the request but leaves it in the list; the seventh removes it.
    EXPECT_EQ(requestCount(), 1u);
    EXPECT_EQ(request(0).state, UrlRequestState::Closed);
    stepEvents();
    EXPECT_EQ(requestCount(), 0u);
}

// An empty file is announced with length 0 and closes normally, but the player is never given a
// buffer for it.
TEST_F(UrlRequestTest, AnEmptyFileClosesWithOkAfterAnEmptyRead) {
    const std::string path = writeFile("empty.txt", {});
    ASSERT_EQ(requestInStep("file://", path, 1), 1);
    ASSERT_TRUE(stepUntilClosed(1, 10));
    EXPECT_TRUE(hasEvent("StreamOpen id=1 Content-Length=0"));
    EXPECT_TRUE(hasEvent("StreamClose id=1 ok=1"));
    EXPECT_EQ(countEventsStartingWith("StreamNextBuffer"), 0);
}

TEST_F(UrlRequestTest, SchemeIsFileInAnyCase) {
    const std::string path = writeFile("a.txt", {'a'});
    EXPECT_EQ(requestInStep("FILE://", path, 1), 1);
    EXPECT_EQ(requestCount(), 1u);
    EXPECT_EQ(requestInStep("http://", path, 2), 0);
    EXPECT_EQ(requestInStep("file:/", path, 3), 0);
    // Three steps have run by now, and the one-byte file has only been opened, located and read.
    // Its request is thus still the one in the list.
    EXPECT_EQ(requestCount(), 1u) << "other schemes make no request";
}

TEST_F(UrlRequestTest, PercentEncodedPathsOpenTheDecodedFile) {
    const std::string path = writeFile("my files/a.txt", {'x', 'y', 'z'});
    // Only the request holds %20; the file on disk has a real space. The location reported to the
    // player is the decoded path.
    const std::string encoded = (folder / "my%20files/a.txt").string();
    ASSERT_EQ(requestInStep("file://", encoded, 4), 1);
    ASSERT_TRUE(stepUntilClosed(4, 20));
    EXPECT_TRUE(hasEvent("StreamOpen id=4 Content-Length=3"));
    EXPECT_TRUE(hasEvent("StreamLocation id=4 " + path));
    EXPECT_EQ(received(4), (std::vector<std::uint8_t>{'x', 'y', 'z'}));
}

TEST_F(UrlRequestTest, AThreeByteFileReadingFwsIsDeliveredAsAMovie) {
    // Lower-case letters are accepted as the signature, and a file with nothing after these three
    // bytes still counts.
    const std::string path = writeFile("tiny.swf", {'f', 'w', 's'});
    ASSERT_EQ(requestInStep("file://", path, 9), 1);
    // The pass after the open reads the whole file and hands it over in one call.
    EXPECT_TRUE(hasEvent("StreamLocation id=9 " + path));
    EXPECT_TRUE(hasEvent("StreamDeliverMovie id=9 size=3 Content-Length=3"));
    // Delivery takes the place of the open, buffer and close sequence, so StreamOpen must not
    // appear.
    EXPECT_EQ(countEventsStartingWith("StreamOpen"), 0);
    EXPECT_EQ(received(9), (std::vector<std::uint8_t>{'f', 'w', 's'}));
    // Further passes must neither deliver the movie a second time nor remove its request.
    for (int i = 0; i < 5; ++i) stepHost(*host);
    EXPECT_EQ(countEventsStartingWith("StreamDeliverMovie"), 1);
    EXPECT_EQ(requestCount(), 1u) << "a delivered movie stays until destruction";
}

TEST_F(UrlRequestTest, OnlyFwsIsSniffed) {
    // CWS marks a compressed movie. It takes the ordinary streaming path, as any other file does.
    const std::string path = writeFile("packed.swf", {'C', 'W', 'S', 6});
    ASSERT_EQ(requestInStep("file://", path, 2), 1);
    EXPECT_TRUE(hasEvent("StreamOpen id=2 Content-Length=4"));
}

// These requests answer 0 like a wrong scheme, but they leave an entry behind. It stays in state
// Created, and later passes neither open nor remove it.
TEST_F(UrlRequestTest, FoldersAndPathsEndingInASlashAreRefusedAndKept) {
    fs::create_directories(folder / "sub");
    EXPECT_EQ(requestInStep("file://", (folder / "sub").string() + "/", 1), 0);
    EXPECT_EQ(requestInStep("file://", (folder / "sub").string(), 2), 0);
    for (int i = 0; i < 3; ++i) stepHost(*host);
    ASSERT_EQ(requestCount(), 2u);
    EXPECT_EQ(request(0).state, UrlRequestState::Created);
    EXPECT_EQ(request(1).state, UrlRequestState::Created);
    EXPECT_EQ(countEventsStartingWith("Stream"), 0);
}

TEST_F(UrlRequestTest, UnopenableFilesCloseAndAdjacentClosedRequestsGoInOnePass) {
    const std::string good = writeFile("good.txt", {'g'});
    // All three calls run in one step, so the pass meets two closed requests side by side. A
    // removal that skipped the neighbour of an erased element would leave two requests here, not
    // one.
    queueRequest("file://", (folder / "missing-1").string(), 1);
    queueRequest("file://", (folder / "missing-2").string(), 2);
    queueRequest("file://", good, 3);
    stepHost(*host);
    ASSERT_EQ(PTC_HostCallCount(), 3);
    // Results stand in the order of queueing: the two missing files answer 0 and the good one 1.
    EXPECT_EQ(PTC_HostCallResult(0), 0);
    EXPECT_EQ(PTC_HostCallResult(1), 0);
    EXPECT_EQ(PTC_HostCallResult(2), 1);
    ASSERT_EQ(requestCount(), 1u) << "both closed requests removed in the same pass";
    EXPECT_EQ(request(0).requestId, 3);
    EXPECT_EQ(countEventsStartingWith("StreamOpen id=1"), 0);
    EXPECT_EQ(countEventsStartingWith("StreamOpen id=2"), 0);
}

TEST_F(UrlRequestTest, ADeclinedStreamClosesWithoutStreamClose) {
    const std::string path = writeFile("a.txt", {'a'});
    // Size -1 with code 0 declines the stream. The request still answers 1, because that answer is
    // given before the pass calls StreamOpen.
    PTC_SetStreamOpenResult(-1, 0);
    ASSERT_EQ(requestInStep("file://", path, 5), 1);
    ASSERT_EQ(requestCount(), 1u);
    EXPECT_EQ(request(0).state, UrlRequestState::Closed);
    stepHost(*host);
    EXPECT_EQ(requestCount(), 0u);
    EXPECT_EQ(countEventsStartingWith("StreamClose"), 0);
}

TEST_F(UrlRequestTest, AStreamPostponedWithAPositiveCodeIdles) {
    const std::string path = writeFile("a.txt", {'a'});
    // The same size with a positive code postpones the stream. The request stays Opened, and four
    // more steps do not call StreamOpen again.
    PTC_SetStreamOpenResult(-1, 3);
    ASSERT_EQ(requestInStep("file://", path, 5), 1);
    for (int i = 0; i < 4; ++i) stepHost(*host);
    ASSERT_EQ(requestCount(), 1u);
    EXPECT_EQ(request(0).state, UrlRequestState::Opened);
    EXPECT_EQ(request(0).phase, UrlRequestPhase::Idle);
    EXPECT_EQ(countEventsStartingWith("StreamOpen"), 1);
}

TEST_F(UrlRequestTest, NoNextBufferLeavesTheRequestIdle) {
    const std::string path = writeFile("b.bin", std::vector<std::uint8_t>(5000, 0x42));
    PTC_SetStreamOpenResult(1000, 0);
    // 5000 bytes would need five buffers of 1000. With no second buffer the transfer stops after
    // the first, and the request waits without being closed.
    PTC_SetNextBufferNull(1);
    ASSERT_EQ(requestInStep("file://", path, 6), 1);
    for (int i = 0; i < 10; ++i) stepHost(*host);
    EXPECT_EQ(countEventsStartingWith("StreamNextBuffer id=6 filled=1000"), 1);
    EXPECT_EQ(countEventsStartingWith("StreamNextBuffer"), 1);
    EXPECT_EQ(countEventsStartingWith("StreamClose"), 0);
    ASSERT_EQ(requestCount(), 1u);
    EXPECT_EQ(request(0).state, UrlRequestState::Transferring);
    EXPECT_EQ(request(0).phase, UrlRequestPhase::Idle);
}

TEST_F(UrlRequestTest, MissingStreamSlotsAreSkipped) {
    host.reset();
    // The slots are taken away before createHost, so the new host starts without them. It has no
    // movie loaded, yet its step still lets the player make requests.
    PTC_SetStreamMissing(STREAM_CLOSE, 1);
    PTC_SetStreamMissing(STREAM_LOCATION, 1);
    host = createHost(4, 4, 32);
    ASSERT_NE(host, nullptr);
    const std::string path = writeFile("c.txt", {'c', 'd'});
    ASSERT_EQ(requestInStep("file://", path, 8), 1);
    // With no StreamClose event to wait for, stepUntilClosed cannot be used; the emptied list
    // shows the end.
    for (int i = 0; i < 10 && requestCount() > 0; ++i) stepHost(*host);
    EXPECT_EQ(requestCount(), 0u) << "the stream ends and the request goes without StreamClose";
    EXPECT_EQ(received(8), (std::vector<std::uint8_t>{'c', 'd'}));
    EXPECT_EQ(countEventsStartingWith("StreamClose"), 0);
    EXPECT_EQ(countEventsStartingWith("StreamLocation"), 0);

    host.reset();
    // Without StreamOpen no buffer size can arrive, so the request stays at Opened and idles. The
    // two slots removed above are still missing.
    PTC_SetStreamMissing(STREAM_OPEN, 1);
    host = createHost(4, 4, 32);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(requestInStep("file://", path, 9), 1);
    stepHost(*host);
    ASSERT_EQ(requestCount(), 1u);
    EXPECT_EQ(request(0).state, UrlRequestState::Opened);
    EXPECT_EQ(request(0).phase, UrlRequestPhase::Idle);
}

TEST_F(UrlRequestTest, DestructionClosesEveryFileWithoutStreamCalls) {
    // The directory iterator holds a descriptor of its own, which is counted each time and so
    // cancels out in the comparisons.
    auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const auto before = openDescriptors();
    const std::string path = writeFile("d.bin", std::vector<std::uint8_t>(3000, 1));
    // Keeps the first file in mid-transfer: one of its three buffers is filled and no other
    // follows. The second file is a delivered movie, which also stays in the list.
    PTC_SetStreamOpenResult(1000, 0);
    PTC_SetNextBufferNull(1);
    ASSERT_EQ(requestInStep("file://", path, 1), 1);
    ASSERT_EQ(requestInStep("file://", writeFile("e.swf", {'F', 'W', 'S', 1}), 2), 1);
    for (int i = 0; i < 4; ++i) stepHost(*host);
    // Shows that a file really is open; without this the equality at the end would prove nothing.
    EXPECT_GT(openDescriptors(), before);
    const int mark = PTC_EventCount();
    host.reset();
    EXPECT_EQ(eventsSince(mark), std::vector<std::string>{});
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
