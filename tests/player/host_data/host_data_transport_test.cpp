// The player's side of the host's data services, against a host that records the calls: shared
// objects measured and read in one go, writes and deletes, URLs streamed through the buffers, and
// every refusal or failure turned into an answer. Abandoned and cancelled requests answer nobody.
#include "player/host_data_transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using player::DataAnswer;
using player::HostDataTransport;
using Bytes = std::vector<std::uint8_t>;

// Notes what the transport asks of the host and does nothing else. The return value only says
// whether a request is accepted; its outcome comes later, when the test itself calls
// persistentReply or the stream methods. Refused calls are noted too.
struct FakeHost {
    bool accept = true;
    struct Call {
        std::string what, location, name;
        std::int32_t id = 0;
        // Memory of the transport that a read is to fill. It is good only while that read is under
        // way, so it must be written before the reply is given.
        std::uint8_t* buffer = nullptr;
        std::uint32_t size = 0;
        // Empty for a delete, which keeps it apart from a write that carries data.
        std::optional<Bytes> data;
    };
    std::vector<Call> calls;
    std::vector<std::string> urls;
    std::vector<std::int32_t> cancelled;
};
// The host's functions are plain function pointers without a place for test state, so they reach
// the current fake through this global.
FakeHost* host = nullptr;

FakeHost::Call call(const char* what, const char* location, const char* name, std::int32_t id) {
    FakeHost::Call c;
    c.what = what;
    c.location = location;
    c.name = name;
    c.id = id;
    return c;
}

std::uint16_t setData(PlayerInstance*, const char* location, const char* name, const void* data, std::uint32_t length,
                      std::int32_t id) {
    FakeHost::Call c = call("set", location, name, id);
    // A null pointer means delete. Other data is copied, because the caller's memory need not
    // outlive the call.
    if (data) c.data = Bytes(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + length);
    host->calls.push_back(c);
    return host->accept;
}
std::uint16_t getSize(PlayerInstance*, const char* location, const char* name, std::int32_t id) {
    host->calls.push_back(call("size", location, name, id));
    return host->accept;
}
// Only keeps the address and the size; the bytes are put there later by answerRead.
std::uint16_t readData(PlayerInstance*, const char* location, const char* name, void* buffer, std::uint32_t size,
                       std::int32_t id) {
    FakeHost::Call c = call("read", location, name, id);
    c.buffer = static_cast<std::uint8_t*>(buffer);
    c.size = size;
    host->calls.push_back(c);
    return host->accept;
}
// Unlike the other storage calls this one answers within the call, so it needs no id and is not
// noted.
std::uint16_t maxStorage(PlayerInstance*, void*, std::int32_t* out) {
    *out = 4096;
    return 1;
}
void cancel(PlayerInstance*, std::int32_t id) { host->cancelled.push_back(id); }
std::uint16_t requestUrl(PlayerInstance*, const UrlRequestDescriptor* d, std::uint16_t) {
    host->urls.push_back(std::string(d->scheme) + d->path);
    return host->accept;
}

// The tables hold functions of different types as one generic pointer type. Calling one is valid
// only after casting it back to its exact signature, so a fake's parameters must match the host's
// interface.
template <typename Fn>
AnyFunction any(Fn f) {
    return reinterpret_cast<AnyFunction>(f);
}

