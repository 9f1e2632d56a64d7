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

// The value of a hexadecimal digit, or -1.
inline int hexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return int(c - U'0');
    if (c >= U'a' && c <= U'f') return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F') return int(c - U'A') + 10;
    return -1;
}
// Equal but for the case of ASCII letters.
inline bool asciiCaselessEquals(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}
// A code point (at most 0x10FFFF) as one UTF-16 unit or a surrogate pair.
inline void appendCodePoint(std::u16string& out, std::uint32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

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
