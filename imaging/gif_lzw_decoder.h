// The LZW decompressor for a GIF frame's image data, written for this layer so that streams
// browsers display are accepted too: a code table that fills to 4096 entries and goes on without
// a clear code (the table is then frozen and codes stay 12 bits wide until a clear), minimum code
// sizes up to 11 (codes start 12 bits wide and the table fills after 2046 codes), and data that
// stops before the frame is full.
//
// Safety: the input is untrusted. The decoder never reads outside `codes` nor writes outside
// `indices`, whatever the bytes. It does not allocate. One decoder object per thread; separate
// objects may be used from different threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zarp::imaging {

enum class LzwOutcome {
    Complete,     // every index of the frame was produced
    EndedEarly,   // end code, end of data or an undefined code before the frame was full
    BadCodeSize,  // the literal width byte is outside 1..MAX_LITERAL_WIDTH; nothing decoded
};

struct LzwResult {
    LzwOutcome outcome = LzwOutcome::BadCodeSize;
    std::size_t produced = 0;  // indices written to the front of the output
};

class GifLzwDecoder {
public:
    static constexpr int MAX_CODE_BITS = 12;
    static constexpr int MAX_LITERAL_WIDTH = MAX_CODE_BITS - 1;  // the clear code's width must fit
    static constexpr std::size_t TABLE_SIZE = std::size_t{1} << MAX_CODE_BITS;

    // Decodes `codes` (the frame's sub-block payloads joined, without their length bytes) with
    // `literalWidth` (the byte before the first sub-block) into `indices`, which is filled front
    // to back up to its size; codes after that are ignored. Every index written is below
    // 1 << literalWidth. Indices are bytes: above 8 bits a literal keeps its low 8 bits, as
    // decoders with 8-bit string tables do (no colour table reaches past 255 anyway).
    LzwResult decode(int literalWidth, std::span<const std::uint8_t> codes, std::span<std::uint8_t> indices);

private:
    // Entry k is the string of entry prefix_[k] followed by suffix_[k]; first_[k] is its first
    // index and length_[k] its length. Literal entries have length 1; suffix_ and first_ hold
    // a literal's low 8 bits.
    std::array<std::uint16_t, TABLE_SIZE> prefix_{};
    std::array<std::uint8_t, TABLE_SIZE> suffix_{};
    std::array<std::uint8_t, TABLE_SIZE> first_{};
    std::array<std::uint16_t, TABLE_SIZE> length_{};
};

}  // namespace zarp::imaging
