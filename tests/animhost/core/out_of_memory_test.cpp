// Memory refused at one request at a time, through the host's allocation seam or the player's
// budget, anywhere in a host's creation, a movie load and the steps through its frames (the movie
// given whole, or fetched by the player from a file:// URL and streamed to it): never a crash, a
// null host or the out-of-memory error code, and afterwards a host that loads and draws the movie
// as one never refused does, or that is destroyed leaving no host block and no player behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "animhost/core/host_lifecycle.h"
#include "tests/player/rich_movie.h"
#include "../player_control.h"

using namespace zarp::animhost;
using namespace player_control;

namespace {

using movie_writer::Bytes;

constexpr int WIDTH = 50;
constexpr int HEIGHT = 50;
constexpr int MEMORY_KB = 1024;  // room for the whole movie: only the refused request fails
// What BI_Malloc records and the player reports when memory runs out.
constexpr std::int16_t OUT_OF_MEMORY = 1;

// Where memory can be refused: the requests made so far, and the refusal of only the nth from now.
struct Seam {
    const char* name;
    int (*asked)();
    void (*refuseNth)(int nth);
};

// Where a request falls: creation, the load, or one of the steps.
constexpr int CREATE = 0;
constexpr int LOAD = 1;
constexpr int FIRST_STEP = 2;

std::string phaseName(int phase) {
    if (phase == CREATE) return "creation";
    if (phase == LOAD) return "load";
    return "step " + std::to_string(phase - FIRST_STEP + 1);
}

// The movie as the host is given it.
enum class Source {
    Whole,  // the rich movie itself, compressed; three steps play its three frames
    Url,    // a movie whose first frame asks for the rich movie by a file:// URL, which streams in
};

struct Case {
    Seam seam;
    Source source;
    bool recover;  // the host is used again before it is destroyed
    const char* name;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<std::uint32_t> frameOf(const HostInstance& host) {
    std::vector<std::uint32_t> frame(WIDTH * HEIGHT);
    copyPixels(host, frame);
    return frame;
}

class OutOfMemoryTest : public PlayerTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        CountingAllocator::install();
        const Bytes rich = movie_writer::richMovie(true);
        if (GetParam().source == Source::Whole) {
            movie_ = rich;
            steps_ = 3;
            return;
        }
        folder_ = std::filesystem::temp_directory_path() / ("zarp_out_of_memory_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const auto path = folder_ / "rich.swf";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(rich.data()), static_cast<std::streamsize>(rich.size()));
        movie_writer::MovieWriter first(WIDTH, HEIGHT);
        first.background(0x0000FF);
        first.actions(movie_writer::Actions().getUrl("file://" + path.string(), "_level0")).showFrame();
        movie_ = first.finish();
        steps_ = 12;  // the request, the stream and the rich movie's frames
    }
    void TearDown() override {
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
        PlayerTest::TearDown();
    }

    int phases() const { return FIRST_STEP + steps_; }

    // A life never refused: what each phase asks of the seam, and the frame each step draws.
    void countRequests(const Seam& seam) {
        asked_.assign(static_cast<std::size_t>(phases()), 0);
        int mark = seam.asked();
        const auto phaseDone = [&](int phase) {
            asked_[static_cast<std::size_t>(phase)] = seam.asked() - mark;
            mark = seam.asked();
        };
        HostPointer host = createHost(WIDTH, HEIGHT, MEMORY_KB);
        ASSERT_NE(host, nullptr);
        phaseDone(CREATE);
        ASSERT_TRUE(loadMovie(*host, movie_, "movie.swf"));
        phaseDone(LOAD);
        for (int step = 0; step < steps_; ++step) {
            ASSERT_EQ(stepHost(*host), 1u);
            ASSERT_EQ(errorCode(*host), 0);
            phaseDone(FIRST_STEP + step);
            frames_.push_back(frameOf(*host));
        }
    }

    int phaseOf(int nth) const {
        int phase = 0;
        for (int before = asked_[0]; nth > before && phase + 1 < phases();) before += asked_[static_cast<std::size_t>(++phase)];
        return phase;
    }

    // The host takes the movie again and draws every frame as a host never refused draws it.
    void expectRecovered(HostInstance& host) const {
        ASSERT_TRUE(loadMovie(host, movie_, "movie.swf"));
        for (int step = 0; step < steps_; ++step) {
            EXPECT_EQ(stepHost(host), 1u);
            EXPECT_EQ(errorCode(host), 0);
            EXPECT_EQ(frameOf(host), frames_[static_cast<std::size_t>(step)]) << "step " << step + 1;
        }
    }

