#include "flag_byte_walk.h"

#include "codec/stream_separator.h"

namespace zarp::bench {

FlagByteWalk walkFlagBytes(std::span<const std::uint8_t> block) {
    FlagByteWalk walk;
    std::size_t at = 0;
    std::size_t row = stream_grammar::stateRow(stream_grammar::TokenStart);
    while (at < block.size()) {
        const std::uint16_t step = stream_grammar::FLAG_BYTE_STEPS[row + block[at]];
        const std::size_t data = step & stream_grammar::STEP_DATA_BYTES;
        row = step & stream_grammar::STEP_NEXT_ROW;
        ++walk.flagBytes;
        walk.dataBytes += data;
        at += 1 + data;
    }
    walk.endsAtStreamEnd = at == block.size();
    return walk;
}

}  // namespace zarp::bench
