// Case mapping of UTF-16 code units: the one-to-one (simple) Unicode mappings of the Basic
// Multilingual Plane, so a string keeps its length (as toLowerCase and toUpperCase promise).
// Surrogates and characters without a mapping stay as they are. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace script {

char16_t toLowerUnit(char16_t c);
char16_t toUpperUnit(char16_t c);

std::u16string toLowerText(std::u16string_view text);
std::u16string toUpperText(std::u16string_view text);

}  // namespace script
