// Writes the movie that counts its own runs in a shared object, for the Java round trip.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/animhost/core/service_movies.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: write_counter_movie OUT.swf WIDTH HEIGHT\n");
        return 2;
    }
    const movie_writer::Bytes movie = service_movies::runCounterMovie(std::atoi(argv[2]), std::atoi(argv[3]));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
    return !movie.empty() && out ? 0 : 1;
}
