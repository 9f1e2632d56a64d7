// The shipped player under load: four hosts on four threads, each stepping its own animated movie
// many times. Memory must stay flat after a warm-up, and every host must show exactly the frames a
// host stepped alone shows, so no state leaks between players or threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "animhost/core/host_lifecycle.h"
#include "tests/player/movie_writer.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZARP_LOAD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARP_LOAD_ASAN 1
#endif
#endif
#ifndef ZARP_LOAD_ASAN
#define ZARP_LOAD_ASAN 0
#endif

namespace {

using namespace zarp::animhost;
using namespace movie_writer;

constexpr int W = 160, H = 120;  // small, so 40,000 renders stay quick on two cores
constexpr int HOSTS = 4;
constexpr int MEMORY_KB = 4096;
// ASan's quarantine and shadow memory make it slow, so it runs fewer steps.
constexpr long DEFAULT_STEPS = ZARP_LOAD_ASAN ? 1000 : 10000;
constexpr long WARM_UP_STEPS = 1000;
constexpr long EARLY_CHECK_STEP = 100;
constexpr long ALLOWED_GROWTH_KB = 8 * 1024;

long loadSteps() {
    if (const char* text = std::getenv("ZARP_HOST_LOAD_STEPS")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value > 0) return value;
        std::printf("ignoring ZARP_HOST_LOAD_STEPS=\"%s\"\n", text);
    }
    return DEFAULT_STEPS;
}

// Resident set size in kB, or -1 when /proc is unreadable.
long residentKB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

std::uint64_t frameHash(const std::vector<std::uint32_t>& pixels) {
    std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
    for (std::uint32_t p : pixels) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (p >> shift) & 0xFFu;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

// Movie `k`: a gradient rectangle, a bitmap-filled rectangle, a solid ellipse and an outlined
// rectangle, plus a sprite with its own moving timeline. Every main frame moves every object, and
// the two timelines' lengths differ, so each step draws a new picture.
Bytes animatedMovie(int k) {
    MovieWriter movie(W, H);
    movie.background(0x102030u + 0x301000u * static_cast<std::uint32_t>(k));

    ShapeBuilder gradient;
    const std::vector<GradientStop> stops = {{0, 0xFFFF0000u}, {128, 0xFF00FF00u + 0x40u * static_cast<std::uint32_t>(k)},
                                             {255, 0xFF0000FFu}};
    const Matrix square = Matrix::scale(1600.0 / 32768.0, 1200.0 / 32768.0, 800, 600);
    gradient.setFill1(gradient.addFill(k % 2 == 0 ? FillStyle::linear(square, stops) : FillStyle::radial(square, stops)));
    gradient.rectangle({0, 1600, 0, 1200});
    movie.tag(code::DefineShape3, gradient.shapeBody(1, {0, 1600, 0, 1200}, 3));

    std::vector<std::uint32_t> checker(16 * 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            checker[static_cast<std::size_t>(y) * 16 + x] = ((x / 4 + y / 4) % 2) ? 0xFFFFFFFFu : 0xFF800000u + 0x2000u * k;
        }
    }
    movie.tag(code::DefineBitsLossless, losslessBody(2, 16, 16, checker, false));
    movie.tag(code::DefineShape3, bitmapShape(3, 2, {0, 640, 0, 640}, k % 2 == 1, k >= 2));
    movie.tag(code::DefineShape3, ellipseShape(4, 0, 0, 300 + 40 * k, 200, 0xFFFFCC00u - 0x1100u * k));
    const LineStyle outline = LineStyle::solid(40, 0xFF000000u);
    movie.tag(code::DefineShape3, rectangleShape(5, {0, 500, 0, 300}, 0xC000C0C0u, 3, &outline));

    TagList inner;
    const int spriteFrames = 3 + k;
    inner.place2(Place::object(1, 4, Matrix::translate(0, 0))).showFrame();
    for (int f = 1; f < spriteFrames; ++f) {
        Place move = Place::change(1);
        move.hasMatrix = true;
        move.matrix = Matrix::translate(60 * f, 40 * f);
        inner.place2(move).showFrame();
    }
    movie.tag(code::DefineSprite, spriteBody(6, inner));

    const int frames = 5 + 2 * k;
    auto at = [k](int depth, int f) {
        return Matrix::translate(200 * depth + 90 * f + 30 * k, 150 * depth + 70 * f);
    };
    for (std::uint16_t depth = 1; depth <= 4; ++depth) {
        movie.place2(Place::object(depth, depth == 1 ? 1 : depth == 2 ? 3 : depth == 3 ? 5 : 6, at(depth, 0)));
    }
    movie.showFrame();
    for (int f = 1; f < frames; ++f) {
        for (std::uint16_t depth = 1; depth <= 4; ++depth) {
            Place move = Place::change(depth);
            move.hasMatrix = true;
            move.matrix = at(depth, f);
            movie.place2(move);
        }
        movie.showFrame();
    }
    return movie.finish();
}

struct Checkpoints {
    std::uint64_t early = 0, late = 0;
};

struct Worker {
    Bytes movie;
    Checkpoints reference;
    Checkpoints seen;
    long stepsDone = 0;
    long firstErrorStep = -1;
    std::int16_t firstError = 0;
    std::string failure;  // set-up failure, empty when the host ran
};

