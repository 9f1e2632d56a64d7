// Variables in the URL-encoded form of loaded variables and LoadVars ("a=1&b=x%20y"), and the text
// of loaded files (UTF-8 or the code page, or UTF-16 chosen by a byte-order mark). Pure functions on
// untrusted text; safe on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace player {

struct FormVariable {
    std::u16string name;
    std::u16string value;
};

// Splits at "&"; a piece's name runs to its first "=" (a piece without one has the value ""), and a
// piece with an empty name is skipped. In names and values "+" becomes a space, then each "%" with two
// hex digits becomes a byte; runs of such bytes are read as UTF-8 when `utf8`, else as Latin-1 (a "%"
// without two hex digits stays). Nothing is trimmed. Duplicates are all returned, in order.
std::vector<FormVariable> decodeFormVariables(std::u16string_view text, bool utf8);

// escape() of the language: every character but A-Z, a-z and 0-9 as "%XX" of its bytes (UTF-8 when
// `utf8`, else Latin-1 with "?" for a character past U+00FF).
std::u16string escapeFormText(std::u16string_view text, bool utf8);

// The text of a loaded file. A UTF-16 byte-order mark (FF FE or FE FF) selects UTF-16 in that byte
// order (an odd last byte is dropped); otherwise UTF-8 when `utf8` (its byte-order mark skipped), else
// Latin-1.
std::u16string decodeLoadedText(std::span<const std::uint8_t> bytes, bool utf8);

}  // namespace player
