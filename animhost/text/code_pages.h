// ANSI code pages: which of the thirteen the host supports, their class and font character set,
// the system's code page on Linux, and conversions between a code page and UTF-16 through iconv.
// Everything here is stateless and may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarp::animhost {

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

// The ANSI code page of a locale "language[_TERRITORY][.charset][@modifier]" whose character set is
// codeset (the locale's own, or the name's part after '.'; may be empty). A legacy character set with
// a Windows counterpart wins; otherwise the language and territory choose, as the desktop platform
// does for its system locale (ja 932, zh_TW/zh_HK/zh_MO 950, other zh 936, ko 949, Cyrillic 1251,
// Central European 1250, ..., 1252 for the rest and for "C" and "POSIX").
std::uint32_t codePageFromLocale(std::string_view localeName, std::string_view codeset);

// The system's ANSI code page: codePageFromLocale of the LC_CTYPE locale that the environment
// selects (LC_ALL, then LC_CTYPE, then LANG, as setlocale(LC_CTYPE, "") would), with the locale's
// character set when it is installed and the name's otherwise. Never changes the process locale.
// May give a page outside the thirteen (1258); classifyCodePage turns it into 1252.
std::uint32_t systemAnsiCodePage();

// The iconv name of a supported code page, or null outside the thirteen.
const char* iconvNameOfCodePage(std::uint32_t codePage);

enum class ConversionStatus {
    Ok,
    UnsupportedCodePage,   // not one of the thirteen
    ConverterUnavailable,  // iconv cannot convert between the two
};

struct WideText {
    ConversionStatus status = ConversionStatus::Ok;
    std::u16string text;  // empty unless Ok
};

struct NarrowText {
    ConversionStatus status = ConversionStatus::Ok;
    std::string text;  // empty unless Ok
};

// Converts 8-bit text of a supported code page to UTF-16. Undecodable bytes (a hole of the code
// page, a broken or cut multi-byte sequence) become U+FFFD, as a platform conversion without
// strict flags does.
WideText codePageToUtf16(std::uint32_t codePage, std::string_view text);

// The code page's default character, written for what it cannot hold.
inline constexpr char DEFAULT_CHARACTER = '?';

// Converts UTF-16 text to 8-bit text of a supported code page. A character the code page cannot
// hold, or a lone surrogate, becomes DEFAULT_CHARACTER, as the platform call does when the caller
// gives no default character of its own; only a code page that cannot be converted fails.
NarrowText utf16ToCodePage(std::uint32_t codePage, std::u16string_view text);

}  // namespace zarp::animhost
