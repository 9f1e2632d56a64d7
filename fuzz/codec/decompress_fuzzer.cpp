// Any bytes as one compressed block, decoded into destinations of several sizes and compared with
// the plain bit-by-bit decoding. The input and the destination are exact-size heap buffers so the
// address sanitizer sees any stray access.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/block_decompressor.h"
#include "tests/codec/reference_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> source(data, data + size);
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{300}, std::size_t{8192}}) {
        std::vector<std::uint8_t> out(capacity);
        const auto r = zarp::decompressBlock(source, out);
        if (r.written > capacity) std::abort();
        const auto expected = zarp::test::referenceDecode(source, capacity);
        if (expected.has_value() != (r.status == zarp::DecompressStatus::Ok)) std::abort();
        if (expected && (r.written != expected->size() || !std::equal(expected->begin(), expected->end(), out.begin())))
            std::abort();
    }
    return 0;
}
