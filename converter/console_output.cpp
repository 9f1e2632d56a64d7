/*
 * Forwards console text to stdout by its length, so no terminating zero is needed.
 */
#include "converter/console_output.h"

#include <cstdio>

namespace zarp {

void StandardOutputConsole::write(std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}

void StandardOutputConsole::flush() { std::fflush(stdout); }

}  // namespace zarp
