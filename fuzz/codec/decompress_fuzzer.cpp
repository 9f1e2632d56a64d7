// Any bytes as one compressed block, decoded into destinations of several sizes. The input and
// the destination are exact-size heap buffers so the address sanitizer sees any stray access.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "reader/block_decompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> source(data, data + size);
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{300}, std::size_t{8192}}) {
        std::vector<std::uint8_t> out(capacity);
        const auto r = zarp::decompressBlock(source, out);
        if (r.written > capacity) std::abort();
        // A larger destination must decode an accepted block to the same bytes.
        if (r.status == zarp::DecompressStatus::Ok && capacity < 8192) {
            std::vector<std::uint8_t> wide(8192);
            const auto w = zarp::decompressBlock(source, wide);
            if (w.status != zarp::DecompressStatus::Ok || w.written != r.written ||
                !std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.written), wide.begin()))
                std::abort();
        }
    }
    return 0;
}
