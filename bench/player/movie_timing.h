// How the player's benchmarks time a movie, in one process: a fresh runtime per run, frame 1
// untimed, then `steps` steps with the step and the draw timed apart; the best of `runs` runs in ms
// per step, with the share of pixels repainted and the last frame kept. Also saving a movie.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "player/display/movie_runtime.h"
#include "player/format/movie_index.h"

namespace player_bench {

struct MovieTiming {
    double stepMs = 1e300, drawMs = 1e300;
    double repaintedShare = 0;  // of the frame's pixels, on average
    std::vector<std::uint32_t> lastFrame;
};

inline double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The frame buffer is the stage's size. A movie that does not load ends the program.
inline MovieTiming timeMovie(const std::vector<std::uint8_t>& bytes, int runs, int steps,
                             player::MovieRuntime::Repaint repaint = player::MovieRuntime::Repaint::Changed) {
    MovieTiming best;
    for (int run = 0; run < runs; ++run) {
        player::MemoryBudget budget(256u << 20);
        auto movie = player::loadMovie(bytes, player::MAX_MOVIE_INDEX_BYTES);
        if (!movie) {
            std::fprintf(stderr, "a benchmark movie does not load\n");
            std::exit(1);
        }
        const int width = (movie->stage.xMax - movie->stage.xMin) / 20;
        const int height = (movie->stage.yMax - movie->stage.yMin) / 20;
        player::MovieRuntime runtime(std::move(movie), budget, player::BudgetTicket());
        std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
        player::raster::Canvas canvas(pixels.data(), width, height, width * 4);
        const player::DrawServices services;
        runtime.step();
        runtime.draw(canvas, services, repaint);
        double stepping = 0, drawing = 0, repainted = 0;
        for (int i = 0; i < steps; ++i) {
            auto start = std::chrono::steady_clock::now();
            runtime.step();
            stepping += msSince(start);
            start = std::chrono::steady_clock::now();
            runtime.draw(canvas, services, repaint);
            drawing += msSince(start);
            repainted += double(runtime.lastRepaint().pixels) / double(pixels.size());
        }
        best.stepMs = std::min(best.stepMs, stepping / steps);
        best.drawMs = std::min(best.drawMs, drawing / steps);
        best.repaintedShare = repainted / steps;
        best.lastFrame = pixels;
    }
    return best;
}

inline bool saveMovie(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace player_bench
