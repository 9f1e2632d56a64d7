/*
 * Maps between Windows ANSI code pages, the Linux locale and iconv by walking small constant
 * tables in order. systemAnsiCodePage gathers a locale name and a character set from the
 * environment and hands both to codePageFromLocale, which tries the character set first, then the
 * language, then 1252. The two converters look up an iconv name, open a descriptor for that one
 * call and loop until the input is used up, putting a replacement in the output wherever iconv
 * stops on bad input. Nothing is kept between calls.
 */
#include "animhost/text/code_pages.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zarp::animhost {
namespace {

struct CodePageRow {
    std::uint32_t codePage;
    std::uint16_t codePageClass;
    std::uint8_t charset;
    const char* iconvName;
};

// The thirteen ANSI code pages the player knows, in class order.
constexpr std::array<CodePageRow, 13> kCodePages{{
    {1252, 1, 0, "CP1252"},
    {1250, 2, 238, "CP1250"},
    {1257, 3, 186, "CP1257"},
    {1251, 4, 204, "CP1251"},
    {1256, 5, 178, "CP1256"},
    {1253, 6, 161, "CP1253"},
    {1255, 7, 177, "CP1255"},
    {1254, 8, 162, "CP1254"},
    {874, 9, 222, "CP874"},
    {950, 10, 136, "CP950"},
    {936, 11, 134, "CP936"},
    {932, 12, 128, "CP932"},
    {949, 13, 129, "CP949"},
}};

// Returns a pointer into the constant table, so it stays valid for the life of the program. Pages
// that other functions here can still produce, such as 1258 and 65001, have no row and give null.
const CodePageRow* findCodePage(std::uint32_t codePage) {
    for (const auto& row : kCodePages) {
        if (row.codePage == codePage) return &row;
    }
    return nullptr;
}

struct CharsetAlias {
    const char* name;  // upper case, without '-', '_' and spaces
    std::uint32_t codePage;
};

// Locale character sets whose bytes mean the same as (or are a subset of) a Windows ANSI code page.
constexpr std::array<CharsetAlias, 34> kCharsetAliases{{
    {"CP1250", 1250}, {"WINDOWS1250", 1250}, {"CP1251", 1251}, {"WINDOWS1251", 1251},
    {"CP1252", 1252}, {"WINDOWS1252", 1252}, {"CP1253", 1253}, {"WINDOWS1253", 1253},
    {"CP1254", 1254}, {"WINDOWS1254", 1254}, {"CP1255", 1255}, {"WINDOWS1255", 1255},
    {"CP1256", 1256}, {"WINDOWS1256", 1256}, {"CP1257", 1257}, {"WINDOWS1257", 1257},
    {"CP874", 874},   {"WINDOWS874", 874},   {"TIS620", 874},
    {"SHIFTJIS", 932}, {"SJIS", 932},        {"CP932", 932},     {"WINDOWS31J", 932}, {"MSKANJI", 932},
    {"EUCKR", 949},   {"CP949", 949},        {"UHC", 949},
    {"GBK", 936},     {"GB2312", 936},       {"EUCCN", 936},     {"CP936", 936},
    {"BIG5", 950},    {"CP950", 950},
    {"UTF8", 65001},
}};

// Folds spellings together so that the alias table needs one row for each: "euc-kr" and "EUC_KR"
// both become "EUCKR". The case change is done by hand on ASCII letters, which keeps it
// independent of the process locale. Dots and digits stay, so "ISO-8859-7" becomes "ISO88597" and
// matches no row.
std::string normalisedCharsetName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '-' || c == '_' || c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out.push_back(c);
    }
    return out;
}

struct LanguageCodePage {
    std::string_view language;   // lower case
    std::string_view territory;  // upper case; empty matches any territory
    std::uint32_t codePage;
};

// The system-locale code page the desktop platform gives each language; territory rows come first.
constexpr std::array<LanguageCodePage, 34> kLanguageCodePages{{
    {"zh", "TW", 950}, {"zh", "HK", 950}, {"zh", "MO", 950}, {"zh", "", 936},
    {"ja", "", 932},   {"ko", "", 949},
    {"ru", "", 1251},  {"uk", "", 1251},  {"be", "", 1251},  {"bg", "", 1251}, {"sr", "", 1251},
    {"el", "", 1253},  {"tr", "", 1254},  {"he", "", 1255},  {"iw", "", 1255},
    {"ar", "", 1256},  {"fa", "", 1256},  {"ur", "", 1256},
    {"lt", "", 1257},  {"lv", "", 1257},  {"et", "", 1257},
    {"vi", "", 1258},  {"th", "", 874},
    {"cs", "", 1250},  {"pl", "", 1250},  {"hu", "", 1250},  {"ro", "", 1250}, {"sk", "", 1250},
    {"sl", "", 1250},  {"hr", "", 1250},  {"bs", "", 1250},  {"sq", "", 1250},
    {"mk", "", 1251},  {"kk", "", 1251},
}};

