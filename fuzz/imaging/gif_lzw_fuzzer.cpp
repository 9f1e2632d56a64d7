// Fuzzes the GIF LZW decoder directly: the first byte picks the literal width, the next two the
// number of indices the frame holds, the rest is the code stream. Checks the decoder's contract:
// indices only within the literal range, nothing written past what it reports, Complete exactly
// when the frame is full, and the same answer twice from a reused decoder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/gif_lzw_decoder.h"

using zarp::imaging::GifLzwDecoder;
using zarp::imaging::LzwOutcome;
using zarp::imaging::LzwResult;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int literalWidth = 1 + data[0] % GifLzwDecoder::MAX_LITERAL_WIDTH;
    const std::size_t count = static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8;
    const std::span<const std::uint8_t> codes(data + 3, size - 3);

    static GifLzwDecoder decoder;  // reused across inputs, as the GIF decoder reuses it across frames
    constexpr std::uint8_t UNTOUCHED = 0xFF;  // above every index of a literal width below 8
    std::vector<std::uint8_t> out(count + 16, UNTOUCHED);
    const LzwResult r = decoder.decode(literalWidth, codes, std::span(out).first(count));
    if (r.outcome == LzwOutcome::BadCodeSize || r.produced > count) __builtin_trap();
    if ((r.outcome == LzwOutcome::Complete) != (r.produced == count)) __builtin_trap();
    const unsigned limit = 1u << std::min(literalWidth, 8);  // indices are bytes
    for (std::size_t i = 0; i < r.produced; ++i)
        if (out[i] >= limit) __builtin_trap();
    if (literalWidth < 8) {
        for (std::size_t i = r.produced; i < out.size(); ++i)
            if (out[i] != UNTOUCHED) __builtin_trap();
    }
    std::vector<std::uint8_t> again(count);
    const LzwResult second = decoder.decode(literalWidth, codes, again);
    if (second.outcome != r.outcome || second.produced != r.produced ||
        !std::equal(again.begin(), again.begin() + static_cast<std::ptrdiff_t>(r.produced), out.begin()))
        __builtin_trap();
    return 0;
}
