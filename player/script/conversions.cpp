#include "player/script/conversions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace script {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo64 = 18446744073709551616.0;

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Value of c as a digit of any radix up to 36, or 36 when it is none.
int digitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 36;
}

std::u16string_view trimmed(std::u16string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// ---- number format ----

// A positive finite number rounded to 15 significant digits: `digits` without trailing zeros and
// the exponent n with value = 0.digits x 10^n.
struct Rounded {
    std::string digits;
    int n = 0;
};

// Scientific text "d.ddde+XX" as printed by to_chars: its digits (the point dropped) and exponent.
void splitScientific(std::string_view text, std::string& digits, int& exponent) {
    const std::size_t e = text.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') digits.push_back(text[i]);
    }
    std::string_view exp = text.substr(e + 1);
    if (!exp.empty() && exp[0] == '+') exp.remove_prefix(1);
    exponent = 0;
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
}

// Whether v is exactly digits16 x 10^e (digits16 a 16-digit integer). Only values that are whole
// numbers below 2^64 after scaling by a small power of ten can be; everything else is not exact.
bool isExactly(double v, std::uint64_t digits16, int e) {
    if (e >= 0) {
        if (e > 3) return false;  // digits16 x 10^e would leave 64 bits; such a double is never a tie
        std::uint64_t n = digits16;
        for (int i = 0; i < e; ++i) n *= 10;
        return v < kTwo64 && v == std::trunc(v) && static_cast<std::uint64_t>(v) == n;
    }
    const int f = -e;
    if (f > 22) return false;  // 5^23 exceeds every 16-digit integer, so no dyadic value matches
    std::uint64_t five = 1;
    for (int i = 0; i < f; ++i) five *= 5;
    if (digits16 % five != 0) return false;
    // v x 10^f = digits16  <=>  v x 2^f = digits16 / 5^f; the scaling by 2^f is exact.
    const double scaled = std::ldexp(v, f);
    return scaled < kTwo64 && scaled == std::trunc(scaled) &&
           static_cast<std::uint64_t>(scaled) == digits16 / five;
}

Rounded roundTo15(double v) {
    std::array<char, 64> buf{};
    Rounded r;
    int exponent = 0;

    // Correctly rounded, but an exact tie goes to the even digit; ties must go away from zero, so
    // look at the 16th digit and the exactness of the value first.
    auto res16 = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, 15);
    std::string digits16;
    int exponent16 = 0;
    splitScientific(std::string_view(buf.data(), res16.ptr - buf.data()), digits16, exponent16);
    bool tie = false;
    if (digits16.size() == 16 && digits16[15] == '5') {
        std::uint64_t d = 0;
        for (char c : digits16) d = d * 10 + static_cast<std::uint64_t>(c - '0');
        tie = isExactly(v, d, exponent16 - 15);
    }
    if (tie) {
        std::uint64_t up = 0;
        for (std::size_t i = 0; i < 15; ++i) up = up * 10 + static_cast<std::uint64_t>(digits16[i] - '0');
        ++up;
        exponent = exponent16;
        if (up == 1000000000000000ULL) {
            up = 100000000000000ULL;
            ++exponent;
        }
        r.digits = std::to_string(up);
    } else {
        auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, 14);
        splitScientific(std::string_view(buf.data(), res.ptr - buf.data()), r.digits, exponent);
    }
    while (r.digits.size() > 1 && r.digits.back() == '0') r.digits.pop_back();
    r.n = exponent + 1;
    return r;
}

void append(std::u16string& out, std::string_view ascii) {
    for (char c : ascii) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

// ---- decimal literals ----

// Length of the longest decimal literal at the start of text (sign, digits, point, fraction,
// exponent), 0 when there is none. An exponent counts only with at least one digit.
std::size_t decimalLiteralLength(std::u16string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    std::size_t mantissaDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == u'.') {
        std::size_t j = i + 1;
        std::size_t fraction = 0;
        while (j < text.size() && isDigit(text[j])) {
            ++j;
            ++fraction;
        }
        if (mantissaDigits + fraction > 0) {
            i = j;
            mantissaDigits += fraction;
        }
    }
    if (mantissaDigits == 0) return 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) ++j;
        const std::size_t expStart = j;
        while (j < text.size() && isDigit(text[j])) ++j;
        if (j > expStart) i = j;
    }
    return i;
}

