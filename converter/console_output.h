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

}  // namespace zarp
