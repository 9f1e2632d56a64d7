#include "imaging/gif_lzw_decoder.h"

#include <algorithm>

namespace zarp::imaging {

LzwResult GifLzwDecoder::decode(int literalWidth, std::span<const std::uint8_t> codes, std::span<std::uint8_t> indices) {
    if (literalWidth < 1 || literalWidth > MAX_LITERAL_WIDTH) return {LzwOutcome::BadCodeSize, 0};
    const unsigned clear = 1u << literalWidth;
    const unsigned end = clear + 1;
    for (unsigned k = 0; k < clear; ++k) {
        prefix_[k] = 0;
        suffix_[k] = static_cast<std::uint8_t>(k);
        first_[k] = static_cast<std::uint8_t>(k);
        length_[k] = 1;
    }

    const std::size_t total = indices.size();
    std::size_t out = 0;
    std::size_t in = 0;
    std::uint32_t bits = 0;  // unread bits, lowest first
    unsigned bitCount = 0;
    unsigned width = static_cast<unsigned>(literalWidth) + 1;
    unsigned next = clear + 2;  // the entry the next code defines
    unsigned previous = 0;
    bool havePrevious = false;

    while (out < total) {
        while (bitCount < width) {
            if (in == codes.size()) return {LzwOutcome::EndedEarly, out};
            bits |= static_cast<std::uint32_t>(codes[in++]) << bitCount;
            bitCount += 8;
        }
        const unsigned code = bits & ((1u << width) - 1);
        bits >>= width;
        bitCount -= width;

        if (code == clear) {
            width = static_cast<unsigned>(literalWidth) + 1;
            next = clear + 2;
            havePrevious = false;
            continue;
        }
        if (code == end) return {LzwOutcome::EndedEarly, out};

        if (!havePrevious) {
            // Right after a clear (or at the start) only the literals are defined.
            if (code >= clear) return {LzwOutcome::EndedEarly, out};
        } else if (code < next || code == next) {
            // A full table stays as it is: the stream goes on with the entries it has until a
            // clear code, which is how encoders defer the clear.
            if (next < TABLE_SIZE) {
                const unsigned head = code < next ? first_[code] : first_[previous];
                prefix_[next] = static_cast<std::uint16_t>(previous);
                suffix_[next] = static_cast<std::uint8_t>(head);
                first_[next] = first_[previous];
                length_[next] = static_cast<std::uint16_t>(length_[previous] + 1);
                ++next;
            } else if (code == next) {
                return {LzwOutcome::EndedEarly, out};  // no entry 4096 to refer to
            }
        } else {
            return {LzwOutcome::EndedEarly, out};  // a code not defined yet
        }
        // Codes clear and end never get here, and entries past them were defined above.

        // The string is written back to front; the part past the end of the frame is dropped.
        const std::size_t length = length_[code];
        const std::size_t kept = std::min(length, total - out);
        unsigned entry = code;
        for (std::size_t i = length; i > 0; --i) {
            if (i <= kept) indices[out + i - 1] = suffix_[entry];
            entry = prefix_[entry];
        }
        out += kept;
        previous = code;
        havePrevious = true;
        if (next >= (1u << width) && width < MAX_CODE_BITS) ++width;
    }
    return {LzwOutcome::Complete, out};
}

}  // namespace zarp::imaging
