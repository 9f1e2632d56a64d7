// The flag bytes and data bytes of a block bit stream, taken apart. A flag byte lies right after
// the data bytes that the bits of the one before call for, and which bits call for a data byte
// depends on where the grammar stands, so finding the flag bytes is a walk from one to the next:
// one step per flag byte, looked up by the grammar state at its first bit and its value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zarp {

namespace stream_grammar {

// Where the grammar stands at a flag bit.
enum State : std::uint8_t {
    TokenStart,
    OffsetFirstData,        // the offset gamma's first data bit
    OffsetFirstStopAfter0,  // its first stop bit after data bit 0: a stop here is G = 2, no byte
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

struct BitStep {
    State next;
    bool dataByte;  // the grammar reads a data byte right after this bit
};

constexpr BitStep stepOneBit(State s, unsigned bit) {
    switch (s) {
        case TokenStart: return bit ? BitStep{TokenStart, true} : BitStep{OffsetFirstData, false};
        case OffsetFirstData: return {bit ? OffsetFirstStopAfter1 : OffsetFirstStopAfter0, false};
        case OffsetFirstStopAfter0: return bit ? BitStep{LengthHigh, false} : BitStep{OffsetData, false};
        case OffsetFirstStopAfter1:
        case OffsetStop: return bit ? BitStep{LengthHigh, true} : BitStep{OffsetData, false};
        case OffsetData: return {OffsetStop, false};
        case LengthHigh: return {bit ? LengthLowAfter1 : LengthLowAfter0, false};
        case LengthLowAfter0: return {bit ? TokenStart : LengthGammaData, false};
        case LengthLowAfter1: return {TokenStart, false};
        case LengthGammaData: return {LengthGammaStop, false};
        case LengthGammaStop: return {bit ? TokenStart : LengthGammaData, false};
        default: return {TokenStart, false};
    }
}

// A state's row in the table below: the state times 256, so that a row plus a flag byte is an index.
constexpr std::size_t stateRow(State s) { return std::size_t{s} * 256; }

// For the state at a flag byte's first bit and the byte, at the state's row plus the byte: how
// far the next flag byte lies (1 plus the data bytes its 8 bits call for), and the row of the
// state at the next flag byte's first bit. Two tables, so that each comes out with one load of its
// own: the chain from one flag byte to the next is then a load, an add, a load and an add (10
// cycles a flag byte on its own, against 11 to 12 with both in one 16-bit entry).
struct FlagByteSteps {
    std::array<std::uint8_t, STATE_COUNT * 256> advance;
    std::array<std::uint16_t, STATE_COUNT * 256> nextRow;
};

constexpr FlagByteSteps makeFlagByteSteps() {
    FlagByteSteps table{};
    for (unsigned s = 0; s < STATE_COUNT; ++s)
        for (unsigned flag = 0; flag < 256; ++flag) {
            State state = static_cast<State>(s);
            unsigned count = 0;
            for (int bit = 7; bit >= 0; --bit) {
                const BitStep next = stepOneBit(state, (flag >> bit) & 1u);
                count += next.dataByte ? 1 : 0;
                state = next.next;
            }
            const std::size_t at = stateRow(static_cast<State>(s)) + flag;
            table.advance[at] = static_cast<std::uint8_t>(1 + count);
            table.nextRow[at] = static_cast<std::uint16_t>(stateRow(state));
        }
    return table;
}

inline constexpr FlagByteSteps FLAG_BYTE_STEPS = makeFlagByteSteps();

}  // namespace stream_grammar

// Takes a block apart piece by piece into caller-owned buffers. Trusts nothing: reads only inside
// the source, writes only inside the room it is given. The data bytes of a flag byte cut off by
// the end of the source are left out.
class StreamSeparator {
public:
    explicit StreamSeparator(std::span<const std::uint8_t> source)
        : at_(source.data()), end_(source.data() + source.size()) {}

    bool done() const { return at_ >= end_; }

    // Appends flag bytes at flagTail, before flagLimit, and their data bytes at dataTail, before
    // dataLimit, until the source ends or either has less room than one more flag byte may need.
    // May write up to 8 bytes past the data bytes it appends, never past dataLimit.
    [[gnu::always_inline]] void separate(std::uint8_t*& flagTail, const std::uint8_t* flagLimit, std::uint8_t*& dataTail,
                                         const std::uint8_t* dataLimit) {
        const std::uint8_t* const quick = quickLimit(flagTail, flagLimit, dataTail, dataLimit, 1);
        while (at_ < quick) separateOne(flagTail, dataTail);
        // The last few bytes: only those there are.
        while (at_ < end_ && flagTail < flagLimit && dataLimit - dataTail >= 8) {
            const std::uint8_t flag = *at_;
            const std::size_t step = row_ + flag;
            *flagTail++ = flag;
            const std::ptrdiff_t count = stream_grammar::FLAG_BYTE_STEPS.advance[step] - 1;
            const std::ptrdiff_t there = end_ - at_ - 1 < count ? end_ - at_ - 1 : count;
            std::memcpy(dataTail, at_ + 1, static_cast<std::size_t>(there));
            dataTail += there;
            row_ = stream_grammar::FLAG_BYTE_STEPS.nextRow[step];
            at_ = there == count ? at_ + 1 + count : end_;
        }
    }

    // The read position below which `steps` calls of separateOne in a row stay inside the source
    // and the given room: each takes one flag byte, reads 9 bytes and writes 8.
    const std::uint8_t* quickLimit(const std::uint8_t* flagTail, const std::uint8_t* flagLimit, const std::uint8_t* dataTail,
                                   const std::uint8_t* dataLimit, std::ptrdiff_t steps) const {
        // A step moves the read position by 1 plus the data bytes it appends, so the room left
        // bounds how far it may move.
        std::ptrdiff_t ahead = end_ - at_ - 9 * steps + 1;
        const std::ptrdiff_t flagRoom = flagLimit - flagTail - steps + 1;
        const std::ptrdiff_t dataRoom = dataLimit - dataTail - 8 * steps + 1;
        if (flagRoom < ahead) ahead = flagRoom;
        if (dataRoom < ahead) ahead = dataRoom;
        return ahead > 0 ? at_ + ahead : at_;
    }

    // One flag byte and the 8 bytes behind it, of which its data bytes are the first ones; the
    // caller has made sure of the room (quickLimit).
    [[gnu::always_inline]] void separateOne(std::uint8_t*& flagTail, std::uint8_t*& dataTail) {
        const std::uint8_t flag = *at_;
        const std::size_t step = row_ + flag;
        *flagTail++ = flag;
        std::memcpy(dataTail, at_ + 1, 8);
        const std::size_t advance = stream_grammar::FLAG_BYTE_STEPS.advance[step];
        row_ = stream_grammar::FLAG_BYTE_STEPS.nextRow[step];
        dataTail += advance - 1;
        at_ += advance;
    }

    bool before(const std::uint8_t* limit) const { return at_ < limit; }

private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
    std::size_t row_ = stream_grammar::stateRow(stream_grammar::TokenStart);
};

}  // namespace zarp