struct LocaleParts {
    std::string_view language;
    std::string_view territory;
    std::string_view charset;
    std::string_view modifier;
};

// "language[_territory][.charset][@modifier]"
LocaleParts splitLocaleName(std::string_view name) {
    // The parts are views into the caller's string and must not outlive it. The name is cut from
    // the right, modifier first, since a later part may hold the separator of an earlier one: in
    // "ja.SHIFT_JIS" the underscore belongs to the character set. "sr_RS.UTF-8@latin" gives "sr",
    // "RS", "UTF-8" and "latin"; a part that is absent stays empty.
    LocaleParts parts;
    if (const std::size_t at = name.find('@'); at != std::string_view::npos) {
        parts.modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) {
        parts.charset = name.substr(dot + 1);
        name = name.substr(0, dot);
    }
    if (const std::size_t underscore = name.find('_'); underscore != std::string_view::npos) {
        parts.territory = name.substr(underscore + 1);
        name = name.substr(0, underscore);
    }
    parts.language = name;
    return parts;
}

// Compares ASCII letters without case and other bytes exactly, with no use of the locale. Two
// empty strings are equal, so callers test for an empty table field themselves.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Owns one iconv descriptor.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (valid()) iconv_close(handle_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    // iconv_open reports failure as the value -1 cast to iconv_t, not as null. The destructor
    // relies on this test so that it does not close a descriptor that was never opened.
    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

// Writes the low byte first whatever the byte order of the machine, to match the "UTF-16LE" name
// given to iconv; with that name no byte order mark is expected. U+20AC becomes the bytes AC 20.
std::vector<char> utf16LeBytes(std::u16string_view text) {
    std::vector<char> bytes(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

}  // namespace

CodePageInfo classifyCodePage(std::uint32_t codePage) {
    if (const CodePageRow* row = findCodePage(codePage)) {
        return {row->codePageClass, row->charset, row->codePage};
    }
    // The defaults of CodePageInfo are the row of 1252 itself, so an unsupported page such as 1258
    // comes back as a complete, usable set of values.
    return {};
}

std::uint8_t charsetOfClass(std::uint16_t codePageClass) {
    for (const auto& row : kCodePages) {
        if (row.codePageClass == codePageClass) return row.charset;
    }
    // This is also the character set of class 1, so the result alone does not tell an unknown
    // class from class 1.
    return 0;
}

const char* iconvNameOfCodePage(std::uint32_t codePage) {
    const CodePageRow* row = findCodePage(codePage);
    return row ? row->iconvName : nullptr;
}

// An empty name matches no alias and gives 0, which lets codePageFromLocale pass on a character
// set that was not found.
std::uint32_t codePageFromCharsetName(std::string_view charsetName) {
    const std::string name = normalisedCharsetName(charsetName);
    for (const auto& alias : kCharsetAliases) {
        if (name == alias.name) return alias.codePage;
    }
    return 0;
}

std::uint32_t codePageFromLocale(std::string_view localeName, std::string_view codeset) {
    const LocaleParts parts = splitLocaleName(localeName);
    if (codeset.empty()) codeset = parts.charset;
    // UTF-8 covers every language and so says nothing about the ANSI page; it falls through to the
    // language like an unknown set does. "ja_JP.UTF-8" reaches 932 through its language, while
    // "en_US.CP1251" stops here with 1251.
    if (const std::uint32_t legacy = codePageFromCharsetName(codeset); legacy != 0 && legacy != 65001) return legacy;
    // Serbian, Bosnian and the like in Latin letters use the Central European page.
    if (equalsIgnoringCase(parts.modifier, "latin") &&
        (equalsIgnoringCase(parts.language, "sr") || equalsIgnoringCase(parts.language, "uz")))
        return 1250;
    // The first row that fits wins, which is why the rows with a territory must stand before the
    // open row of the same language. "zh_TW" stops at 950; "zh_SG" fails the three territory rows
    // and takes the open one, 936.
    for (const LanguageCodePage& row : kLanguageCodePages) {
        if (!equalsIgnoringCase(parts.language, row.language)) continue;
        if (!row.territory.empty() && !equalsIgnoringCase(parts.territory, row.territory)) continue;
        return row.codePage;
    }
    return 1252;
}

std::uint32_t systemAnsiCodePage() {
    std::string_view name;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to an empty string counts as unset and the next one is tried. With none
        // set, the name stays empty and the language lookup ends at 1252.
        if (value && *value) {
            name = value;
            break;
        }
    }
    // A private locale object gives the character set without touching the process locale,
    // which belongs to the Java VM that loaded us.
    std::string codeset;
    // newlocale gives null when the selected locale is not installed. The codeset then stays
    // empty, and codePageFromLocale takes the part after the dot in the name instead. The string
    // from nl_langinfo_l belongs to the locale object, so it is copied before freelocale.
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        if (const char* set = nl_langinfo_l(CODESET, locale)) codeset = set;
        freelocale(locale);
    }
    return codePageFromLocale(name, codeset);
}

