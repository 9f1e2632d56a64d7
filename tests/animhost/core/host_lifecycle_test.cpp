// Creation, loading, stepping, rewinding and destruction of a host against the substitute player:
// the order of the calls into the player, failures at every creation step, and the queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "animhost/core/host_lifecycle.h"
#include "../player_control.h"
#include "../test_movies.h"

using namespace zarp::animhost;

using namespace player_control;
using test_movies::Bytes;

namespace {

// At four bytes a pixel this frame has a row stride of 32 and a buffer of 128 bytes. The player's
// memory is 65536 bytes, so the two blocks can be told apart by size alone.
constexpr int WIDTH = 8;
constexpr int HEIGHT = 4;
constexpr int MEMORY_KB = 64;

class HostLifecycleTest : public PlayerTest {
protected:
    // Uses EXPECT because gtest's ASSERT macros return without a value and so need a void
    // function. A failure still hands back null, which is why the tests assert on the pointer
    // again.
    HostPointer makeHost() {
        HostPointer host = createHost(WIDTH, HEIGHT, MEMORY_KB);
        EXPECT_NE(host, nullptr);
        return host;
    }
    // A host whose movie failed to load is still returned, with the failure recorded; only a null
    // host skips the load.
    HostPointer makeLoadedHost(const Bytes& movie = test_movies::simpleMovie()) {
        HostPointer host = makeHost();
        if (host) {
            EXPECT_TRUE(loadMovie(*host, movie, "movie.swf"));
        }
        return host;
    }
};

// Each mark is the operation count before an action, so operationsSince(mark) lists just the calls
// that action made. Plain numbers are slots of the player's operations table, while the PTC_CALL_
// values stand for calls made outside it.
TEST_F(HostLifecycleTest, EveryOperationCallsThePlayerInItsOrder) {
    int mark = PTC_OperationCount();
    HostPointer host = makeHost();
    ASSERT_NE(host, nullptr);
    // The code-page class (32) is set before the frame buffer (9). The creation failures below
    // rely on this order to tell how far the host got.
    EXPECT_EQ(operationsSince(mark), (std::vector<int>{PTC_CALL_CREATE_PLAYER, 32, 9}));

    mark = PTC_OperationCount();
    ASSERT_TRUE(loadMovie(*host, test_movies::simpleMovie(), "movie.swf"));
    // The validity check comes before any operation on the player, and a load ends with the same
    // pair, 20 and 19, that a rewind consists of.
    EXPECT_EQ(operationsSince(mark), (std::vector<int>{PTC_CALL_CHECK_VALIDITY, 6, 24, 11, 17, 20, 19}));

    mark = PTC_OperationCount();
    EXPECT_EQ(stepHost(*host), 1u);
    // A step asks whether the movie is playing (22) before it advances it (12).
    EXPECT_EQ(operationsSince(mark), (std::vector<int>{22, 12}));

    mark = PTC_OperationCount();
    rewindHost(*host);
    EXPECT_EQ(operationsSince(mark), (std::vector<int>{20, 19}));

    mark = PTC_OperationCount();
    // Letting go of the HostPointer is what destroys the player, through operation 4; no separate
    // call is needed.
    host.reset();
    EXPECT_EQ(operationsSince(mark), (std::vector<int>{4}));
    EXPECT_EQ(PTC_LivePlayerCount(), 0);
}

TEST_F(HostLifecycleTest, CreationHandsThePlayerItsMemoryFlagsAndFrameBuffer) {
    HostPointer host = makeHost();
    ASSERT_NE(host, nullptr);
    // The size is given in kilobytes and reaches the player in bytes: 64 * 1024 = 65536.
    EXPECT_TRUE(hasEvent("FI_CreatePlayer memory=65536 flags=0x600"));
    EXPECT_TRUE(hasEvent("PlayerSetFrameBuffer 8 x 4 stride 32"));
    EXPECT_EQ(countEventsStartingWith("PlayerSetCodePageClass "), 1);
    EXPECT_TRUE(hasEvent("PlayerSetCodePageClass " + std::to_string(host->codePageClass)));
}

TEST_F(HostLifecycleTest, AStoppedMovieIsPlayedAgainBeforeItAdvances) {
    HostPointer host = makeLoadedHost();
    ASSERT_NE(host, nullptr);
    PTC_StopMovie();
    EXPECT_FALSE(isPlaying(*host));
    const int mark = PTC_OperationCount();
    EXPECT_EQ(stepHost(*host), 1u);
    // The answer to 22 is now "not playing", so the host slips a play call (19) in before the
    // advance.
    EXPECT_EQ(operationsSince(mark), (std::vector<int>{22, 19, 12}));
    EXPECT_TRUE(isPlaying(*host));
}

TEST_F(HostLifecycleTest, BeforeAnyLoadTheFrameIsOpaqueWhite) {
    HostPointer host = makeHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(frameCount(*host), -1);
    EXPECT_EQ(frameInterval(*host), 100);
    EXPECT_FALSE(isPlaying(*host));
    // Starts from zero so that the white found below can only have come from copyPixels.
    std::vector<std::uint32_t> pixels(WIDTH * HEIGHT, 0);
    ASSERT_TRUE(copyPixels(*host, pixels));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0xFFFFFFFFu; }));
}

