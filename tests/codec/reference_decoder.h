// The block grammar decoded bit by bit, as plainly as it reads, with every bound checked where it
// is crossed: the yardstick for decompressBlock's table- and window-based decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/zarp_format.h"

namespace zarp::test {

// The decoded bytes, or nullopt when the block is malformed for a destination of `capacity`.
inline std::optional<std::vector<std::uint8_t>> referenceDecode(std::span<const std::uint8_t> in, std::size_t capacity) {
    std::vector<std::uint8_t> out;
    std::size_t pos = 0;
    unsigned flag = 0, used = 8;
    bool bad = false;
    auto byte = [&]() -> unsigned {
        if (pos >= in.size()) {
            bad = true;
            return 0;
        }
        return in[pos++];
    };
    auto bit = [&]() -> unsigned {
        if (used == 8) {
            flag = byte();
            used = 0;
        }
        return (flag >> (7 - used++)) & 1u;
    };
    auto gamma = [&](std::uint64_t limit) -> std::uint64_t {
        std::uint64_t g = 1;
        do {
            g = 2 * g + bit();
            if (g > limit || bad) {
                bad = true;
                return 0;
            }
        } while (bit() == 0 && !bad);
        return g;
    };
    std::size_t last = 1;
    for (;;) {
        while (bit() == 1 && !bad) {
            const unsigned b = byte();
            if (bad || out.size() >= capacity) return std::nullopt;
            out.push_back(static_cast<std::uint8_t>(b));
        }
        if (bad) return std::nullopt;
        const std::uint64_t g = gamma(END_MARKER_GAMMA);
        if (bad) return std::nullopt;
        std::size_t offset = last;
        if (g != 2) {
            const std::uint64_t v = (g - 3) * 256 + byte();
            if (bad) return std::nullopt;
            if (v == 0xFFFFFFFFu) return out;
            offset = static_cast<std::size_t>(v) + 1;
            last = offset;
        }
        std::uint64_t k = 2 * bit();
        k += bit();
        if (k == 0) k = gamma(capacity) + 2;
        if (bad) return std::nullopt;
        const std::uint64_t count = k + 1 + (offset > FAR_MATCH_OFFSET ? 1 : 0);
        if (offset > out.size() || count > capacity - out.size()) return std::nullopt;
        for (std::uint64_t i = 0; i < count; ++i) out.push_back(out[out.size() - offset]);
    }
}

}  // namespace zarp::test
