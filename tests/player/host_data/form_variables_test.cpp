// URL-encoded variables (loaded variables, LoadVars) and the text of loaded files.
#include "player/display/form_variables.h"

#include <gtest/gtest.h>

namespace {

using player::decodeFormVariables;
using player::decodeLoadedText;
using player::escapeFormText;
using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// Flattens the decoder's result into an ordered list of pairs, so a test sees the order of the
// variables and any repeated names as well as the values.
Pairs decoded(std::u16string_view text, bool utf8 = true) {
    Pairs out;
    for (const auto& v : decodeFormVariables(text, utf8)) out.emplace_back(v.name, v.value);
    return out;
}

// A repeated name stays twice in the list, so "last" gives 1 and then 2, and the caller settles
// which one wins. A piece without "=" is a name with an empty value, but a piece with an empty
// name is dropped.
TEST(FormVariables, DecodesPiecesAsTheRulesSay) {
    const struct {
        std::u16string_view text;
        Pairs want;
    } cases[] = {
        {u"name=Zarp%20Test&list=1%2C2%2C3&count=3", {{u"name", u"Zarp Test"}, {u"list", u"1,2,3"}, {u"count", u"3"}}},
        {u"where=sub%2Fdir&last=1&k=v&last=2", {{u"where", u"sub/dir"}, {u"last", u"1"}, {u"k", u"v"}, {u"last", u"2"}}},
        {u"a+b=c+d", {{u"a b", u"c d"}}},
        {u"plus=%2B", {{u"plus", u"+"}}},        // "+" goes first, so an escaped one stays
        {u"flag&=skipped&x=", {{u"flag", u""}, {u"x", u""}}},
        {u"eq=a=b", {{u"eq", u"a=b"}}},           // the name ends at the first "="
        {u"end=1\r\n", {{u"end", u"1\r\n"}}},      // nothing trimmed
        {u"bad=%zz%4", {{u"bad", u"%zz%4"}}},     // a "%" without two hex digits stays
        {u"&&", {}},
        {u"", {}},
        {u"u=%C3%BC%E2%82%AC", {{u"u", u"\u00FC\u20AC"}}},
        {u"lone=%FF", {{u"lone", u"\u00FF"}}},    // no UTF-8: taken as Latin-1
    };
    // Copying char16_t to char is enough for the message, as the input texts are plain ASCII.
    for (const auto& c : cases) EXPECT_EQ(decoded(c.text), c.want) << std::string(c.text.begin(), c.text.end());
}

// The same escapes that give one U+00FC as UTF-8 give two characters here, one for each byte.
TEST(FormVariables, CodePageTextDecodesBytesOneByOne) {
    EXPECT_EQ(decoded(u"u=%C3%BC", false), (Pairs{{u"u", u"\u00C3\u00BC"}}));
}

TEST(FormVariables, EscapeKeepsOnlyLettersAndDigits) {
    EXPECT_EQ(escapeFormText(u"x y", true), u"x%20y");
    EXPECT_EQ(escapeFormText(u"a b&\u00FC", true), u"a%20b%26%C3%BC");
    EXPECT_EQ(escapeFormText(u"a-_.~Z9", true), u"a%2D%5F%2E%7EZ9");
    // The euro sign has no single-byte form here, so it turns into "?" before escaping and comes
    // out as %3F.
    EXPECT_EQ(escapeFormText(u"\u00FC\u20AC", false), u"%FC%3F");
}

// A mark overrules the utf8 flag and is not part of the text: FE FF is read as big-endian although
// the flag is false, so 20 AC becomes U+20AC. Without a mark the flag decides, and C3 BC with
// false gives two characters.
TEST(LoadedText, ByteOrderMarksChooseTheEncoding) {
    using Bytes = std::vector<std::uint8_t>;
    const struct {
        Bytes bytes;
        bool utf8;
        std::u16string want;
    } cases[] = {
        {{'a', '=', '1'}, true, u"a=1"},
        {{0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xBC}, true, u"h\u00FC"},
        {{0xC3, 0xBC}, false, u"\u00C3\u00BC"},
        {{0xFF, 0xFE, 'h', 0, 0xAC, 0x20}, true, u"h\u20AC"},
        {{0xFE, 0xFF, 0, 'h', 0x20, 0xAC, 0x00}, false, u"h\u20AC"},  // the odd last byte goes
        {{0xFF, 0xFE}, true, u""},
        {{}, true, u""},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeLoadedText(c.bytes, c.utf8), c.want);
}

}  // namespace
