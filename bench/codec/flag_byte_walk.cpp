#include "flag_byte_walk.h"

#include <array>

namespace zarp::bench {
namespace {

// Where the grammar stands at a flag bit.
enum State : std::uint8_t {
    TokenStart,
    OffsetFirstData,        // the offset gamma's first data bit
    OffsetFirstStopAfter0,  // its first stop bit, after data bit 0 (a stop here means G = 2)
    OffsetFirstStopAfter1,
    OffsetData,             // later data bits of the offset gamma
    OffsetStop,
    LengthHigh,             // the length code's two bits
    LengthLowAfter0,
    LengthLowAfter1,
    LengthGammaData,
    LengthGammaStop,
    STATE_COUNT
};

struct Step {
    State next;
    bool dataByte;  // the grammar reads a data byte right after this bit
};

constexpr Step step(State s, unsigned bit) {
    switch (s) {
        case TokenStart: return bit ? Step{TokenStart, true} : Step{OffsetFirstData, false};
        case OffsetFirstData: return {bit ? OffsetFirstStopAfter1 : OffsetFirstStopAfter0, false};
        case OffsetFirstStopAfter0: return bit ? Step{LengthHigh, false} : Step{OffsetData, false};  // G = 2: no byte
        case OffsetFirstStopAfter1:
        case OffsetStop: return bit ? Step{LengthHigh, true} : Step{OffsetData, false};
        case OffsetData: return {OffsetStop, false};
        case LengthHigh: return {bit ? LengthLowAfter1 : LengthLowAfter0, false};
        case LengthLowAfter0: return {bit ? TokenStart : LengthGammaData, false};
        case LengthLowAfter1: return {TokenStart, false};
        case LengthGammaData: return {LengthGammaStop, false};
        case LengthGammaStop: return {bit ? TokenStart : LengthGammaData, false};
        default: return {TokenStart, false};
    }
}

// For a state at a flag byte's first bit and the byte: the data bytes its 8 bits call for (low
// nibble) and the state at the next flag byte (high nibble).
constexpr std::array<std::uint8_t, STATE_COUNT * 256> makeTable() {
    std::array<std::uint8_t, STATE_COUNT * 256> table{};
    for (unsigned s = 0; s < STATE_COUNT; ++s)
        for (unsigned flag = 0; flag < 256; ++flag) {
            State state = static_cast<State>(s);
            unsigned count = 0;
            for (int bit = 7; bit >= 0; --bit) {
                const Step next = step(state, (flag >> bit) & 1u);
                count += next.dataByte ? 1 : 0;
                state = next.next;
            }
            table[s * 256 + flag] = static_cast<std::uint8_t>(count | (unsigned{state} << 4));
        }
    return table;
}

constexpr auto TABLE = makeTable();

}  // namespace

FlagByteWalk walkFlagBytes(std::span<const std::uint8_t> block) {
    FlagByteWalk walk;
    std::size_t at = 0;
    unsigned state = TokenStart;
    while (at < block.size()) {
        const std::uint8_t entry = TABLE[state * 256 + block[at]];
        const unsigned data = entry & 15u;
        state = entry >> 4;
        ++walk.flagBytes;
        walk.dataBytes += data;
        at += 1 + data;
    }
    walk.endsAtStreamEnd = at == block.size();
    return walk;
}

}  // namespace zarp::bench
