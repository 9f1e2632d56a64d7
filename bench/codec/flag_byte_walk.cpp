/*
 * Steps through a block from flag byte to flag byte with a state machine held in one lookup table,
 * counting flag bytes and data bytes.
 */
#include "flag_byte_walk.h"

#include "codec/stream_separator.h"

namespace zarp::bench {

FlagByteWalk walkFlagBytes(std::span<const std::uint8_t> block) {
    FlagByteWalk walk;
    std::size_t at = 0;
    unsigned state = stream_grammar::TokenStart;
    while (at < block.size()) {
        // Low four bits: data bytes to skip; high four: next state.
        const std::uint8_t step = stream_grammar::FLAG_BYTE_STEPS[state * 256 + block[at]];
        const unsigned data = step & 15u;
        state = step >> 4;
        ++walk.flagBytes;
        walk.dataBytes += data;
        at += 1 + data;
    }
    walk.endsAtStreamEnd = at == block.size();
    return walk;
}

}  // namespace zarp::bench