// Puts a transport between the test, which plays the movie's side through tickets and takeAnswers,
// and the fake host, which knows requests only by their ids.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = &fake;
        // Starts zeroed, and only the two tables set below are offered to the transport.
        SystemInterface si{};
        si.version = 1;
        si.size = sizeof(SystemInterface);
        si.tables[SYS_TABLE_PERSISTENT_DATA] = persistent;
        si.tables[SYS_TABLE_URL] = url;
        ASSERT_TRUE(services.copy(si));
    }
    void TearDown() override { host = nullptr; }

    // The position in the table decides which service a function provides, so the order matters
    // and unused places stay null.
    const AnyFunction persistent[5] = {any(&setData), any(&getSize), any(&readData), any(&maxStorage), any(&cancel)};
    const AnyFunction url[5] = {nullptr, any(&requestUrl), nullptr, nullptr, nullptr};
    FakeHost fake;
    PlayerInstance instance{};
    player::HostServices services;
    player::MemoryBudget budget{1u << 20};
    std::uint16_t nextUrlId = 0x8000;
    // Declared after the members it is built from, as members are initialised in order. The
    // function hands out stream ids from 0x8000 upwards, which is how tests know the id of a load
    // without asking.
    HostDataTransport transport{instance, services, budget, [this] { return nextUrlId++; }};

    // Answers a read the host was asked for with these bytes.
    void answerRead(const Bytes& stored) {
        const FakeHost::Call& read = fake.calls.back();
        ASSERT_EQ(read.what, "read");
        // The transport chose the buffer's size from the earlier size reply, so copying more than
        // that would write past its end.
        ASSERT_EQ(read.size, stored.size());
        std::memcpy(read.buffer, stored.data(), stored.size());
        transport.persistentReply(read.id, static_cast<std::int32_t>(stored.size()), 2);
    }
    // Empties the queue, so a later take shows only newer answers. With no answer it returns a
    // default one, which lets the test go on to its own checks without reading from an empty list.
    DataAnswer onlyAnswer() {
        std::vector<DataAnswer> answers = transport.takeAnswers();
        EXPECT_EQ(answers.size(), 1u);
        return answers.empty() ? DataAnswer{} : std::move(answers[0]);
    }
};

// The size reply makes the transport issue the read from within persistentReply, so the read is
// already in the fake's list when answerRead looks for it. Both stages run under the same id,
// while the movie's side sees one ticket and one answer.
TEST_F(TransportTest, StoredObjectIsMeasuredThenReadWithinTheReply) {
    const auto ticket = transport.loadStored("/dir/m.swf", "so");
    ASSERT_TRUE(ticket);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].what, "size");
    EXPECT_EQ(fake.calls[0].location, "/dir/m.swf");
    EXPECT_TRUE(transport.takeAnswers().empty());  // nothing yet
    transport.persistentReply(fake.calls[0].id, 5, 1);
    answerRead({1, 2, 3, 4, 5});
    const DataAnswer a = onlyAnswer();
    EXPECT_EQ(a.kind, DataAnswer::Kind::Stored);
    EXPECT_EQ(a.ticket, *ticket);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.bytes, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(budget.used(), 0u);  // what was read is no longer charged once taken
}

// Follows the chain of replies. For "size changed once" the size is 4, the read of 4 comes back
// with 6, a second read asks for 6 and fits, making 2 reads. When sizes go on changing (4, 6, 8,
// 9) the transport gives up after 3 reads. A size of 0 is a success without a read, and a size
// above the limit fails before any read.
TEST_F(TransportTest, StoredObjectOutcomes) {
    const struct {
        const char* what;
        std::vector<std::pair<std::int32_t, std::int32_t>> replies;  // (value, status) in turn
        bool ok;
        std::size_t reads;
    } cases[] = {
        {"nothing stored", {{0, 1}}, true, 0},
        {"no directory for the key", {{0, 0}}, false, 0},
        {"read failed", {{4, 1}, {0, 3}}, false, 1},
        {"size changed once, then read", {{4, 1}, {6, 2}, {6, 2}}, true, 2},
        {"size keeps changing", {{4, 1}, {6, 2}, {8, 2}, {9, 2}}, false, 3},
        {"too large to read", {{static_cast<std::int32_t>(HostDataTransport::MAX_STORED_BYTES + 1), 1}}, false, 0},
    };
    for (const auto& c : cases) {
        fake.calls.clear();
        transport.loadStored("/m", "n");
        // The id of the first call serves the whole chain, repeated reads included.
        const std::int32_t id = fake.calls[0].id;
        for (const auto& [value, status] : c.replies) transport.persistentReply(id, value, status);
        std::size_t reads = 0;
        for (const auto& call : fake.calls) reads += call.what == "read";
        EXPECT_EQ(reads, c.reads) << c.what;
        const DataAnswer a = onlyAnswer();
        EXPECT_EQ(a.ok, c.ok) << c.what;
        EXPECT_EQ(a.kind, DataAnswer::Kind::Stored) << c.what;
    }
}

// A refused load still gets a ticket, and its failure comes by the normal way as an answer.
// Callers thus have one path for failed loads, whatever the reason.
TEST_F(TransportTest, RefusedRequestsAnswerAtTheNextTake) {
    fake.accept = false;
    const auto read = transport.loadStored("/m", "n");
    ASSERT_TRUE(read);
    const DataAnswer a = onlyAnswer();
    EXPECT_EQ(a.ticket, *read);
    EXPECT_FALSE(a.ok);
    // A refused write is no request at all: flush says so at once.
    EXPECT_FALSE(transport.store("/m", "n", Bytes{0, 0, 9}));
    // The same holds for deletes, and no answer is queued for either.
    EXPECT_FALSE(transport.removeStored("/m", "n"));
    EXPECT_TRUE(transport.takeAnswers().empty());
}

