#include "codec/token_trace.h"

#include <array>
#include <cstring>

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

// Decimal digits. Offsets and lengths mostly have one to four digits, which take a few compares
// and at most two pair lookups; longer values go two digits at a time from the last one back.
inline __attribute__((always_inline)) char* putDecimal(char* out, std::size_t value) {
    if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    if (value < 100) {
        std::memcpy(out, &DIGIT_PAIRS[2 * value], 2);
        return out + 2;
    }
    if (value < 10000) {
        const std::size_t high = value / 100;
        char* d = out;
        if (high < 10) {
            *d++ = static_cast<char>('0' + high);
        } else {
            std::memcpy(d, &DIGIT_PAIRS[2 * high], 2);
            d += 2;
        }
        std::memcpy(d, &DIGIT_PAIRS[2 * (value % 100)], 2);
        return d + 2;
    }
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
    char* out = putText(start, "insert ", 7);
    out = putDecimal(out, bytes.size());
    *out++ = ':';
    *out++ = ' ';
    for (const std::uint8_t b : bytes) {
        out[0] = HEX[b >> 4];
        out[1] = HEX[b & 15];
        out[2] = ' ';
        out += 3;
    }
    *out++ = '\n';
    used_ += static_cast<std::size_t>(out - start);
}

void TokenTrace::match(std::size_t offset, std::size_t length, bool repeat) {
    char* const start = reserve(80);
    char* out = putText(start, "copy (off=", 10);
    out = putDecimal(out, offset);
    out = putText(out, ") (len=", 7);
    out = putDecimal(out, length);
    out = putText(out, ") ", 2);
    if (repeat) out = putText(out, "last!", 5);
    *out++ = '\n';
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
