// Code pages on their own: the thirteen pages, the system page from the locale, conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "animhost/text/code_pages.h"

using namespace zarp::animhost;

namespace {

// One code page and what classifying it must give. effective is the page reported back, which
// differs from codePage when the input is not one of the thirteen: 437 comes back as 1252.
struct ClassCase {
    std::uint32_t codePage;
    std::uint16_t codePageClass;
    std::uint8_t charset;
    std::uint32_t effective;
};

// A page outside the thirteen is not an error: it takes class 1, charset 0 and page 1252. 65001
// and 1258 fall back this way too, although locale lookup itself can answer 1258 for Vietnamese.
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
        // The charset must also be reachable from the class alone, so both routes have to agree:
        // 932 gives class 12, and class 12 gives charset 128 again.
        EXPECT_EQ(charsetOfClass(info.codePageClass), c.charset) << c.codePage;
    }
}

// Plain ASCII has the same bytes in these pages, so one expected text serves both directions and
// the loop only proves that a converter exists for each page.
TEST(CodePageClassification, EveryKnownPageOpensInIconv) {
    for (std::uint32_t codePage : {1252u, 1250u, 1257u, 1251u, 1256u, 1253u, 1255u, 1254u, 874u, 950u, 936u, 932u, 949u}) {
        const WideText wide = codePageToUtf16(codePage, "abc");
        ASSERT_EQ(wide.status, ConversionStatus::Ok) << codePage;
        EXPECT_EQ(wide.text, u"abc") << codePage;
        const NarrowText narrow = utf16ToCodePage(codePage, u"abc");
        ASSERT_EQ(narrow.status, ConversionStatus::Ok) << codePage;
        EXPECT_EQ(narrow.text, "abc") << codePage;
    }
    // The conversions do not apply the fallback of classifyCodePage. Page 437 is refused here, so
    // a caller that wants 1252 instead must classify first and pass on the resulting page.
    EXPECT_EQ(codePageToUtf16(437, "abc").status, ConversionStatus::UnsupportedCodePage);
    EXPECT_EQ(utf16ToCodePage(437, u"abc").status, ConversionStatus::UnsupportedCodePage);
}

// Zero means that the name selects no page, which covers the empty name and real character sets
// such as EUC-JP. Upper and lower case both occur among the names, and several aliases lead to one
// page, as with SHIFT_JIS, sjis and CP932.
TEST(SystemCodePage, CharsetAndLocaleNames) {
    const std::pair<const char*, std::uint32_t> charsets[] = {
        {"CP1252", 1252}, {"windows-1252", 1252}, {"WINDOWS-1251", 1251}, {"SHIFT_JIS", 932}, {"sjis", 932},
        {"CP932", 932},   {"EUC-KR", 949},        {"CP949", 949},         {"GBK", 936},       {"GB2312", 936},
        {"CP936", 936},   {"BIG5", 950},          {"CP950", 950},         {"TIS-620", 874},   {"UTF-8", 65001},
        {"utf8", 65001},  {"ISO-8859-7", 0},      {"EUC-JP", 0},          {"ANSI_X3.4-1968", 0}, {"", 0},
    };
    for (const auto& [name, codePage] : charsets) EXPECT_EQ(codePageFromCharsetName(name), codePage) << name;

}

// A locale name and the character set reported for it are separate inputs, since either one can
// name the legacy set that decides the page.
struct LocaleCase {
    const char* name;
    const char* codeset;  // the installed locale's own; empty when it is not installed
    std::uint32_t codePage;
};