TEST_F(HostLifecycleTest, AStepRendersTheBackgroundAndCopyStopsAtTheFrame) {
    HostPointer host = makeLoadedHost(test_movies::simpleMovie(0x102030, 2));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(frameCount(*host), 2);
    EXPECT_TRUE(isPlaying(*host));
    EXPECT_EQ(stepHost(*host), 1u);

    // A longer destination keeps what it held past the frame; a shorter one takes what fits.
    std::vector<std::uint32_t> longer(WIDTH * HEIGHT + 3, 0x12345678u);
    ASSERT_TRUE(copyPixels(*host, longer));
    // The movie's background 0x102030 comes back with a full alpha byte on top, giving 0xFF102030.
    for (int i = 0; i < WIDTH * HEIGHT; ++i) ASSERT_EQ(longer[i], 0xFF102030u) << "pixel " << i;
    for (int i = WIDTH * HEIGHT; i < WIDTH * HEIGHT + 3; ++i) EXPECT_EQ(longer[i], 0x12345678u);

    std::vector<std::uint32_t> shorter(5, 0);
    ASSERT_TRUE(copyPixels(*host, shorter));
    EXPECT_EQ(shorter, std::vector<std::uint32_t>(5, 0xFF102030u));
}

TEST_F(HostLifecycleTest, CompressedMoviesLoadAndSignaturesAreCaseSensitive) {
    HostPointer host = makeHost();
    ASSERT_NE(host, nullptr);
    const Bytes compressed = test_movies::compressedMovie(test_movies::body(7, test_movies::standardTags(0xABCDEF, 7)));
    EXPECT_TRUE(loadMovie(*host, compressed, "c.swf"));
    EXPECT_EQ(frameCount(*host), 7);

    Bytes lower = test_movies::simpleMovie();
    lower[0] = 'f';
    lower[1] = 'w';
    lower[2] = 's';
    const int mark = PTC_OperationCount();
    EXPECT_FALSE(loadMovie(*host, lower, "lower.swf"));
    // Because the signature is refused this early, the URL and the frame count of the compressed
    // movie both survive. A refusal by the player itself comes later and does replace the URL.
    EXPECT_TRUE(operationsSince(mark).empty()) << "refused before the player is asked";
    EXPECT_EQ(host->movieUrl, "file://c.swf");
    EXPECT_EQ(frameCount(*host), 7);

    // Two bytes cannot hold the three-letter signature, and the empty span after it has no data to
    // read at all, so the length has to be checked before the bytes.
    const Bytes tooShort = {'F', 'W'};
    EXPECT_FALSE(loadMovie(*host, tooShort, "short.swf"));
    EXPECT_FALSE(loadMovie(*host, std::span<const std::uint8_t>(), "none.swf"));
}

TEST_F(HostLifecycleTest, MovieUrlTurnsBackslashesIntoSlashes) {
    HostPointer host = makeLoadedHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(loadMovie(*host, test_movies::simpleMovie(), "C:\\films\\a.swf"));
    EXPECT_EQ(host->movieUrl, "file://C:/films/a.swf");
    EXPECT_TRUE(hasEvent("PlayerLoadMovie url=file://C:/films/a.swf"));
}

