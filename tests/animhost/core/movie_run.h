// A movie played by the shipped player through the host core, its trace() lines going to a file.
// The including test defines SHIPPED_PLAYER, the path of the shipped player library.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "animhost/core/host_lifecycle.h"
#include "tests/player/movie_writer.h"

inline std::vector<std::string> ReadLines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class MovieRun {
public:
    // The trace file is emptied and named to the player before the host is made: the player reads the
    // variable when it is created. `name` is what the host tells the player the movie's path is.
    MovieRun(const movie_writer::Bytes& movie, const std::string& name, std::string traceFile, int memoryKB = 4096)
        : traceFile_(std::move(traceFile)) {
        std::ofstream(traceFile_, std::ios::trunc);
        ::setenv("ZARP_PLAYER_TRACE", traceFile_.c_str(), 1);
        host = zarp::animhost::createHost(100, 100, memoryKB, SHIPPED_PLAYER);
        loaded_ = host && zarp::animhost::loadMovie(*host, movie, name.c_str());
    }

    bool loaded() const { return loaded_; }
    void step(int times = 1) {
        for (int i = 0; i < times && host; ++i) zarp::animhost::stepHost(*host);
    }
    std::vector<std::string> lines() const { return ReadLines(traceFile_); }
    // Steps until a trace line starts with prefix; false when maxSteps passed first.
    bool stepUntil(std::string_view prefix, int maxSteps) {
        for (int i = 0; i < maxSteps; ++i) {
            step();
            for (const std::string& line : lines()) {
                if (line.starts_with(prefix)) return true;
            }
        }
        return false;
    }

    zarp::animhost::HostPointer host;

private:
    std::string traceFile_;
    bool loaded_ = false;
};
