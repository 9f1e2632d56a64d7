/*
 * Turns URL-encoded text into names and values and back, and the bytes of a loaded file into
 * UTF-16. Splitting at "&" and "=" comes before unescaping, so an escaped "%26" or "%3D" ends up
 * inside a name or value instead of cutting it. The functions share no state.
 */
#include "player/display/form_variables.h"

#include "player/script/conversions.h"

namespace player {
namespace {

// Escaped bytes are collected and converted together, so "%C3%A9" with utf8 gives the single
// character U+00E9. Any other character flushes the run first, which keeps the output in order.
// Only a literal "+" becomes a space; "%2B" yields a plus.
std::u16string unescapeFormText(std::u16string_view text, bool utf8) {
    std::u16string out;
    out.reserve(text.size());
    std::string bytes;  // a run of %XX bytes: one UTF-8 character may span several
    auto flush = [&] {
        if (bytes.empty()) return;
        out += utf8 ? script::fromUtf8(bytes) : script::fromLatin1(bytes);
        bytes.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'%' && text.size() - i > 2 && script::hexDigitValue(text[i + 1]) >= 0 && script::hexDigitValue(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(script::hexDigitValue(text[i + 1]) * 16 + script::hexDigitValue(text[i + 2])));
            i += 2;
            continue;
        }
        flush();
        out.push_back(c == u'+' ? u' ' : c);
    }
    flush();
    return out;
}

bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::vector<FormVariable> decodeFormVariables(std::u16string_view text, bool utf8) {
    std::vector<FormVariable> out;
    std::size_t start = 0;
    // The bound is inclusive: after a trailing "&" start equals the size, which substr still
    // accepts, and the empty piece is skipped. The next start is one past the size and ends the
    // loop.
    while (start <= text.size()) {
        std::size_t end = text.find(u'&', start);
        if (end == std::u16string_view::npos) end = text.size();
        const std::u16string_view piece = text.substr(start, end - start);
        const std::size_t equals = piece.find(u'=');
        const std::u16string_view name = piece.substr(0, equals);
        if (!name.empty()) {
            const std::u16string_view value =
                equals == std::u16string_view::npos ? std::u16string_view{} : piece.substr(equals + 1);
            FormVariable v{unescapeFormText(name, utf8), unescapeFormText(value, utf8)};
            if (!v.name.empty()) out.push_back(std::move(v));
        }
        start = end + 1;
    }
    return out;
}

std::u16string escapeFormText(std::u16string_view text, bool utf8) {
    std::string bytes;
    if (utf8) {
        bytes = script::toUtf8(text);
    } else {
        bytes.reserve(text.size());
        for (char16_t c : text) bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    }
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::u16string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Unsigned, since a negative char would index before HEX. U+00E9 gives "%C3%A9" in UTF-8
        // and "%E9" in Latin-1.
        const auto b = static_cast<unsigned char>(ch);
        if (isAsciiAlnum(b)) {
            out.push_back(b);
        } else {
            out.push_back(u'%');
            out.push_back(static_cast<char16_t>(HEX[b >> 4]));
            out.push_back(static_cast<char16_t>(HEX[b & 0xF]));
        }
    }
    return out;
}

std::u16string decodeLoadedText(std::span<const std::uint8_t> bytes, bool utf8) {
    // The mark overrides utf8. FF FE 41 00 is little-endian: 0x41 | (0x00 << 8) gives U+0041.
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        const bool little = bytes[0] == 0xFF;
        std::u16string out;
        out.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned first = bytes[i], second = bytes[i + 1];
            out.push_back(static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second));
        }
        return out;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!utf8) return script::fromLatin1(text);
    if (text.starts_with("\xEF\xBB\xBF")) return script::fromUtf8(text.substr(3));
    return script::fromUtf8(text);
}

}  // namespace player