    Bytes movie_;
    int steps_ = 0;
    std::filesystem::path folder_;
    std::vector<int> asked_;
    std::vector<std::vector<std::uint32_t>> frames_;
};

TEST_P(OutOfMemoryTest, EachRequestRefusedFailsCleanlyAndLeavesAUsableHost) {
    const Case& c = GetParam();
    countRequests(c.seam);
    ASSERT_FALSE(HasFatalFailure());
    int total = 0;
    for (int phase = 0; phase < phases(); ++phase) {
        RecordProperty(phaseName(phase), asked_[static_cast<std::size_t>(phase)]);
        total += asked_[static_cast<std::size_t>(phase)];
    }
    ASSERT_GT(total, 0);

    int moviesLost = 0;
    for (int nth = 1; nth <= total; ++nth) {
        const int phase = phaseOf(nth);
        SCOPED_TRACE(std::string(c.seam.name) + " " + std::to_string(nth) + " of " + std::to_string(total) +
                     " refused, in the " + phaseName(phase));
        const int start = c.seam.asked();
        c.seam.refuseNth(nth);
        HostPointer host = createHost(WIDTH, HEIGHT, MEMORY_KB);
        if (phase == CREATE) {
            EXPECT_EQ(host, nullptr);
            EXPECT_EQ(CountingAllocator::liveBlocks, 0);
            EXPECT_EQ(PTC_LivePlayerCount(), 0);
        } else {
            ASSERT_NE(host, nullptr);
            const bool loaded = loadMovie(*host, movie_, "movie.swf");
            if (phase == LOAD) {
                EXPECT_FALSE(loaded);
                EXPECT_EQ(errorCode(*host), OUT_OF_MEMORY);
            } else {
                ASSERT_TRUE(loaded);
                // Only the step that was refused reports it.
                for (int step = FIRST_STEP; step <= phase; ++step) {
                    stepHost(*host);
                    EXPECT_EQ(errorCode(*host), step == phase ? OUT_OF_MEMORY : 0) << phaseName(step);
                }
            }
        }
        EXPECT_GE(c.seam.asked() - start, nth);  // the refused request was made
        c.seam.refuseNth(0);

        if (c.recover) {
            if (!host) host = createHost(WIDTH, HEIGHT, MEMORY_KB);
            ASSERT_NE(host, nullptr);
            if (phase >= FIRST_STEP) {
                // The movie that was refused memory plays on, unless the refusal was of a fetched
                // movie's own bytes: the movie playing went first to free its memory.
                const std::uint32_t status = stepHost(*host);
                EXPECT_EQ(errorCode(*host), 0);
                if (status == 0) {
                    ++moviesLost;
                } else {
                    EXPECT_EQ(status, 1u);
                }
            }
            expectRecovered(*host);
        }
        host.reset();
        EXPECT_EQ(CountingAllocator::liveBlocks, 0);
        EXPECT_EQ(PTC_LivePlayerCount(), 0);
    }
    if (c.recover) {
        EXPECT_EQ(moviesLost, c.source == Source::Url ? 1 : 0);
    }
}

const Seam HOST_ALLOCATIONS{"host allocation", [] { return static_cast<int>(CountingAllocator::sizes.size()); },
                            &CountingAllocator::refuseNth};
const Seam PLAYER_RESERVATIONS{"player reservation", &PTC_ReservationCount, &PTC_RefuseReservation};

INSTANTIATE_TEST_SUITE_P(
    BothSeams, OutOfMemoryTest,
    ::testing::Values(Case{HOST_ALLOCATIONS, Source::Whole, true, "HostAllocationThenRecovered"},
                      Case{HOST_ALLOCATIONS, Source::Whole, false, "HostAllocationThenDestroyed"},
                      Case{PLAYER_RESERVATIONS, Source::Whole, true, "PlayerReservationThenRecovered"},
                      Case{PLAYER_RESERVATIONS, Source::Whole, false, "PlayerReservationThenDestroyed"},
                      Case{PLAYER_RESERVATIONS, Source::Url, true, "StreamedPlayerReservationThenRecovered"},
                      Case{PLAYER_RESERVATIONS, Source::Url, false, "StreamedPlayerReservationThenDestroyed"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