// A legacy set counts whether it stands in the name or in codeset: ko_KR.euckr@dict gives 949 with
// an empty codeset, and ja_JP with SHIFT_JIS gives 932. UTF-8 never decides, so the language does,
// and a locale without a listed language ends at 1252. The modifier can matter as well: sr_RS is
// 1251, but with @latin it is 1250.
TEST(SystemCodePage, LanguageAndTerritoryChooseUnlessALegacyCharsetIsNamed) {
    const LocaleCase cases[] = {
        // UTF-8 locales: the language, and for Chinese the territory, choose.
        {"ja_JP.UTF-8", "UTF-8", 932},   {"zh_CN.UTF-8", "UTF-8", 936}, {"zh_SG.UTF-8", "UTF-8", 936},
        {"zh_TW.UTF-8", "UTF-8", 950},   {"zh_HK.UTF-8", "UTF-8", 950}, {"ko_KR.UTF-8", "UTF-8", 949},
        {"ru_RU.UTF-8", "UTF-8", 1251},  {"uk_UA.UTF-8", "", 1251},     {"be_BY.UTF-8", "", 1251},
        {"bg_BG.UTF-8", "", 1251},       {"sr_RS.UTF-8", "", 1251},     {"sr_RS.UTF-8@latin", "", 1250},
        {"el_GR.UTF-8", "", 1253},       {"tr_TR.UTF-8", "", 1254},     {"he_IL.UTF-8", "", 1255},
        {"ar_EG.UTF-8", "", 1256},       {"fa_IR.UTF-8", "", 1256},     {"ur_PK.UTF-8", "", 1256},
        {"lt_LT.UTF-8", "", 1257},       {"lv_LV.UTF-8", "", 1257},     {"et_EE.UTF-8", "", 1257},
        {"vi_VN.UTF-8", "", 1258},       {"th_TH.UTF-8", "", 874},      {"cs_CZ.UTF-8", "", 1250},
        {"pl_PL.UTF-8", "", 1250},       {"hu_HU.UTF-8", "", 1250},     {"ro_RO.UTF-8", "", 1250},
        {"sk_SK.UTF-8", "", 1250},       {"sl_SI.UTF-8", "", 1250},     {"hr_HR.UTF-8", "", 1250},
        {"de_DE.UTF-8", "UTF-8", 1252},  {"en_US.UTF-8", "UTF-8", 1252}, {"pt_BR", "", 1252},
        {"ja", "", 932},                 {"zh", "", 936},
        {"C", "ANSI_X3.4-1968", 1252},   {"POSIX", "", 1252},           {"C.UTF-8", "UTF-8", 1252},
        {"", "", 1252},
        // A legacy character set with a Windows counterpart wins over the language.
        {"ja_JP.SJIS", "", 932},         {"ko_KR.euckr@dict", "", 949}, {"en_US.CP1251", "", 1251},
        {"ja_JP", "SHIFT_JIS", 932},     {"zh_TW.Big5", "BIG5", 950},   {"ru_RU.CP1251", "CP1251", 1251},
        // One without (KOI8-R, ISO-8859-x) leaves the choice to the language.
        {"ru_RU.KOI8-R", "KOI8-R", 1251}, {"el_GR.ISO-8859-7", "ISO-8859-7", 1253},
        {"de_DE@euro", "ISO-8859-15", 1252},
    };
    for (const LocaleCase& c : cases) {
        EXPECT_EQ(codePageFromLocale(c.name, c.codeset), c.codePage) << c.name << " / " << c.codeset;
    }
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may not
        // survive a change to the environment. A variable that was unset leaves old_ empty, so the
        // destructor removes it again instead of setting it to an empty string.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the string literals used
    // below do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SystemCodePage, FollowsTheEnvironmentWithoutChangingTheProcessLocale) {
    // A null second argument only asks for the current locale. The answer is copied because later
    // setlocale calls may overwrite the returned buffer.
    const std::string before = setlocale(LC_CTYPE, nullptr);
    {
        // Not an installed locale: the name itself is read.
        ScopedEnv all("LC_ALL", "zz_ZZ.CP1251");
        EXPECT_EQ(systemAnsiCodePage(), 1251u);
    }
    {
        // C.UTF-8 is always installed: no language, so the Western page.
        ScopedEnv all("LC_ALL", "C.UTF-8");
        EXPECT_EQ(systemAnsiCodePage(), 1252u);
    }
    {
        // A UTF-8 locale takes its page from the language, not from the character set.
        ScopedEnv all("LC_ALL", "ja_JP.UTF-8");
        EXPECT_EQ(systemAnsiCodePage(), 932u);
        EXPECT_EQ(classifyCodePage(systemAnsiCodePage()).codePageClass, 12);
    }
    {
        // LC_ALL, then LC_CTYPE, then LANG; empty values do not count.
        ScopedEnv all("LC_ALL", "");
        ScopedEnv ctype("LC_CTYPE", "");
        ScopedEnv lang("LANG", "ko_KR.UTF-8");
        EXPECT_EQ(systemAnsiCodePage(), 949u);
        // This second guard on LC_CTYPE saves the empty value set by the first. Destruction runs
        // in reverse order, so the empty value returns first and then the value from before the
        // block. While it lives, ru_RU beats the ko_KR in LANG and the page moves from 949 to
        // 1251.
        ScopedEnv ctypeSet("LC_CTYPE", "ru_RU.UTF-8");
        EXPECT_EQ(systemAnsiCodePage(), 1251u);
    }
    EXPECT_EQ(before, setlocale(LC_CTYPE, nullptr));
}

}  // namespace
