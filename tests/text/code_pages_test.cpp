/*
 * Checks the choice of a code page and the conversion of text between it and UTF-16.
 * Classification maps a code page to a class, a charset and the page actually used, and the system
 * page is worked out from charset and locale names. The callback tests set the page on the host,
 * call through a player that points to it, and read the result from a receiver that records what
 * it was handed. The two directions differ on bad input: bytes that cannot be decoded are
 * replaced, while characters that cannot be encoded make the call fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "animhost/code_pages.h"
#include "animhost/host_callbacks.h"
#include "animhost/host_instance.h"

namespace {

// What classification must give for one code page. The effective page differs from the input when
// the input is not a known one: 437 gives 1252.
struct ClassCase {
    std::uint32_t codePage;
    std::uint16_t codePageClass;
    std::uint8_t charset;
    std::uint32_t effective;
};

TEST(CodePageClassification, ThirteenKnownPagesAndUnknownOnes) {
    const ClassCase cases[] = {
        {1252, 1, 0, 1252},    {1250, 2, 238, 1250}, {1257, 3, 186, 1257}, {1251, 4, 204, 1251},
        {1256, 5, 178, 1256},  {1253, 6, 161, 1253}, {1255, 7, 177, 1255}, {1254, 8, 162, 1254},
        {874, 9, 222, 874},    {950, 10, 136, 950},  {936, 11, 134, 936},  {932, 12, 128, 932},
        {949, 13, 129, 949},   {437, 1, 0, 1252},    {65001, 1, 0, 1252},  {0, 1, 0, 1252},
        {1258, 1, 0, 1252},
    };
    for (const auto& c : cases) {
        const CodePageInfo info = classifyCodePage(c.codePage);
        EXPECT_EQ(info.codePageClass, c.codePageClass) << c.codePage;
        EXPECT_EQ(info.charset, c.charset) << c.codePage;
        EXPECT_EQ(info.codePage, c.effective) << c.codePage;
        // Going from the class back to a charset must agree with the charset found from the page,
        // so the two mappings have to be changed together.
        EXPECT_EQ(charsetOfClass(info.codePageClass), c.charset) << c.codePage;
    }
}

TEST(CodePageClassification, EveryKnownPageOpensInIconv) {
    for (std::uint32_t codePage : {1252u, 1250u, 1257u, 1251u, 1256u, 1253u, 1255u, 1254u, 874u, 950u, 936u, 932u, 949u}) {
        const auto text = codePageToUtf16(codePage, "abc");
        ASSERT_TRUE(text.has_value()) << codePage;
        EXPECT_EQ(*text, u"abc") << codePage;
    }
    // The conversion itself refuses a page outside the known set instead of falling back to 1252.
    // The fallback comes from classification, so a caller that wants it must classify first.
    EXPECT_FALSE(codePageToUtf16(437, "abc").has_value());
}

TEST(SystemCodePage, CharsetAndLocaleNames) {
    // Letter case does not matter, and several names may lead to one page. A name without a known
    // page gives 0, which classification then turns into 1252.
    const std::pair<const char*, std::uint32_t> charsets[] = {
        {"CP1252", 1252}, {"windows-1252", 1252}, {"WINDOWS-1251", 1251}, {"SHIFT_JIS", 932}, {"sjis", 932},
        {"CP932", 932},   {"EUC-KR", 949},        {"CP949", 949},         {"GBK", 936},       {"GB2312", 936},
        {"CP936", 936},   {"BIG5", 950},          {"CP950", 950},         {"TIS-620", 874},   {"UTF-8", 65001},
        {"utf8", 65001},  {"ISO-8859-7", 0},      {"EUC-JP", 0},          {"ANSI_X3.4-1968", 0}, {"", 0},
    };
    for (const auto& [name, codePage] : charsets) EXPECT_EQ(codePageFromCharsetName(name), codePage) << name;

    // The character set is the part after the dot, and a modifier such as "@dict" is dropped
    // before the lookup. A locale name without a character set gives 0.
    const std::pair<const char*, std::uint32_t> locales[] = {
        {"ja_JP.SJIS", 932}, {"ko_KR.euckr@dict", 949}, {"ru_RU.CP1251", 1251}, {"en_US", 0}, {"C", 0},
        {"en_US.UTF-8", 65001},
    };
    for (const auto& [name, codePage] : locales) EXPECT_EQ(codePageFromLocaleName(name), codePage) << name;
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string because the pointer from getenv may stop being
        // valid once setenv changes the variable.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        // An absent variable is kept apart from an empty one: without an old value the variable is
        // removed rather than set to "".
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Held as a bare pointer and used again in the destructor, so the name must outlive the
    // object. The tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SystemCodePage, FollowsTheEnvironmentWithoutChangingTheProcessLocale) {
    // Copied at once, because a later setlocale call may overwrite the text it returned.
    const std::string before = setlocale(LC_CTYPE, nullptr);
    {
        // Not an installed locale: the name itself is read.
        ScopedEnv all("LC_ALL", "zz_ZZ.CP1251");
        EXPECT_EQ(systemAnsiCodePage(), 1251u);
    }
    {
        // C.UTF-8 is always installed: its character set is read from the locale.
        ScopedEnv all("LC_ALL", "C.UTF-8");
        EXPECT_EQ(systemAnsiCodePage(), 65001u);
        // The system page may be one that classification does not know. UTF-8 is reported as 65001
        // but text is then handled as 1252.
        EXPECT_EQ(classifyCodePage(systemAnsiCodePage()).codePage, 1252u);
    }
    EXPECT_EQ(before, setlocale(LC_CTYPE, nullptr));
}

// A receiver that keeps what it is handed and counts the calls.
class CapturingReceiver {
public:
    StringReceiver* get() { return &link_.base; }
    void reset() {
        narrowText.clear();
        wideText.clear();
        narrowCalls = wideCalls = 0;
    }

    std::string narrowText;
    std::u16string wideText;
    int narrowCalls = 0;
    int wideCalls = 0;

private:
    // Standard layout, so the player's receiver pointer leads back to its owner.
    struct Link {
        // Must stay the first member: the callbacks cast the receiver pointer to Link, which holds
        // only while both share one address.
        StringReceiver base;
        CapturingReceiver* owner;
    };
    static void narrow(StringReceiver* self, const char* text) {
        CapturingReceiver* me = reinterpret_cast<Link*>(self)->owner;
        // The text is copied during the call, so the test does not depend on how long the caller
        // keeps its buffer.
        me->narrowText = text;
        ++me->narrowCalls;
    }
    static void wide(StringReceiver* self, const char16_t* text) {
        CapturingReceiver* me = reinterpret_cast<Link*>(self)->owner;
        me->wideText = text;
        ++me->wideCalls;
    }
    // The link stores this object's own address, so a copied receiver would still report to the
    // original. Tests pass get() and do not copy the object.
    Link link_{{&CapturingReceiver::narrow, &CapturingReceiver::wide}, this};
};

class CodePageCallbacks : public ::testing::Test {
protected:
    // Declared before the player, which stores its address, so the host is built first and
    // destroyed last.
    HostInstance host;
    PlayerInstance player{nullptr, &host};
    CapturingReceiver receiver;
};

struct RoundTrip {
    std::uint32_t codePage;
    const char* bytes;
    const char16_t* text;
};

TEST_F(CodePageCallbacks, RoundTripsThroughTheHostCodePage) {
    const RoundTrip cases[] = {
        {1252, "caf\xE9 \x80", u"café €"},
        {932, "\x93\xFA\x96\x7B\x8C\xEA", u"日本語"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", u"Привет"},
        {949, "\xC7\xD1\xB1\xB9", u"한국"},
        {1252, "", u""},
        // A code page outside the thirteen converts with 1252.
        {437, "\xE9", u"é"},
    };
    for (const auto& c : cases) {
        host.codePage = c.codePage;
        receiver.reset();
        EXPECT_EQ(SI_MultiByteToUnicode(&player, c.bytes, receiver.get()), 1) << c.codePage;
        // The empty string in the table also has to reach the receiver once, as an empty result.
        // Null text, tested below, does not reach it.
        EXPECT_EQ(receiver.wideCalls, 1);
        EXPECT_EQ(receiver.wideText, c.text) << c.codePage;
        EXPECT_EQ(SI_UnicodeToMultiByte(&player, c.text, receiver.get()), 1) << c.codePage;
        EXPECT_EQ(receiver.narrowCalls, 1);
        EXPECT_EQ(receiver.narrowText, c.bytes) << c.codePage;
    }
}

// Encoding is all or nothing: one character that does not fit fails the call with -1, and the
// convertible part before it is not handed over.
TEST_F(CodePageCallbacks, UnconvertibleCharactersFailWithoutCallingTheReceiver) {
    const std::pair<std::uint32_t, const char16_t*> cases[] = {
        {1252, u"a日b"},         // not in the code page: there is no default character
        {932, u"€uro"},          // the euro is not in Shift_JIS
        {1252, u"x\xD800y"},     // a lone high surrogate
        {1252, u"x\xDC00"},      // a lone low surrogate
    };
    for (const auto& [codePage, text] : cases) {
        host.codePage = codePage;
        receiver.reset();
        EXPECT_EQ(SI_UnicodeToMultiByte(&player, text, receiver.get()), -1) << codePage;
        EXPECT_EQ(receiver.narrowCalls, 0);
    }
}

// Decoding goes on past bad bytes and still returns 1, with U+FFFD in place of each one here, so
// the good text around them is kept.
TEST_F(CodePageCallbacks, UndecodableBytesBecomeReplacementCharacters) {
    host.codePage = 932;
    // 0x81 starts a two-byte character; here the text ends after it.
    EXPECT_EQ(SI_MultiByteToUnicode(&player, "A\x81", receiver.get()), 1);
    EXPECT_EQ(receiver.wideText, u"A\uFFFD");
    host.codePage = 1252;
    // 0x81 is a hole of code page 1252.
    EXPECT_EQ(SI_MultiByteToUnicode(&player, "x\x81y", receiver.get()), 1);
    EXPECT_EQ(receiver.wideText, u"x\uFFFDy");
}

// Null text counts as success before anything is converted, but real text with no receiver to take
// it is an error.
TEST_F(CodePageCallbacks, NullTextNeedsNothingAndNullReceiverFails) {
    EXPECT_EQ(SI_MultiByteToUnicode(&player, nullptr, receiver.get()), 1);
    EXPECT_EQ(SI_UnicodeToMultiByte(&player, nullptr, receiver.get()), 1);
    EXPECT_EQ(receiver.wideCalls + receiver.narrowCalls, 0);
    EXPECT_EQ(SI_MultiByteToUnicode(&player, "abc", nullptr), -1);
    EXPECT_EQ(SI_UnicodeToMultiByte(&player, u"abc", nullptr), -1);
}

TEST_F(CodePageCallbacks, LongTextConvertsWhole) {
    host.codePage = 932;
    std::u16string text;
    std::string bytes;
    for (int i = 0; i < 5000; ++i) {
        text += u"日本語a";
        // The literal is split before the last "a" because a hex escape takes every hex digit that
        // follows, and "\xEAa" would be read as one oversized escape.
        bytes += "\x93\xFA\x96\x7B\x8C\xEA" "a";
    }
    // 5000 rounds make 20000 UTF-16 units and 35000 bytes, so a conversion that stops at a small
    // fixed buffer would be caught in either direction.
    EXPECT_EQ(SI_UnicodeToMultiByte(&player, text.c_str(), receiver.get()), 1);
    EXPECT_EQ(receiver.narrowText, bytes);
    EXPECT_EQ(SI_MultiByteToUnicode(&player, bytes.c_str(), receiver.get()), 1);
    EXPECT_EQ(receiver.wideText, text);
}

}  // namespace