// Steps `host` to `steps`, recording the frame hashes at the checkpoints and the first error code;
// calls afterStep(step) after every step.
template <typename AfterStep>
void run(HostInstance& host, long steps, Worker& out, Checkpoints& hashes, AfterStep&& afterStep) {
    const long earlyStep = std::min(EARLY_CHECK_STEP, steps);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(W) * H);
    for (long step = 1; step <= steps; ++step) {
        stepHost(host);
        if (errorCode(host) != 0 && out.firstErrorStep < 0) {
            out.firstErrorStep = step;
            out.firstError = errorCode(host);
        }
        if (step == earlyStep) hashes.early = copyPixels(host, pixels) ? frameHash(pixels) : 0;
        if (step == steps) hashes.late = copyPixels(host, pixels) ? frameHash(pixels) : 0;
        out.stepsDone = step;
        afterStep(step);
    }
}

TEST(ShippedPlayerUnderLoad, FourHostsOnFourThreadsKeepTheirFramesAndTheirMemory) {
    const long steps = loadSteps();
    const long earlyStep = std::min(EARLY_CHECK_STEP, steps);
    // Growth is only measured over a real stretch after the warm-up, and not under ASan, whose
    // quarantine keeps freed blocks resident on purpose.
    const bool measureMemory = !ZARP_LOAD_ASAN && steps >= 2 * WARM_UP_STEPS;
    const long warmUp = steps >= 2 * WARM_UP_STEPS ? WARM_UP_STEPS : 0;

    std::array<Worker, HOSTS> workers;
    for (int k = 0; k < HOSTS; ++k) workers[k].movie = animatedMovie(k);

    // The reference: each movie alone, on this thread, one host at a time.
    const auto referenceStart = std::chrono::steady_clock::now();
    for (int k = 0; k < HOSTS; ++k) {
        Worker& w = workers[k];
        HostPointer host = createHost(W, H, MEMORY_KB, SHIPPED_PLAYER);
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(loadMovie(*host, w.movie, "reference.swf")) << k;
        Worker scratch;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(W) * H);
        std::set<std::uint32_t> colours;
        std::uint64_t previous = 0;
        bool everyStepChanged = true;
        // The first few steps alone show that the movie draws a picture that changes each step,
        // so the load really renders.
        for (long step = 1; step <= 20; ++step) {
            stepHost(*host);
            ASSERT_TRUE(copyPixels(*host, pixels));
            const std::uint64_t hash = frameHash(pixels);
            if (step > 1 && hash == previous) everyStepChanged = false;
            previous = hash;
            colours.insert(pixels.begin(), pixels.end());
        }
        EXPECT_TRUE(everyStepChanged) << "movie " << k;
        EXPECT_GT(colours.size(), 20u) << "movie " << k;
        host = createHost(W, H, MEMORY_KB, SHIPPED_PLAYER);
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(loadMovie(*host, w.movie, "reference.swf")) << k;
        run(*host, steps, scratch, w.reference, [](long) {});
        EXPECT_EQ(scratch.firstErrorStep, -1) << "movie " << k << " error " << scratch.firstError;
    }
    const double referenceSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - referenceStart).count();

    // The load: all four at once. The barriers' completions read the resident size once every
    // thread has passed the warm-up, so no host is still growing its first working set, and again
    // after the last step, while all four hosts are still alive, so both figures count the same
    // players and frame buffers.
    long warmUpKB = -1, endKB = -1;
    std::barrier warmedUp(HOSTS, [&]() noexcept { warmUpKB = residentKB(); });
    std::barrier finished(HOSTS, [&]() noexcept { endKB = residentKB(); });
    const auto loadStart = std::chrono::steady_clock::now();
    {
        std::vector<std::jthread> threads;
        for (int k = 0; k < HOSTS; ++k) {
            threads.emplace_back([&, k] {
                Worker& w = workers[k];
                HostPointer host = createHost(W, H, MEMORY_KB, SHIPPED_PLAYER);
                if (!host || !loadMovie(*host, w.movie, "load.swf")) {
                    w.failure = host ? "loadMovie failed" : "createHost failed";
                    if (warmUp > 0) warmedUp.arrive_and_drop();
                    finished.arrive_and_drop();
                    return;
                }
                run(*host, steps, w, w.seen, [&](long step) {
                    if (step == warmUp) warmedUp.arrive_and_wait();
                    if (step == steps) finished.arrive_and_wait();
                });
            });
        }
    }
    const double loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();

    std::printf("steps per host: %ld (%d hosts, %dx%d), reference %.1f s, load %.1f s\n", steps, HOSTS, W, H,
                referenceSeconds, loadSeconds);
    if (measureMemory) {
        std::printf("VmRSS after %ld steps: %ld kB, at the end: %ld kB, growth %ld kB (allowed %ld kB)\n", warmUp,
                    warmUpKB, endKB, endKB - warmUpKB, ALLOWED_GROWTH_KB);
    } else {
        std::printf("VmRSS at the end: %ld kB; growth not checked (%s)\n", endKB,
                    ZARP_LOAD_ASAN ? "AddressSanitizer holds freed memory" : "too few steps after the warm-up");
    }

    // Four different pictures, so a host showing another host's frame cannot pass.
    std::set<std::uint64_t> distinct;
    for (const Worker& w : workers) distinct.insert(w.reference.late);
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(HOSTS));
    for (int k = 0; k < HOSTS; ++k) {
        const Worker& w = workers[k];
        EXPECT_EQ(w.failure, "") << "host " << k;
        EXPECT_EQ(w.stepsDone, steps) << "host " << k;
        EXPECT_EQ(w.firstErrorStep, -1) << "host " << k << " error " << w.firstError;
        EXPECT_EQ(w.seen.early, w.reference.early) << "host " << k << " at step " << earlyStep;
        EXPECT_EQ(w.seen.late, w.reference.late) << "host " << k << " at step " << steps;
    }
    if (measureMemory) {
        ASSERT_GT(warmUpKB, 0);
        ASSERT_GT(endKB, 0);
        EXPECT_LE(endKB - warmUpKB, ALLOWED_GROWTH_KB);
    }
}

}  // namespace
