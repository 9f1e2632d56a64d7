#include "player/trace_log.h"

#include <array>
#include <cstdlib>

#include "player/script/conversions.h"

namespace player {
namespace {

// Encodes into a small fixed buffer handed to the FILE in pieces, so a long line needs no memory
// of its own; the FILE's buffer still turns a line into one write at the flush.
class BufferedBytes {
public:
    explicit BufferedBytes(std::FILE* file) : file_(file) {}
    void put(char byte) {
        if (used_ == buffer_.size()) drain();
        buffer_[used_++] = byte;
    }
    void drain() {
        if (used_ > 0) std::fwrite(buffer_.data(), 1, used_, file_);
        used_ = 0;
    }

private:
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
    BufferedBytes out(file_.get());
    script::encodeUtf8(text, [&](char byte) { out.put(byte); });
    out.put('\n');
    out.drain();
    std::fflush(file_.get());
}

}  // namespace player
