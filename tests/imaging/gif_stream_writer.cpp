/*
 * Produces GIF test data in two separate steps: lzwEncode turns colour indices into a packed code
 * stream, and assembleGif wraps streams that are already encoded in a header, a global colour
 * table and frame records. The caller carries the bytes from one to the other and must give both
 * the same literal width. Neither keeps state between calls.
 */
#include "gif_stream_writer.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace zarp::imaging::testing {

namespace {

class BitWriter {
public:
    // Codes fill each byte from its lowest bit up: 4, 1 and 6 at width 3 make 0x18C, stored as 8C
    // 01. Fewer than 8 bits stay pending between calls, so a 12-bit code always fits.
    void put(unsigned code, unsigned width) {
        pending_ |= static_cast<std::uint64_t>(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(pending_));
            pending_ >>= 8;
            count_ -= 8;
        }
    }
    // Pads the last byte with zero bits and moves the bytes out, so it comes last.
    Bytes finish() {
        if (count_ > 0) out_.push_back(static_cast<std::uint8_t>(pending_));
        count_ = 0;
        return std::move(out_);
    }

private:
    Bytes out_;
    std::uint64_t pending_ = 0;
    unsigned count_ = 0;
};

constexpr unsigned TABLE_SIZE = 4096;

}  // namespace

LzwStream lzwEncode(std::span<const std::uint8_t> indices, const LzwEncoding& encoding) {
    const unsigned literalWidth = static_cast<unsigned>(encoding.literalWidth);
    const unsigned clear = 1u << literalWidth;
    const unsigned end = clear + 1;
    std::unordered_map<std::uint32_t, unsigned> table;  // (code << 8 | index) -> code
    unsigned next = clear + 2;
    unsigned width = literalWidth + 1;
    int codesWhileFull = 0;
    int fills = 0;
    auto reset = [&] {
        table.clear();
        next = clear + 2;
        width = literalWidth + 1;
        codesWhileFull = 0;
    };
    // The decoder defines an entry one code later than the encoder; the width follows its count.
    auto define = [&](std::uint32_t key) {
        table.emplace(key, next);
        if (++next == TABLE_SIZE) ++fills;
        // The test is for greater, not equal, because the decoder is one entry behind. At literal
        // width 2, next starts at 6 and is 9 after three codes; the decoder has then defined 6 and
        // 7, and both go from 3 to 4 bits.
        if (next > (1u << width) && width < 12) ++width;
    };

    BitWriter bits;
    bits.put(clear, width);
    if (!indices.empty()) {
        // An index of clear or above would be read as a control code or a table entry.
        for (std::uint8_t v : indices)
            if (v >= clear) throw std::invalid_argument("index too wide for the literal width");
        unsigned current = indices[0];
        for (std::size_t i = 1; i < indices.size(); ++i) {
            const std::uint32_t key = current << 8 | indices[i];
            if (auto it = table.find(key); it != table.end()) {
                current = it->second;
                continue;
            }
            bits.put(current, width);
            if (next < TABLE_SIZE) {
                define(key);
            } else {
                ++codesWhileFull;
            }
            // A plain literal, so it stays valid if the clear below empties the table.
            current = indices[i];
            if (next == TABLE_SIZE) {
                const bool clearNow = encoding.whenFull == WhenTableFull::Clear ||
                                      (encoding.whenFull == WhenTableFull::ClearLater &&
                                       codesWhileFull >= encoding.codesBeforeClear);
                if (clearNow) {
                    bits.put(clear, width);
                    reset();
                }
            }
        }
        bits.put(current, width);
        // The decoder also counts an entry for the last index code, so the end code may need one
        // more bit.
        if (next < TABLE_SIZE) {
            ++next;
            if (next > (1u << width) && width < 12) ++width;
        }
    }
    if (encoding.endCode) bits.put(end, width);
    return {bits.finish(), fills};
}

Bytes assembleGif(const RawGif& gif) {
    Bytes out{'G', 'I', 'F', '8', '9', 'a'};
    putLe16(out, static_cast<std::uint32_t>(gif.width));
    putLe16(out, static_cast<std::uint32_t>(gif.height));
    // 4 colours give sizeBits 1, as 2 << 1 is 4. 3 colours stop there too and fail the equality;
    // 512 pass it and are caught by the limit of 7.
    int sizeBits = 0;
    while ((2u << sizeBits) < gif.globalColours.size()) ++sizeBits;
    if ((2u << sizeBits) != gif.globalColours.size() || sizeBits > 7)
        throw std::invalid_argument("the global table needs a power of two entries, 2 to 256");
    out.push_back(static_cast<std::uint8_t>(0x80 | 0x70 | sizeBits));
    out.push_back(static_cast<std::uint8_t>(gif.background));
    out.push_back(0);
    for (const Rgba& c : gif.globalColours) out.insert(out.end(), {c.r, c.g, c.b});

    for (const RawGifFrame& f : gif.frames) {
        if (f.transparent >= 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<std::uint8_t>(f.transparent), 0});
        out.push_back(0x2C);
        putLe16(out, static_cast<std::uint32_t>(f.left));
        putLe16(out, static_cast<std::uint32_t>(f.top));
        putLe16(out, static_cast<std::uint32_t>(f.width));
        putLe16(out, static_cast<std::uint32_t>(f.height));
        // Sets the flag only: the codes must already hold the rows in interlaced order.
        out.push_back(f.interlaced ? 0x40 : 0);
        out.push_back(static_cast<std::uint8_t>(f.literalWidth));
        // 600 bytes become blocks of 255, 255 and 90. No block here has length zero, which would
        // end the data.
        for (std::size_t at = 0; at < f.codes.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, f.codes.size() - at);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), f.codes.begin() + static_cast<std::ptrdiff_t>(at),
                       f.codes.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        if (f.terminated) out.push_back(0);
    }
    if (gif.trailer) out.push_back(0x3B);
    return out;
}

}  // namespace zarp::imaging::testing
