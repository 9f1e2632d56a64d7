#include "codec/token_trace.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

namespace zarp {
namespace {

constexpr std::size_t FLUSH_THRESHOLD = std::size_t{1} << 20;
constexpr char HEX[] = "0123456789abcdef";

char* putText(char* out, const char* text, std::size_t length) {
    std::memcpy(out, text, length);
    return out + length;
}

constexpr std::array<char, 200> makeDigitPairs() {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}
constexpr std::array<char, 200> DIGIT_PAIRS = makeDigitPairs();

// "xx " for every byte value, padded to four characters so one store writes it.
constexpr std::array<std::array<char, 4>, 256> makeHexTriples() {
    std::array<std::array<char, 4>, 256> triples{};
    for (int i = 0; i < 256; ++i) triples[i] = {HEX[i >> 4], HEX[i & 15], ' ', ' '};
    return triples;
}
constexpr std::array<std::array<char, 4>, 256> HEX_TRIPLES = makeHexTriples();

// Values below 10000 (every offset and length of a stream block) without a branch on their
// length: four digits are stored with the leading zeros shifted out, and the next store
// overwrites the characters left over. Needs four writable bytes at out.
inline __attribute__((always_inline)) char* putShortDecimal(char* out, std::uint32_t value) {
    std::uint16_t high, low;
    std::memcpy(&high, &DIGIT_PAIRS[2 * (value / 100)], 2);
    std::memcpy(&low, &DIGIT_PAIRS[2 * (value % 100)], 2);
    const unsigned digits = 1u + (value >= 10) + (value >= 100) + (value >= 1000);
    const std::uint32_t word = (std::uint32_t{high} | std::uint32_t{low} << 16) >> (8 * (4 - digits));
    std::memcpy(out, &word, 4);
    return out + digits;
}

// Decimal digits; longer values go two at a time from the last one back. Needs four writable
// bytes at out.
inline __attribute__((always_inline)) char* putDecimal(char* out, std::size_t value) {
    if constexpr (std::endian::native == std::endian::little)
        if (value < 10000) return putShortDecimal(out, static_cast<std::uint32_t>(value));
    std::size_t length = 1;
    for (std::size_t v = value; v >= 10; v /= 10) ++length;
    char* d = out + length;
    while (value >= 100) {
        d -= 2;
        std::memcpy(d, &DIGIT_PAIRS[2 * (value % 100)], 2);
        value /= 100;
    }
    if (value >= 10) {
        d -= 2;
        std::memcpy(d, &DIGIT_PAIRS[2 * value], 2);
    } else {
        *--d = static_cast<char>('0' + value);
    }
    return out + length;
}

// Texts of up to 15 characters for the usual small numbers, each stored whole in 16 bytes with
// its length in the last one, so a line takes one store for them: ") (len=N) " after a match's
// offset and "insert N: " before a run's bytes.
constexpr std::size_t SMALL_NUMBERS = 100;
using ShortText = std::array<char, 16>;

constexpr ShortText shortText(std::string_view before, std::size_t n, std::string_view after) {
    ShortText text{};
    std::size_t at = 0;
    for (const char c : before) text[at++] = c;
    if (n >= 10) text[at++] = static_cast<char>('0' + n / 10);
    text[at++] = static_cast<char>('0' + n % 10);
    for (const char c : after) text[at++] = c;
    text[15] = static_cast<char>(at);
    return text;
}

constexpr std::array<ShortText, SMALL_NUMBERS> makeShortTexts(std::string_view before, std::string_view after) {
    std::array<ShortText, SMALL_NUMBERS> texts{};
    for (std::size_t n = 0; n < SMALL_NUMBERS; ++n) texts[n] = shortText(before, n, after);
    return texts;
}

constexpr std::string_view LENGTH_BEFORE = ") (len=", LENGTH_AFTER = ") ";
constexpr std::string_view RUN_BEFORE = "insert ", RUN_AFTER = ": ";
constexpr std::array<ShortText, SMALL_NUMBERS> LENGTH_TEXTS = makeShortTexts(LENGTH_BEFORE, LENGTH_AFTER);
constexpr std::array<ShortText, SMALL_NUMBERS> RUN_TEXTS = makeShortTexts(RUN_BEFORE, RUN_AFTER);

// `before`, n and `after`: from the table for small n, else written out. Needs 16 writable bytes
// at out, and room for the longer text.
inline __attribute__((always_inline)) char* putNumberText(char* out, const std::array<ShortText, SMALL_NUMBERS>& texts,
                                                          std::string_view before, std::size_t n,
                                                          std::string_view after) {
    if (n < SMALL_NUMBERS) {
        std::memcpy(out, texts[n].data(), 16);
        return out + texts[n][15];
    }
    out = putText(out, before.data(), before.size());
    out = putDecimal(out, n);
    return putText(out, after.data(), after.size());
}

}  // namespace

void FileTraceSink::write(std::span<const char> text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file_);
}

TraceSink& standardOutputSink() {
    static FileTraceSink sink(stdout);
    return sink;
}

TokenTrace::TokenTrace(TraceSink& sink) : sink_(&sink), buffer_(FLUSH_THRESHOLD + 4096) {}

TokenTrace::~TokenTrace() { flush(); }

void TokenTrace::grow(std::size_t bytes) { buffer_.resize(used_ + bytes + buffer_.size() / 2); }

void TokenTrace::newBlock() {
    static constexpr char text[] = "new block\n";
    char* out = reserve(sizeof text);
    used_ += static_cast<std::size_t>(putText(out, text, sizeof text - 1) - out);
}

void TokenTrace::literalRun(std::span<const std::uint8_t> bytes) {
    char* const start = reserve(32 + 3 * bytes.size());
    char* out = putNumberText(start, RUN_TEXTS, RUN_BEFORE, bytes.size(), RUN_AFTER);
    for (const std::uint8_t b : bytes) {
        std::memcpy(out, HEX_TRIPLES[b].data(), 4);
        out += 3;
    }
    *out++ = '\n';
    used_ += static_cast<std::size_t>(out - start);
}

void TokenTrace::match(std::size_t offset, std::size_t length, bool repeat) {
    char* const start = reserve(80);
    static constexpr char opening[16] = "copy (off=";
    std::memcpy(start, opening, 16);
    char* out = putDecimal(start + 10, offset);
    out = putNumberText(out, LENGTH_TEXTS, LENGTH_BEFORE, length, LENGTH_AFTER);
    // The repeat's ending is stored either way, in one store; a newline alone ends other lines.
    static constexpr char repeatEnding[8] = "last!\n";
    std::memcpy(out, repeatEnding, 8);
    if (!repeat) *out = '\n';
    out += repeat ? 6 : 1;
    used_ += static_cast<std::size_t>(out - start);
}

void TokenTrace::rollback(std::size_t mark) {
    if (mark < used_) used_ = mark;
}

void TokenTrace::commit() {
    if (used_ >= FLUSH_THRESHOLD) flush();
}

void TokenTrace::flush() {
    if (used_ != 0) sink_->write({buffer_.data(), used_});
    used_ = 0;
}

}  // namespace zarp
