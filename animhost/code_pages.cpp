/*
 * Two constant tables drive everything here: one ties each supported code page to its class,
 * charset and iconv name, the other maps locale charset names to code pages. System detection ends
 * in the alias table, while classification and both conversions go through findCodePage. The
 * conversions open a fresh iconv descriptor per call and loop over a temporary buffer; they differ
 * on bad input, as decoding substitutes a character and encoding gives up.
 */
#include "animhost/code_pages.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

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

// The pointer refers into the constant table, so it stays valid for the life of the program; null
// means the code page is not supported.
const CodePageRow* findCodePage(std::uint32_t codePage) {
    for (const auto& row : kCodePages) {
        if (row.codePage == codePage) return &row;
    }
    return nullptr;
}

// The name must already be in the form normalisedCharsetName produces, because the lookup compares
// exactly; an entry such as "EUC-KR" would never match.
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

std::string normalisedCharsetName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // Dropping separators lets one entry serve several spellings: "Shift_JIS" and "shift-jis"
        // both become "SHIFTJIS".
        if (c == '-' || c == '_' || c == ' ') continue;
        // Plain ASCII arithmetic, so the result does not depend on the process locale as toupper
        // would.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out.push_back(c);
    }
    return out;
}

// Owns one iconv descriptor.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~IconvHandle() {
        // iconv_open signals failure with (iconv_t)-1, not null, and that value must not be passed
        // to iconv_close.
        if (valid()) iconv_close(handle_);
    }
    // A copy would close the same descriptor twice.
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

// Writes the low byte first whatever the machine's own order, to match the "UTF-16LE" name given
// to iconv: U+3042 becomes the bytes 42 30.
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
    // The member defaults of CodePageInfo supply the fallback, so 65001 or 0 comes back as class
    // 1, charset 0, code page 1252.
    return {};
}

std::uint8_t charsetOfClass(std::uint16_t codePageClass) {
    for (const auto& row : kCodePages) {
        if (row.codePageClass == codePageClass) return row.charset;
    }
    return 0;
}

const char* iconvNameOfCodePage(std::uint32_t codePage) {
    const CodePageRow* row = findCodePage(codePage);
    return row ? row->iconvName : nullptr;
}

std::uint32_t codePageFromCharsetName(std::string_view charsetName) {
    const std::string name = normalisedCharsetName(charsetName);
    for (const auto& alias : kCharsetAliases) {
        if (name == alias.name) return alias.codePage;
    }
    return 0;
}

std::uint32_t codePageFromLocaleName(std::string_view localeName) {
    const std::size_t dot = localeName.find('.');
    if (dot == std::string_view::npos) return 0;
    std::string_view charset = localeName.substr(dot + 1);
    // Searched for after the dot only: "ja_JP.SJIS@variant" is cut to "SJIS@variant", then to
    // "SJIS", which gives 932. "de_DE@euro" has no dot and has already returned 0.
    const std::size_t at = charset.find('@');
    if (at != std::string_view::npos) charset = charset.substr(0, at);
    return codePageFromCharsetName(charset);
}

std::uint32_t systemAnsiCodePage() {
    // A private locale object gives the character set without touching the process locale,
    // which belongs to the Java VM that loaded us.
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        const char* codeset = nl_langinfo_l(CODESET, locale);
        // codeset points to storage tied to the locale object, so it must be mapped before
        // freelocale.
        const std::uint32_t codePage = codeset ? codePageFromCharsetName(codeset) : 0;
        freelocale(locale);
        return codePage;
    }
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides, even if its name maps to 0; later
        // ones are not consulted.
        if (value && *value) return codePageFromLocaleName(value);
    }
    return 0;
}

std::optional<std::u16string> codePageToUtf16(std::uint32_t codePage, std::string_view text) {
    const char* name = iconvNameOfCodePage(codePage);
    if (!name) return std::nullopt;
    IconvHandle converter("UTF-16LE", name);
    if (!converter.valid()) return std::nullopt;

    std::u16string result;
    result.reserve(text.size());
    // Room for one UTF-16 unit per input byte plus some spare. Longer output is still handled,
    // since the loop drains the buffer and continues on E2BIG.
    std::vector<char> out(2 * text.size() + 16);
    char* in = const_cast<char*>(text.data());  // iconv's prototype is not const-correct
    std::size_t inLeft = text.size();
    const auto flush = [&](const char* outEnd) {
        for (const char* p = out.data(); p + 1 < outEnd; p += 2) {
            // The casts to unsigned char prevent sign extension: bytes 42 30 give 0x42 | 0x3000 =
            // 0x3042, whereas a negative low byte would fill the upper bits with ones.
            result.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                                   (static_cast<unsigned char>(p[1]) << 8)));
        }
    };
    // Empty text skips the loop and returns an empty string, which is distinct from the nullopt of
    // an unsupported code page.
    while (inLeft > 0) {
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        const std::size_t rc = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        // Comes before the result is examined, because iconv may have converted a valid prefix
        // before it stopped; skipping this would lose that text.
        flush(outPtr);
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;  // the buffer was emptied into result; go on
        // EILSEQ or EINVAL: an undecodable byte or a cut sequence at the end.
        result.push_back(u'\uFFFD');
        // Just one byte is skipped, so a good byte after a broken lead byte survives: in code page
        // 932 the bytes 82 20 give U+FFFD and then a space.
        ++in;
        --inLeft;
        // Returns the descriptor to its initial state, so nothing from the broken sequence affects
        // the bytes that follow.
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return result;
}

std::optional<std::string> utf16ToCodePage(std::uint32_t codePage, std::u16string_view text) {
    const char* name = iconvNameOfCodePage(codePage);
    if (!name) return std::nullopt;
    IconvHandle converter(name, "UTF-16LE");
    if (!converter.valid()) return std::nullopt;

    std::vector<char> source = utf16LeBytes(text);
    std::string result;
    // The supported code pages use at most two bytes per character, which this covers.
    std::vector<char> out(2 * text.size() + 16);
    char* in = source.data();
    std::size_t inLeft = source.size();
    while (inLeft > 0) {
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        const std::size_t rc = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        result.append(out.data(), outPtr);
        if (rc != static_cast<std::size_t>(-1)) break;
        // iconv has already moved in and inLeft past what it converted, so the next round resumes
        // there with an empty buffer.
        if (errno == E2BIG) continue;
        return std::nullopt;  // no default character: anything unconvertible fails the whole text
    }
    return result;
}