// The broken movie declares 9 frames and the loaded one has 4, so a count taken over from the
// refused movie would show.
TEST_F(HostLifecycleTest, AMovieThePlayerRefusesKeepsTheFrameCount) {
    HostPointer host = makeLoadedHost(test_movies::simpleMovie(0x000000, 4));
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(frameCount(*host), 4);
    // A valid signature, but the header breaks off inside the frame RECT (a movie whose tags break
    // off is played as far as it goes, so that is not refused).
    Bytes broken = test_movies::simpleMovie(0x000000, 9);
    // The signature, version and length fill the first 8 bytes, which leaves 2 bytes of the RECT.
    broken.resize(10);
    EXPECT_FALSE(loadMovie(*host, broken, "broken.swf"));
    EXPECT_EQ(frameCount(*host), 4);
    EXPECT_EQ(host->movieUrl, "file://broken.swf");  // replaced before the player was asked
}

// The operations are removed before the host is made. The queries fall back to -1 and false, and a
// step reports 0 since nothing could advance.
TEST_F(HostLifecycleTest, MissingOptionalOperationsAreSkipped) {
    PTC_SetOperationMissing(OP_PLAYER_ADVANCE, 1);
    PTC_SetOperationMissing(OP_PLAYER_IS_PLAYING, 1);
    PTC_SetOperationMissing(OP_PLAYER_FRAME_COUNT, 1);
    HostPointer host = makeLoadedHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(frameCount(*host), -1);
    EXPECT_FALSE(isPlaying(*host));
    const int mark = PTC_OperationCount();
    EXPECT_EQ(stepHost(*host), 0u);
    EXPECT_EQ(operationsSince(mark), (std::vector<int>{19}));  // not playing as far as the host knows
}

// Creation failing at any step: null, the player destroyed when it was made, no host block left.
struct CreationFailure {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    void (*arrange)();
    // Null selects PLAYER_LIBRARY_NAME.
    const char* library;
    bool refusePlayerMemory;
    bool refuseFrameBuffer;
    // The calls expected up to the failure, including the closing 4 when the host could still
    // destroy the player.
    std::vector<int> operations;
    int playersLeft;
};

class CreationFailureTest : public PlayerTest, public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(CreationFailureTest, YieldsNullAndLeavesNothingAllocated) {
    const CreationFailure& c = GetParam();
    if (c.arrange) c.arrange();
    // The allocator takes one size to refuse: 65536 bytes for the player's memory or 8 * 4 * 4 =
    // 128 for the frame buffer. Zero refuses nothing. A row should set at most one of the two
    // flags, as the second would overwrite the first.
    std::size_t refuse = 0;
    if (c.refusePlayerMemory) refuse = MEMORY_KB * 1024;
    if (c.refuseFrameBuffer) refuse = WIDTH * HEIGHT * 4;
    // Has to be in place before createHost, or the host's blocks would be neither refused nor
    // counted.
    CountingAllocator::install(refuse);
    const int mark = PTC_OperationCount();
    HostPointer host = createHost(WIDTH, HEIGHT, MEMORY_KB, c.library ? c.library : PLAYER_LIBRARY_NAME);
    EXPECT_EQ(host, nullptr);
    EXPECT_EQ(operationsSince(mark), c.operations);
    EXPECT_EQ(PTC_LivePlayerCount(), c.playersLeft);
    EXPECT_EQ(CountingAllocator::liveBlocks, 0);
}

