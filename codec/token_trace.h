// The compressor's token trace: one text line per literal run or match, formatted by hand into a
// large buffer and handed in big pieces to a sink (standard output by default, or nowhere).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace zarp {

// Where finished trace text goes. Implementations need not be thread-safe.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void write(std::span<const char> text) = 0;
};

// Writes to a C stream with fwrite, so the text keeps its place among printf output on the same stream.
class FileTraceSink final : public TraceSink {
public:
    explicit FileTraceSink(std::FILE* file) : file_(file) {}
    void write(std::span<const char> text) override;

private:
    std::FILE* file_;
};

// Drops all text (benchmarks, tests that only want the streams).
class NullTraceSink final : public TraceSink {
public:
    void write(std::span<const char>) override {}
};

// A process-wide sink on standard output.
TraceSink& standardOutputSink();

// Collects trace lines and passes them to its sink when the buffer grows large and at flush().
// Text written after a mark() can be taken back with rollback() until the next flush, which lets
// a caller drop the trace of a block attempt that failed. Not thread-safe.
class TokenTrace {
public:
    explicit TokenTrace(TraceSink& sink = standardOutputSink());
    ~TokenTrace();  // flushes
    TokenTrace(const TokenTrace&) = delete;
    TokenTrace& operator=(const TokenTrace&) = delete;

    // "new block\n"
    void newBlock();
    // "insert %d: " with the run length, "%02x " per byte, "\n"
    void literalRun(std::span<const std::uint8_t> bytes);
    // "copy (off=%d) (len=%d) " then "last!" for the repeat form, then "\n"
    void match(std::size_t offset, std::size_t length, bool repeat);

    std::size_t mark() const { return used_; }
    void rollback(std::size_t mark);
    // Passes the buffered text on when it exceeds the flush threshold; marks taken before are void.
    void commit();
    // Passes all buffered text on; marks taken before are void.
    void flush();

    // The text not yet passed to the sink (tests).
    std::span<const char> pending() const { return {buffer_.data(), used_}; }

private:
    // Room for `bytes` more characters at the end of the text; grows the buffer only when full.
    char* reserve(std::size_t bytes) {
        if (buffer_.size() - used_ < bytes) [[unlikely]]
            grow(bytes);
        return buffer_.data() + used_;
    }
    void grow(std::size_t bytes);

    TraceSink* sink_;
    std::vector<char> buffer_;  // sized to its capacity; the first used_ bytes hold text
    std::size_t used_ = 0;
};

}  // namespace zarp
