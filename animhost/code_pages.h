// ANSI code pages: which of the thirteen the host supports, their class and font character set,
// the system's code page on Linux, and conversions between a code page and UTF-16 through iconv.
// Everything here is stateless and may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct CodePageInfo {
    std::uint16_t codePageClass = 1;  // handed to the player (PlayerSetCodePageClass)
    std::uint8_t charset = 0;         // font character-set number of the class
    std::uint32_t codePage = 1252;    // the code page the host converts with
};

// Class, character set and effective code page; any code page outside the thirteen gives class 1,
// character set 0 and 1252.
CodePageInfo classifyCodePage(std::uint32_t codePage);

// The character set of a class 1..13; 0 for any other class.
std::uint8_t charsetOfClass(std::uint16_t codePageClass);

// The Windows code page whose bytes a locale character-set name ("CP1252", "SHIFT_JIS", "euc-kr",
// "UTF-8", ...) stands for. Case, '-' and '_' are ignored. UTF-8 gives 65001; a set with no Windows
// ANSI counterpart (ISO-8859-7, EUC-JP, ASCII, ...) or an unknown name gives 0.
std::uint32_t codePageFromCharsetName(std::string_view charsetName);

// The code page of a locale name such as "ja_JP.SJIS@variant": its character-set part after '.',
// mapped as above; a name without one gives 0.
std::uint32_t codePageFromLocaleName(std::string_view localeName);

// The system's ANSI code page: the character set of the LC_CTYPE locale that the environment
// selects (LC_ALL, then LC_CTYPE, then LANG, as setlocale(LC_CTYPE, "") would), found without
// changing the process locale. When that locale is not installed, the name itself is read.
// The result may be 0 or 65001; classifyCodePage turns every such value into 1252.
std::uint32_t systemAnsiCodePage();

// The iconv name of a supported code page, or null outside the thirteen.
const char* iconvNameOfCodePage(std::uint32_t codePage);

// Converts 8-bit text of a supported code page to UTF-16. Undecodable bytes (a hole of the code
// page, a broken or cut multi-byte sequence) become U+FFFD, as a platform conversion without
// strict flags does. Empty when the code page is not supported or iconv cannot be opened.
std::optional<std::u16string> codePageToUtf16(std::uint32_t codePage, std::string_view text);

// Converts UTF-16 text to 8-bit text of a supported code page. There is no default character:
// a character the code page cannot hold, or a lone surrogate, makes the conversion fail (empty).
std::optional<std::string> utf16ToCodePage(std::uint32_t codePage, std::u16string_view text);