// Writes and deletes share one host function. Status 4 reports a write that succeeded and status 5
// one that failed.
TEST_F(TransportTest, WritesAndDeletes) {
    EXPECT_FALSE(transport.store("/m", "n", Bytes{}));  // no data would be a delete
    const auto write = transport.store("/m", "n", Bytes{0, 0, 9});
    ASSERT_TRUE(write);
    ASSERT_EQ(fake.calls.back().what, "set");
    EXPECT_EQ(fake.calls.back().data, (Bytes{0, 0, 9}));
    transport.persistentReply(fake.calls.back().id, 0, 4);
    DataAnswer a = onlyAnswer();
    EXPECT_EQ(a.kind, DataAnswer::Kind::StoreResult);
    EXPECT_TRUE(a.ok);

    ASSERT_TRUE(transport.store("/m", "n", Bytes{1}));
    transport.persistentReply(fake.calls.back().id, 0, 5);
    EXPECT_FALSE(onlyAnswer().ok);

    ASSERT_TRUE(transport.removeStored("/m", "n"));
    // The delete reached the host as a set call without data.
    EXPECT_FALSE(fake.calls.back().data.has_value());
    EXPECT_EQ(transport.storageLimit(), 4096u);
}

// Abandoning silences requests but leaves them open at the host; cancelling ends them there. The
// write has had its reply by the time of cancelAll, so only the read is still open and gets
// cancelled.
TEST_F(TransportTest, AbandonedRequestsAnswerNobodyAndCancelReachesTheHost) {
    transport.loadStored("/m", "a");
    const std::int32_t sizeId = fake.calls.back().id;
    transport.persistentReply(sizeId, 3, 1);  // now a read is out
    transport.store("/m", "b", Bytes{7});
    const std::int32_t writeId = fake.calls.back().id;
    transport.abandonAll();
    transport.persistentReply(writeId, 0, 4);
    EXPECT_TRUE(transport.takeAnswers().empty());
    transport.cancelAll();
    EXPECT_EQ(fake.cancelled, std::vector<std::int32_t>{sizeId});  // the read, whose buffer goes now
    transport.persistentReply(sizeId, 3, 2);                       // too late: ignored
    EXPECT_TRUE(transport.takeAnswers().empty());
}

// Plays the host's part of a stream: open, then fill a buffer and exchange it for the next one as
// often as needed, then close. The answer appears only after the close.
TEST_F(TransportTest, UrlBytesComeThroughTheBuffers) {
    const auto ticket = transport.loadUrl("file:///case/lv.txt");
    ASSERT_TRUE(ticket);
    ASSERT_EQ(fake.urls, std::vector<std::string>{"file:///case/lv.txt"});
    const std::uint16_t id = 0x8000;
    ASSERT_TRUE(transport.ownsStream(id));
    // Names and values go together by position; the only value given is the third, the content
    // length, from which the total of 11 comes.
    const char* names[6] = {"Content-Type", "Content-size", "Content-Length", "Content-Encoding", "Set-Cookie",
                            "Transfer-Encoding"};
    char length[] = "11";
    char* values[6] = {nullptr, nullptr, length, nullptr, nullptr, nullptr};
    HeaderBlock header{6, names, values};
    // Starts at a value other than 0, so the check below shows that streamOpen wrote it.
    std::int16_t code = 7;
    StreamBuffer* buffer = transport.streamOpen(id, &header, &code);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(code, 0);
    // The pieces have 5 and 6 bytes, which makes the 11 that progress reports before the stream is
    // closed.
    for (std::string_view piece : {std::string_view("hello"), std::string_view(" world")}) {
        ASSERT_LE(piece.size(), buffer->capacity);
        std::memcpy(buffer->data, piece.data(), piece.size());
        buffer->filled = static_cast<std::uint32_t>(piece.size());
        buffer = transport.streamNextBuffer(id, buffer);
        ASSERT_NE(buffer, nullptr);
    }
    EXPECT_EQ(transport.progress(*ticket).loaded, 11u);
    EXPECT_EQ(transport.progress(*ticket).total, 11u);
    transport.streamClose(id, true);
    // Closing forgets the id, though the answer still waits under its ticket.
    EXPECT_FALSE(transport.ownsStream(id));
    const DataAnswer a = onlyAnswer();
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.end()), "hello world");
    EXPECT_EQ(a.announced, 11u);
}

