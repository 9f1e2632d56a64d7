// Where zarpconv's console texts go. The compressor's token trace shares standard output with them,
// so every text of a run passes through one ordered channel.
#pragma once

#include <string_view>

namespace zarp {

class ConsoleOutput {
public:
    virtual ~ConsoleOutput() = default;
    // Appends text in call order; never fails visibly (a closed stdout loses the text).
    virtual void write(std::string_view text) = 0;
    // Pushes everything written so far to its destination.
    virtual void flush() = 0;
};

// Standard output through the C stream, the same stream the trace's default sink writes to with
// fwrite, so trace and console lines keep the order in which they were handed over.
class StandardOutputConsole final : public ConsoleOutput {
public:
    void write(std::string_view text) override;
    void flush() override;
};

}  // namespace zarp