// Length of a signed "Infinity" at the start of text, 0 when there is none.
std::size_t infinityLength(std::u16string_view text) {
    std::size_t i = (!text.empty() && (text[0] == u'+' || text[0] == u'-')) ? 1 : 0;
    return startsWith(text.substr(i), u"Infinity") ? i + 8 : 0;
}

// Value of a literal that decimalLiteralLength accepted in full.
double decimalValue(std::u16string_view literal) {
    std::string ascii;
    ascii.reserve(literal.size());
    for (char16_t c : literal) ascii.push_back(static_cast<char>(c));
    bool negative = false;
    std::size_t start = 0;
    if (!ascii.empty() && (ascii[0] == '+' || ascii[0] == '-')) {
        negative = ascii[0] == '-';
        start = 1;
    }
    double v = 0;
    const char* first = ascii.data() + start;
    const char* last = ascii.data() + ascii.size();
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the doubles: the decimal exponent of the first significant digit says which way.
        // `scale` counts the integer digits from that digit on, or minus the zeros after the point.
        long exponent = 0;
        const char* p = first;
        long scale = 0;
        bool seenPoint = false;
        bool seenDigit = false;
        for (; p < last && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                seenPoint = true;
            } else if (!seenDigit && *p == '0') {
                if (seenPoint) --scale;
            } else {
                seenDigit = true;
                if (!seenPoint) ++scale;
            }
        }
        if (p < last) {
            ++p;
            bool expNegative = false;
            if (p < last && (*p == '+' || *p == '-')) expNegative = *p++ == '-';
            for (; p < last && exponent < 100000; ++p) exponent = exponent * 10 + (*p - '0');
            if (expNegative) exponent = -exponent;
        }
        v = (!seenDigit || scale + exponent <= 0) ? 0.0 : kInfinity;
    }
    return negative ? -v : v;
}

// Digits of text in radix, as many as are valid from the start; `count` says how many were read.
double readDigits(std::u16string_view text, int radix, std::size_t& count) {
    count = 0;
    while (count < text.size() && digitValue(text[count]) < radix) ++count;
    if (count == 0) return kNaN;
    if (radix == 10) return decimalValue(text.substr(0, count));
    double v = 0;
    for (std::size_t i = 0; i < count; ++i) v = v * radix + digitValue(text[i]);
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::u16string formatNumber(double value) {
    if (std::isnan(value)) return u"NaN";
    if (value == 0) return u"0";
    if (std::isinf(value)) return value > 0 ? u"Infinity" : u"-Infinity";

    std::u16string out;
    if (value < 0) {
        out.push_back(u'-');
        value = -value;
    }
    const Rounded r = roundTo15(value);
    const int k = static_cast<int>(r.digits.size());
    const int n = r.n;
    if (k <= n && n <= 21) {
        append(out, r.digits);
        out.append(static_cast<std::size_t>(n - k), u'0');
    } else if (0 < n && n <= 21) {
        append(out, std::string_view(r.digits).substr(0, static_cast<std::size_t>(n)));
        out.push_back(u'.');
        append(out, std::string_view(r.digits).substr(static_cast<std::size_t>(n)));
    } else if (-6 < n && n <= 0) {
        out.append(u"0.");
        out.append(static_cast<std::size_t>(-n), u'0');
        append(out, r.digits);
    } else {
        out.push_back(static_cast<char16_t>(r.digits[0]));
        if (k > 1) {
            out.push_back(u'.');
            append(out, std::string_view(r.digits).substr(1));
        }
        out.push_back(u'e');
        out.push_back(n - 1 >= 0 ? u'+' : u'-');
        append(out, std::to_string(n - 1 >= 0 ? n - 1 : 1 - n));
    }
    return out;
}

std::u16string formatNumberRadix(double value, int radix) {
    if (radix < 2 || radix > 36 || radix == 10) return formatNumber(value);
    if (std::isnan(value)) return u"NaN";
    if (std::isinf(value)) return value > 0 ? u"Infinity" : u"-Infinity";
    double t = std::trunc(value);
    if (t == 0) return u"0";
    const bool negative = t < 0;
    if (negative) t = -t;
    std::u16string reversed;
    while (t >= 1) {
        const double d = std::fmod(t, radix);
        const int digit = static_cast<int>(d);
        reversed.push_back(static_cast<char16_t>(digit < 10 ? u'0' + digit : u'a' + digit - 10));
        t = std::floor((t - d) / radix);
    }
    if (negative) reversed.push_back(u'-');
    return std::u16string(reversed.rbegin(), reversed.rend());
}

double parseNumber(std::u16string_view text, int version) {
    const std::u16string_view s = trimmed(text);
    if (s.empty()) return version >= 7 ? kNaN : 0.0;
    const double invalid = version >= 5 ? kNaN : 0.0;

    if (version >= 5) {
        if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
            std::size_t count = 0;
            const double v = readDigits(s.substr(2), 16, count);
            return count == s.size() - 2 ? v : invalid;
        }
        // Movies read a leading zero as octal when every digit is an octal one ("044" is 36,
        // "089" and "0.5" stay decimal).
        const std::size_t signLength = (s[0] == u'+' || s[0] == u'-') ? 1 : 0;
        const std::u16string_view body = s.substr(signLength);
        if (body.size() > 1 && body[0] == u'0') {
            std::size_t count = 0;
            const double v = readDigits(body, 8, count);
            if (count == body.size()) return s[0] == u'-' ? -v : v;
        }
    }
    if (infinityLength(s) == s.size()) return s[0] == u'-' ? -kInfinity : kInfinity;
    if (decimalLiteralLength(s) == s.size()) return decimalValue(s);
    return invalid;
}

