/*
 * Formats the fixed source name and a line number to standard output.
 */
#include "reader/assertion_report.h"

#include <cstdio>

namespace zarp {

void reportAssertion(int line) {
    std::printf("[BRISKO] assertion: %s, line %d", READER_SOURCE_NAME, line);
}

}  // namespace zarp
