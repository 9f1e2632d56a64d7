// The shortest serial work any decoder of the block bit stream has to do: finding each flag byte.
// A flag byte's position is the previous one's plus one plus the data bytes its bits call for, and
// which bits call for a data byte depends on where the grammar stands, so one flag byte's
// position waits on the content of the one before. This walk does only that, one table step
// per flag byte, and measures how far below a full decoder that chain lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarp::bench {

struct FlagByteWalk {
    std::size_t flagBytes = 0;
    std::size_t dataBytes = 0;
    bool endsAtStreamEnd = false;  // the last flag byte's data bytes end exactly where the block does
};

// Trusts nothing: reads only inside `block`. For a block written by the compressor the walk ends
// exactly at its end.
FlagByteWalk walkFlagBytes(std::span<const std::uint8_t> block);

}  // namespace zarp::bench