double parseIntText(std::u16string_view text, double radixArg) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    std::u16string_view rest = text.substr(i);

    const double given = toIntegerValue(radixArg);
    int radix = 10;
    const bool hexPrefix = rest.size() >= 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X');
    if (given == 0) {
        if (hexPrefix) {
            radix = 16;
            rest.remove_prefix(2);
        } else if (!rest.empty() && rest[0] == u'0') {
            radix = 8;
        }
    } else {
        if (given < 2 || given > 36) return kNaN;
        radix = static_cast<int>(given);
        if (radix == 16 && hexPrefix) rest.remove_prefix(2);
    }
    std::size_t count = 0;
    const double v = readDigits(rest, radix, count);
    return negative ? -v : v;
}

double parseFloatText(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    const std::u16string_view rest = text.substr(i);
    if (const std::size_t inf = infinityLength(rest)) return rest[0] == u'-' ? -kInfinity : kInfinity;
    const std::size_t length = decimalLiteralLength(rest);
    if (length == 0) return kNaN;
    return decimalValue(rest.substr(0, length));
}

double toIntegerValue(double n) {
    if (std::isnan(n)) return 0;
    return std::trunc(n);
}

std::uint32_t toUint32Value(double n) {
    if (!std::isfinite(n)) return 0;
    double m = std::fmod(std::trunc(n), kTwo32);
    if (m < 0) m += kTwo32;
    return static_cast<std::uint32_t>(m);
}

std::int32_t toInt32Value(double n) {
    const std::uint32_t u = toUint32Value(n);
    return u >= 0x80000000u ? static_cast<std::int32_t>(static_cast<std::int64_t>(u) - 0x100000000LL)
                            : static_cast<std::int32_t>(u);
}

std::uint16_t toUint16Value(double n) { return static_cast<std::uint16_t>(toUint32Value(n) & 0xFFFFu); }

std::u16string fromUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            code = b0 & 0x1Fu;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            code = b0 & 0x0Fu;
            if (b0 == 0xE0) low = 0xA0;   // no overlong forms
            if (b0 == 0xED) high = 0x9F;  // no encoded surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            code = b0 & 0x07u;
            if (b0 == 0xF0) low = 0x90;
            if (b0 == 0xF4) high = 0x8F;  // nothing past U+10FFFF
        }
        bool valid = length != 0 && i + length <= size;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi) {
                valid = false;
            } else {
                code = (code << 6) | (b & 0x3Fu);
            }
        }
        if (!valid) {
            out.push_back(b0);  // taken as its Latin-1 character; the next byte starts afresh
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    encodeUtf8(text, [&](char byte) { out.push_back(byte); });
    return out;
}

std::u16string fromLatin1(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char b : bytes) out.push_back(static_cast<unsigned char>(b));
    return out;
}

std::u16string fromAscii(std::string_view ascii) { return fromLatin1(ascii); }

}  // namespace script
