#include "reader/assertion_report.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace zarp {

void reportAssertion(int line) {
    // Put together by hand and written with one fwrite: a wide frame reports every row, and
    // printf's parsing of the format took 1 to 2% of such a frame's decoding.
    constexpr std::string_view prefix = "[BRISKO] assertion: ";
    constexpr std::string_view source = READER_SOURCE_NAME;
    constexpr std::string_view middle = ", line ";
    char text[prefix.size() + source.size() + middle.size() + 11];  // 11: "-2147483648"
    char* at = text;
    for (const std::string_view part : {prefix, source, middle}) {
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    at = std::to_chars(at, text + sizeof(text), line).ptr;
    std::fwrite(text, 1, static_cast<std::size_t>(at - text), stdout);
}

}  // namespace zarp