// The lists show how far creation got. A buffer refused by the allocator has no 9, since the
// player is never offered one, while a buffer refused by the player has 9 followed by 4. The first
// three rows fail before a player exists and so expect no calls.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, CreationFailureTest,
    ::testing::Values(
        CreationFailure{"LibraryMissing", nullptr, "libzarp-no-such-player.so", false, false, {}, 0},
        CreationFailure{"NoCreateEntryPoint", nullptr, "libz.so.1", false, false, {}, 0},
        CreationFailure{"PlayerMemoryRefused", nullptr, nullptr, true, false, {}, 0},
        CreationFailure{"CreatePlayerFails", [] { PTC_SetCreateFails(1); }, nullptr, false, false,
                        {PTC_CALL_CREATE_PLAYER}, 0},
        // Without an operations table the host cannot destroy the player; it cannot do better.
        CreationFailure{"NoOperationsTable", [] { PTC_SetOperationsTableMissing(1); }, nullptr, false, false,
                        {PTC_CALL_CREATE_PLAYER}, 1},
        CreationFailure{"NoCodePageClassOperation", [] { PTC_SetOperationMissing(OP_PLAYER_SET_CODE_PAGE_CLASS, 1); },
                        nullptr, false, false, {PTC_CALL_CREATE_PLAYER, 4}, 0},
        CreationFailure{"FrameBufferRefusedByAllocator", nullptr, nullptr, false, true,
                        {PTC_CALL_CREATE_PLAYER, 32, 4}, 0},
        CreationFailure{"FrameBufferRefusedByPlayer", [] { PTC_SetFrameBufferRefused(1); }, nullptr, false, false,
                        {PTC_CALL_CREATE_PLAYER, 32, 9, 4}, 0},
        CreationFailure{"NoSetFrameBufferOperation", [] { PTC_SetOperationMissing(OP_PLAYER_SET_FRAME_BUFFER, 1); },
                        nullptr, false, false, {PTC_CALL_CREATE_PLAYER, 32, 4}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Tries zero, a negative value and one past each upper limit. The live count at the end confirms
// that no refused size left a player behind.
TEST(CreateHostArguments, SizesThePlayerCannotDescribeAreRefused) {
    EXPECT_EQ(createHost(0, 10, 64), nullptr);
    EXPECT_EQ(createHost(10, -1, 64), nullptr);
    EXPECT_EQ(createHost(MAX_FRAME_WIDTH + 1, 10, 64), nullptr);  // row stride beyond 16 bits
    EXPECT_EQ(createHost(10, MAX_FRAME_HEIGHT + 1, 64), nullptr);
    EXPECT_EQ(createHost(10, 10, 0), nullptr);
    EXPECT_EQ(createHost(10, 10, MAX_PLAYER_MEMORY_KB + 1), nullptr);
    EXPECT_EQ(PTC_LivePlayerCount(), 0);
}

TEST_F(HostLifecycleTest, DestructionReleasesEveryHostBlock) {
    CountingAllocator::install();
    {
        HostPointer host = makeLoadedHost();
        ASSERT_NE(host, nullptr);
        // Queues a host call for the player to make during its next advance, so nothing is
        // allocated until stepHost runs.
        queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_MEMORY, MEM_MALLOC, {1});  // never freed by the player
        stepHost(*host);
        EXPECT_EQ(CountingAllocator::liveBlocks, 3);  // player memory, frame buffer, the player's block
        // Passes the pointer that the queued malloc returned back to the host's free, bringing the
        // count from 3 down to 2.
        queueHostCall(OP_PLAYER_ADVANCE, SYS_TABLE_MEMORY, MEM_FREE, {lastHostCallResult()});
        stepHost(*host);
        EXPECT_EQ(CountingAllocator::liveBlocks, 2);
    }
    EXPECT_EQ(CountingAllocator::liveBlocks, 0);
}

// The hosts differ in colour and frame count, and only the first is stepped, so state shared
// between them would show in the second one's count or pixels.
TEST_F(HostLifecycleTest, TwoHostsKeepTheirOwnState) {
    HostPointer first = makeLoadedHost(test_movies::simpleMovie(0x0000FF, 2));
    HostPointer second = makeLoadedHost(test_movies::simpleMovie(0x00FF00, 5));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(frameCount(*first), 2);
    EXPECT_EQ(frameCount(*second), 5);
    stepHost(*first);
    std::vector<std::uint32_t> a(WIDTH * HEIGHT), b(WIDTH * HEIGHT);
    copyPixels(*first, a);
    copyPixels(*second, b);
    EXPECT_EQ(a[0], 0xFF0000FFu);
    EXPECT_EQ(b[0], 0xFFFFFFFFu);  // not stepped yet
}

// A resize hands the player a new buffer, which shows the current frame at once (no step), and
// frees the old one; the old buffer stays in use whenever the new one cannot be had.
TEST_F(HostLifecycleTest, AResizedFrameBufferShowsTheCurrentFrameAndReplacesTheOld) {
    CountingAllocator::install();
    HostPointer host = makeLoadedHost(test_movies::simpleMovie(0x405060, 3));
    ASSERT_NE(host, nullptr);
    stepHost(*host);
    const int mark = PTC_OperationCount();
    ASSERT_TRUE(resizeFrameBuffer(*host, 16, 6));
    // Only the buffer call is made, with no advance, so the pixels checked below come from the
    // frame that was already current.
    EXPECT_EQ(operationsSince(mark), (std::vector<int>{9}));
    EXPECT_TRUE(hasEvent("PlayerSetFrameBuffer 16 x 6 stride 64"));
    EXPECT_EQ(host->width, 16);
    EXPECT_EQ(host->height, 6);
    EXPECT_EQ(host->rowStride, 64u);
    EXPECT_EQ(CountingAllocator::liveBlocks, 2) << "player memory and the new frame buffer only";
    std::vector<std::uint32_t> pixels(16 * 6, 0);
    ASSERT_TRUE(copyPixels(*host, pixels));
    EXPECT_EQ(pixels, std::vector<std::uint32_t>(16 * 6, 0xFF405060u));
    EXPECT_EQ(stepHost(*host), 1u);  // the player draws into the new buffer
}

TEST_F(HostLifecycleTest, AResizeThatCannotBeHadKeepsTheOldBuffer) {
    struct Refusal {
        const char* name;
        std::int32_t width, height;
        bool refuseAllocation, refuseInPlayer;
        // Whether the request gets as far as the player. Bad sizes and a failed allocation have to
        // stop before it.
        bool playerAsked;
    };
    const Refusal refusals[] = {
        {"zero width", 0, 5, false, false, false},
        {"negative height", 5, -2, false, false, false},
        {"row stride beyond 16 bits", MAX_FRAME_WIDTH + 1, 5, false, false, false},
        {"too tall", 5, MAX_FRAME_HEIGHT + 1, false, false, false},
        {"no memory", 12, 12, true, false, false},
        {"player refuses", 12, 12, false, true, true},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        // The refused size is 12 * 12 * 4 = 576 bytes. The host's own blocks are 65536 and 128
        // bytes, so creation still succeeds and only the new buffer is denied.
        CountingAllocator::install(r.refuseAllocation ? 12 * 12 * 4 : 0);
        HostPointer host = makeLoadedHost(test_movies::simpleMovie(0x102030, 2));
        ASSERT_NE(host, nullptr);
        stepHost(*host);
        // Switched on only after the host is made, because the same refusal would make createHost
        // fail.
        PTC_SetFrameBufferRefused(r.refuseInPlayer ? 1 : 0);
        const int mark = PTC_OperationCount();
        EXPECT_FALSE(resizeFrameBuffer(*host, r.width, r.height));
        EXPECT_EQ(operationsSince(mark), r.playerAsked ? std::vector<int>{9} : std::vector<int>{});
        // Switched off again before the next round creates its host.
        PTC_SetFrameBufferRefused(0);
        EXPECT_EQ(host->width, WIDTH);
        EXPECT_EQ(host->height, HEIGHT);
        // Player memory and the old buffer. In the last case a new buffer had already been
        // allocated, so this also shows that it was given back.
        EXPECT_EQ(CountingAllocator::liveBlocks, 2);
        // The player still draws into the old buffer, and the host reads it.
        EXPECT_EQ(stepHost(*host), 1u);
        std::vector<std::uint32_t> pixels(WIDTH * HEIGHT, 0);
        ASSERT_TRUE(copyPixels(*host, pixels));
        EXPECT_EQ(pixels, std::vector<std::uint32_t>(WIDTH * HEIGHT, 0xFF102030u));
    }
}

TEST_F(HostLifecycleTest, TheCurrentFrameFollowsTheStepsAndNeedsItsOperation) {
    HostPointer host = makeHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(currentFrame(*host), 0) << "no movie";
    ASSERT_TRUE(loadMovie(*host, test_movies::simpleMovie(0x000000, 3), "frames.swf"));
    EXPECT_EQ(currentFrame(*host), 0) << "before the first step";
    std::vector<std::int32_t> frames;
    for (int step = 0; step < 4; ++step) {
        stepHost(*host);
        frames.push_back(currentFrame(*host));
    }
    // Frames count from 1 once stepped, and the fourth step of a three-frame movie wraps round to
    // 1. Zero is left to mean that no frame has been shown yet, as before the first step and after
    // a rewind.
    EXPECT_EQ(frames, (std::vector<std::int32_t>{1, 2, 3, 1}));
    rewindHost(*host);
    EXPECT_EQ(currentFrame(*host), 0);

    // Applied before the second host is made. Its -1 stays distinct from the 0 of a movie that has
    // not been stepped.
    PTC_SetOperationMissing(OP_PLAYER_CURRENT_FRAME, 1);
    HostPointer older = makeLoadedHost();
    ASSERT_NE(older, nullptr);
    stepHost(*older);
    EXPECT_EQ(currentFrame(*older), -1) << "a player without the operation";
}

}  // namespace
