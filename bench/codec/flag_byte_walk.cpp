#include "flag_byte_walk.h"

#include "codec/stream_separator.h"

namespace zarp::bench {

FlagByteWalk walkFlagBytes(std::span<const std::uint8_t> block) {
    FlagByteWalk walk;
    std::size_t at = 0;
    const std::uint16_t* row = stream_grammar::FLAG_BYTE_STEPS.data() + stream_grammar::stateRow(stream_grammar::TokenStart);
    while (at < block.size()) {
        const std::uint16_t step = row[block[at]];
        const std::size_t advance = step & stream_grammar::STEP_ADVANCE;
        row = stream_grammar::FLAG_BYTE_STEPS.data() + (step & stream_grammar::STEP_NEXT_ROW);
        ++walk.flagBytes;
        walk.dataBytes += advance - 1;
        at += advance;
    }
    walk.endsAtStreamEnd = at == block.size();
    return walk;
}

}  // namespace zarp::bench
