#include "player/trace_log.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace player {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Encodes into a small fixed buffer handed to the FILE in pieces, so a long line needs no memory
// of its own; the FILE's buffer still turns a line into one write at the flush.
class Utf8Writer {
public:
    explicit Utf8Writer(std::FILE* file) : file_(file) {}

    void put(char32_t c) {
        if (used_ + 4 > buffer_.size()) drain();
        if (c < 0x80) {
            add(c);
        } else if (c < 0x800) {
            add(0xC0 | (c >> 6));
            add(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            add(0xE0 | (c >> 12));
            add(0x80 | ((c >> 6) & 0x3F));
            add(0x80 | (c & 0x3F));
        } else {
            add(0xF0 | (c >> 18));
            add(0x80 | ((c >> 12) & 0x3F));
            add(0x80 | ((c >> 6) & 0x3F));
            add(0x80 | (c & 0x3F));
        }
    }
    void drain() {
        if (used_ > 0) std::fwrite(buffer_.data(), 1, used_, file_);
        used_ = 0;
    }

private:
    void add(char32_t byte) { buffer_[used_++] = static_cast<char>(static_cast<std::uint8_t>(byte)); }

    std::FILE* file_;
    std::array<char, 256> buffer_{};
    std::size_t used_ = 0;
};

}  // namespace

TraceLog TraceLog::fromEnvironment() {
    TraceLog log;
    const char* path = std::getenv(TRACE_FILE_VARIABLE);
    if (path && *path) log.file_.reset(std::fopen(path, "a"));
    return log;
}

void TraceLog::line(std::u16string_view text) noexcept {
    if (!file_) return;
    Utf8Writer out(file_.get());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            out.put(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            out.put(REPLACEMENT);
        } else {
            out.put(unit);
        }
    }
    out.put(U'\n');
    out.drain();
    std::fflush(file_.get());
}

}  // namespace player