WideText codePageToUtf16(std::uint32_t codePage, std::string_view text) {
    const char* name = iconvNameOfCodePage(codePage);
    if (!name) return {ConversionStatus::UnsupportedCodePage, {}};
    IconvHandle converter("UTF-16LE", name);
    if (!converter.valid()) return {ConversionStatus::ConverterUnavailable, {}};

    std::u16string result;
    result.reserve(text.size());
    std::vector<char> out(2 * text.size() + 16);
    char* in = const_cast<char*>(text.data());  // iconv's prototype is not const-correct
    std::size_t inLeft = text.size();
    // Joins byte pairs into UTF-16 units, low byte first. The casts to unsigned char matter where
    // char is signed: without them a byte such as AC would be extended with ones and overwrite the
    // high half, so AC 20 would not give U+20AC.
    const auto flush = [&](const char* outEnd) {
        for (const char* p = out.data(); p + 1 < outEnd; p += 2) {
            result.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                                   (static_cast<unsigned char>(p[1]) << 8)));
        }
    };
    // iconv moves in and inLeft past what it has converted, even when it then fails, so each round
    // resumes where the last one stopped. The output is flushed before the result is examined,
    // which keeps the good text ahead of a bad byte. Empty input skips the loop and gives Ok with
    // empty text.
    while (inLeft > 0) {
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        const std::size_t rc = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        flush(outPtr);
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;  // the buffer was emptied into result; go on
        // EILSEQ or EINVAL: an undecodable byte or a cut sequence at the end.
        result.push_back(u'\uFFFD');
        // Steps over a single byte, not a presumed pair, so that a valid character right after a
        // broken lead byte is still decoded. A lone lead byte at the end of 932 text gives one
        // U+FFFD and leaves inLeft at 0.
        ++in;
        --inLeft;
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return {ConversionStatus::Ok, std::move(result)};
}

NarrowText utf16ToCodePage(std::uint32_t codePage, std::u16string_view text) {
    const char* name = iconvNameOfCodePage(codePage);
    if (!name) return {ConversionStatus::UnsupportedCodePage, {}};
    IconvHandle converter(name, "UTF-16LE");
    if (!converter.valid()) return {ConversionStatus::ConverterUnavailable, {}};

    std::vector<char> source = utf16LeBytes(text);
    std::string result;
    // Leaves room for two bytes per UTF-16 unit, the widest a character gets in the double-byte
    // pages, plus some slack. A fuller buffer is no error: E2BIG empties it into the result and
    // goes round again.
    std::vector<char> out(2 * text.size() + 16);
    char* in = source.data();
    std::size_t inLeft = source.size();
    while (inLeft > 0) {
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        const std::size_t rc = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        result.append(out.data(), outPtr);
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ: a character the page lacks or a lone surrogate; EINVAL: a high surrogate at the
        // end. Either way one character becomes the default one: a whole pair, or a single unit.
        result.push_back(DEFAULT_CHARACTER);
        // iconv leaves in at the start of the character it could not convert, so the byte offset
        // halved is that character's index in text. For "a" followed by an emoji the offset is 2
        // and the unit is 1; the pair there is skipped as 4 bytes and yields one '?', not two.
        const std::size_t unit = (in - source.data()) / 2;
        const bool pair = unit + 1 < text.size() && text[unit] >= 0xD800 && text[unit] <= 0xDBFF &&
                          text[unit + 1] >= 0xDC00 && text[unit + 1] <= 0xDFFF;
        const std::size_t skip = std::min<std::size_t>(pair ? 4 : 2, inLeft);
        in += skip;
        inLeft -= skip;
        // Puts the converter back into its initial state before it resumes at the next character.
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return {ConversionStatus::Ok, std::move(result)};
}

}  // namespace zarp::animhost
