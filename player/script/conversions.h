// Conversions of the language that need no engine: the number format of ToString, the string
// grammar of ToNumber, the integer conversions and the literal parsers of parseInt and parseFloat.
// Pure functions of their arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace script {

// ToString of a number, radix 10: 15 significant digits, the exponent forms past 1e21 and below
// 1e-6 ("0.3", "1e+21", "1.79769313486232e+308", "-Infinity").
std::u16string formatNumber(double value);
// Number.prototype.toString with radix 2 ... 36 (the fraction is dropped).
std::u16string formatNumberRadix(double value, int radix);
// ToNumber of a string under the rules of a movie of this version (white space, hex from 5,
// "" is 0 before 7 and NaN from 7, anything else NaN from 5 and 0 in 4).
double parseNumber(std::u16string_view text, int version);
double parseIntText(std::u16string_view text, double radix /* NaN or 0: not given */);
double parseFloatText(std::u16string_view text);

double toIntegerValue(double n);       // NaN -> 0, truncate toward 0
std::int32_t toInt32Value(double n);   // modulo 2^32, signed
std::uint32_t toUint32Value(double n); // modulo 2^32
std::uint16_t toUint16Value(double n); // modulo 2^16

// UTF-8 (movie strings of version 6 and later; an invalid byte is taken as Latin-1) and back.
std::u16string fromUtf8(std::string_view bytes);
std::string toUtf8(std::u16string_view text);  // a lone surrogate becomes U+FFFD
// The same bytes, each handed to `put` (so a writer can encode without a buffer of its own).
template <typename Put>
void encodeUtf8(std::u16string_view text, Put&& put) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            put(static_cast<char>(c));
        } else if (c < 0x800) {
            put(static_cast<char>(0xC0 | (c >> 6)));
            put(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            put(static_cast<char>(0xE0 | (c >> 12)));
            put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            put(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            put(static_cast<char>(0xF0 | (c >> 18)));
            put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            put(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}
std::u16string fromLatin1(std::string_view bytes);
std::u16string fromAscii(std::string_view ascii);

}  // namespace script
