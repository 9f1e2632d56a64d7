// The greedy token choice written plainly from the public search functions, as the yardstick
// for compressBlock, which uses its own faster candidate search and must emit the same bytes.
#pragma once

#include <vector>

#include "container/zarp_format.h"
#include "codec/block_compressor.h"
#include "stream_bits.h"

namespace zarp::test {

inline std::vector<std::uint8_t> referenceCompress(const std::vector<std::uint8_t>& raw) {
    const MatchIndex index = buildMatchIndex(raw);
    const std::uint8_t* b = raw.data();
    const std::size_t n = raw.size();
    test::StreamBits out;
    std::size_t p = 0, runStart = 0, last = 1;
    bool pending = true;
    while (p < n) {
        const Match m = findLongestMatch(index, p);
        std::size_t best = m.length, d = m.position ? p - *m.position : 0;
        const std::size_t rep = p < last ? 0 : matchLength(b + p, b + p - last, b + n);
        if ((rep > 2 || last <= FAR_MATCH_OFFSET) && (rep == best || (rep + 1 >= best && best > 2))) {
            d = last;
            best = rep;
        }
        if (best == 0) {
            if (!pending) runStart = p;
            pending = true;
            ++p;
            continue;
        }
        if (pending)
            for (std::size_t i = runStart; i < p; ++i) out.literal(b[i]);
        pending = false;
        p += best;
        const std::size_t far = d > FAR_MATCH_OFFSET ? 1 : 0;
        if (d == last) {
            out.repeatMatchCount(best - far);
        } else {
            out.explicitMatchCount(d, best - far);
            last = d;
        }
    }
    if (pending)
        for (std::size_t i = runStart; i < n; ++i) out.literal(b[i]);
    out.endMarker();
    return out.bytes();
}

}  // namespace zarp::test
