// Movie bytes as the player receives them from the host: header check and full parse.
#include <cstdint>
#include <cstdlib>

#include "player/format/movie_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const bool header = player::hasMovieHeader(bytes);
    const auto info = player::parseMovie(bytes);
    if (info && !header) std::abort();  // nothing without a header may parse
    return 0;
}
