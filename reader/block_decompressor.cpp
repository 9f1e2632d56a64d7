// Decoder of one compressed block: literal and match tokens under MSB-first flag bytes,
// gamma-coded offsets and lengths, the end marker as offset 0xFFFFFFFF.
#include "reader/block_decompressor.h"

#include <cstring>

#include "container/zarp_format.h"

namespace zarp {
namespace {

// Reads flag bits and data bytes from one block, never past its end. A read past the end
// latches `overrun` and yields zeros, so the caller checks it once per token instead of per bit.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> source)
        : pos_(source.data()), end_(source.data() + source.size()) {}

    // The flag byte sits shifted left by one with a 1 marker behind its last unused bit:
    // when the low 7 bits are empty, all 8 bits of the byte have been taken.
    std::uint32_t bit() {
        if ((bits_ & 0x7Fu) != 0) {
            bits_ <<= 1;
        } else {
            bits_ = 2u * byte() + 1u;
        }
        return (bits_ >> 8) & 1u;
    }

    std::uint32_t byte() {
        if (pos_ == end_) {
            overrun_ = true;
            return 0;
        }
        return *pos_++;
    }

    // Elias-gamma number; values above `limit` mark the stream malformed (and stop the
    // loop before the accumulator can overflow).
    std::uint64_t gamma(std::uint64_t limit) {
        std::uint64_t g = 1;
        do {
            g = 2 * g + bit();
            if (g > limit || overrun_) {
                overrun_ = true;
                return 0;
            }
        } while (bit() == 0);
        return g;
    }

    // Copies literal bytes while the flag bits say "literal"; returns false when the source
    // or the destination runs out. Kept here so the literal loop keeps its state in registers.
    bool literals(std::uint8_t*& out, std::uint8_t* outEnd) {
        while (bit() != 0) {
            if (pos_ == end_ || out == outEnd) return false;
            *out++ = *pos_++;
        }
        return true;
    }

    bool overrun() const { return overrun_; }

private:
    const std::uint8_t* pos_;
    const std::uint8_t* end_;
    std::uint32_t bits_ = 0;
    bool overrun_ = false;
};

// Copies `count` bytes from `offset` bytes back. Non-overlapping copies go in one block move,
// overlapping ones with offset >= 8 in 8-byte steps whose sources are already written,
// short periods byte by byte so every byte repeats what was just produced.
inline void copyMatch(std::uint8_t* out, std::size_t offset, std::size_t count) {
    const std::uint8_t* from = out - offset;
    if (offset >= count) {
        std::memcpy(out, from, count);
    } else if (offset == 1) {
        std::memset(out, *from, count);
    } else if (offset >= 8) {
        while (count >= 8) {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
            count -= 8;
        }
        while (count-- != 0) *out++ = *from++;
    } else {
        while (count-- != 0) *out++ = *from++;
    }
}

}  // namespace

DecompressResult decompressBlock(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    std::uint8_t* const begin = destination.data();
    std::uint8_t* const end = begin + destination.size();
    std::uint8_t* out = begin;
    BitReader in(source);
    std::size_t lastOffset = 1;
    const std::uint64_t lengthLimit = destination.size();

    auto malformed = [&] { return DecompressResult{DecompressStatus::Malformed, static_cast<std::size_t>(out - begin)}; };

    for (;;) {
        if (!in.literals(out, end)) return malformed();

        const std::uint64_t g = in.gamma(END_MARKER_GAMMA);
        if (in.overrun()) return malformed();
        std::size_t offset;
        if (g == 2) {
            offset = lastOffset;
        } else {
            // g <= 0x1000002 keeps (g - 3) * 256 + 255 within 32 bits.
            const std::uint32_t v = static_cast<std::uint32_t>(g - 3) * 256u + in.byte();
            if (in.overrun()) return malformed();
            if (v == 0xFFFFFFFFu) return {DecompressStatus::Ok, static_cast<std::size_t>(out - begin)};
            offset = std::size_t{v} + 1;
            lastOffset = offset;
        }

        std::uint64_t k = 2 * in.bit();
        k += in.bit();
        if (k == 0) k = in.gamma(lengthLimit) + 2;
        if (in.overrun()) return malformed();
        std::size_t count = static_cast<std::size_t>(k) + 1 + (offset > FAR_MATCH_OFFSET ? 1 : 0);

        const std::size_t written = static_cast<std::size_t>(out - begin);
        if (offset > written || count > static_cast<std::size_t>(end - out)) return malformed();
        copyMatch(out, offset, count);
        out += count;
    }
}

}  // namespace zarp