TEST_F(TransportTest, UrlFailures) {
    // Another scheme never reaches the host; a refused or failed one answers not ok.
    transport.loadUrl("http://example.com/x");
    EXPECT_TRUE(fake.urls.empty());
    EXPECT_FALSE(onlyAnswer().ok);
    // The http request did not use up a stream id, so this refused load gets 0x8000 and the next
    // one 0x8001.
    fake.accept = false;
    transport.loadUrl("file:///missing.txt");
    EXPECT_FALSE(transport.ownsStream(0x8000));
    EXPECT_FALSE(onlyAnswer().ok);
    fake.accept = true;
    transport.loadUrl("file:///broken.txt");
    const std::uint16_t id = 0x8001;
    // Both the header and the code may be null; the stream opens without them.
    ASSERT_NE(transport.streamOpen(id, nullptr, nullptr), nullptr);
    transport.streamClose(id, false);
    EXPECT_FALSE(onlyAnswer().ok);
}

TEST_F(TransportTest, ForeignOrOverfilledBuffersAreRefused) {
    transport.loadUrl("file:///a.txt");
    const std::uint16_t id = 0x8000;
    StreamBuffer* buffer = transport.streamOpen(id, nullptr, nullptr);
    ASSERT_NE(buffer, nullptr);
    std::uint8_t other[16];
    // Looks valid in itself, with 4 of 16 bytes filled, but it isn't the buffer the transport
    // handed out for this stream.
    StreamBuffer foreign{other, sizeof other, 4};
    EXPECT_EQ(transport.streamNextBuffer(id, &foreign), nullptr);
    // One past the capacity is already refused, since taking that many bytes would read beyond the
    // buffer.
    buffer->filled = buffer->capacity + 1;
    EXPECT_EQ(transport.streamNextBuffer(id, buffer), nullptr);
    EXPECT_EQ(transport.streamNextBuffer(0x1234, buffer), nullptr);  // no such request
}

// Uses a transport of its own with a budget of 100 bytes, too small for a stream's buffer, and
// separate ids from 0x9000.
TEST_F(TransportTest, TooLittleMemoryDeclinesTheStream) {
    player::MemoryBudget tiny(100);
    std::uint16_t ids = 0x9000;
    HostDataTransport poor(instance, services, tiny, [&] { return ids++; });
    poor.loadUrl("file:///a.txt");
    std::int16_t code = 3;
    EXPECT_EQ(poor.streamOpen(0x9000, nullptr, &code), nullptr);
    EXPECT_EQ(code, 0);  // declined: the host closes the request
    // The failure is queued as soon as the open is declined, without waiting for a close.
    const std::vector<DataAnswer> answers = poor.takeAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
}

// The host hands over the file in one call, with no open and no buffers, and that call alone
// completes the request. The movie flag tells the receiver which way the bytes came.
TEST_F(TransportTest, MovieFilesArriveWhole) {
    transport.loadUrl("file:///m.swf");
    const Bytes movie{'F', 'W', 'S', 8};
    transport.streamDeliverMovie(0x8000, nullptr, movie.data(), static_cast<std::int32_t>(movie.size()));
    const DataAnswer a = onlyAnswer();
    EXPECT_TRUE(a.ok && a.movie);
    EXPECT_EQ(a.bytes, movie);
}

// An abandoned stream takes its buffers as before and drops the bytes, giving the same buffer
// back, so the host can finish normally. The close then removes the request without queuing an
// answer.
TEST_F(TransportTest, AbandonedStreamsReadToTheEndForNobody) {
    transport.loadUrl("file:///a.txt");
    StreamBuffer* buffer = transport.streamOpen(0x8000, nullptr, nullptr);
    ASSERT_NE(buffer, nullptr);
    transport.abandonAll();
    buffer->filled = 10;
    EXPECT_EQ(transport.streamNextBuffer(0x8000, buffer), buffer);
    transport.streamClose(0x8000, true);
    EXPECT_TRUE(transport.takeAnswers().empty());
    EXPECT_FALSE(transport.ownsStream(0x8000));
}

}  // namespace
