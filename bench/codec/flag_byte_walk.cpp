/*
 * Walks a block from flag byte to flag byte by table lookup, carrying only the position and the
 * grammar row between steps.
 */
#include "flag_byte_walk.h"

#include "codec/stream_separator.h"

namespace zarp::bench {

FlagByteWalk walkFlagBytes(std::span<const std::uint8_t> block) {
    FlagByteWalk walk;
    std::size_t at = 0;
    std::size_t row = stream_grammar::stateRow(stream_grammar::TokenStart);
    while (at < block.size()) {
        const std::size_t step = row + block[at];
        const std::size_t advance = stream_grammar::FLAG_BYTE_STEPS.advance[step];
        row = stream_grammar::FLAG_BYTE_STEPS.nextRow[step];
        ++walk.flagBytes;
        // The advance counts the flag byte itself, so an advance of 3 adds two data bytes.
        walk.dataBytes += advance - 1;
        at += advance;
    }
    walk.endsAtStreamEnd = at == block.size();
    return walk;
}

}  // namespace zarp::bench
