// What every sample-movie writer does around its movie: `PROGRAM FOLDER` writes FOLDER/FILE.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace sample_writer {

// make() gives the movie, or nothing after printing why it could not.
inline int writeSample(int argc, char** argv, const char* program, const char* file,
                       std::vector<std::uint8_t> (*make)()) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", program);
        return 2;
    }
    const std::vector<std::uint8_t> movie = make();
    if (movie.empty()) return 1;
    const std::filesystem::path path = std::filesystem::path(argv[1]) / file;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace sample_writer
