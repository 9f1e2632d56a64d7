// Font descriptions and the font engine on their own: faces, fallbacks and measuring.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "animhost/text/font_engine.h"
#include "animhost/text/text_services.h"

using namespace zarp::animhost;

namespace {

TEST(FontDescription, DeviceNamesInAnyCaseAndLongNamesCut) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"_sans", u"Arial"},
        {u"_SANS", u"Arial"},
        {u"_Serif", u"Times New Roman"},
        {u"_TypeWriter", u"Courier New"},
        {u"_sans ", u"_sans "},  // not a device name
        {u"Verdana", u"Verdana"},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"},
    };
    for (const auto& [face, expected] : cases) {
        EXPECT_EQ(describeFont(std::u16string_view(face), 12, false, false, 0).face, expected);
    }
    // The 8-bit form maps the same way.
    EXPECT_EQ(describeFont(std::string_view("_SERIF"), 12, false, false, 0).face, u"Times New Roman");
    EXPECT_EQ(describeFont(std::string_view("MS UI Gothic"), 12, false, false, 0).face, u"MS UI Gothic");
}

TEST(FontDescription, SizeWeightSlantAndCharset) {
    const FontDescription regular = describeFont(u"Arial", 14, false, false, 128);
    EXPECT_EQ(regular.height, -14);
    EXPECT_EQ(regular.weight, 0);
    EXPECT_FALSE(regular.italic);
    EXPECT_EQ(regular.charset, 128);
    const FontDescription bold = describeFont(u"Arial", 0, true, true, 0);
    EXPECT_EQ(bold.height, 0);
    EXPECT_EQ(bold.weight, 700);
    EXPECT_TRUE(bold.italic);
}

TEST(FontEngine, TheFourFaceNamesResolveToInstalledFaces) {
    auto engine = FontEngine::create();
    ASSERT_TRUE(engine);
    const std::pair<const char*, std::string> cases[] = {
        {"MS UI Gothic", "IPAGothic"},
        {"_sans", "Liberation Sans"},
        {"_serif", "Liberation Serif"},
        {"_typewriter", "Liberation Mono"},
    };
    for (const auto& [face, family] : cases) {
        const auto found = engine->match(describeFont(std::string_view(face), 14, false, false, 0));
        EXPECT_EQ(found.family, family) << face;
        EXPECT_TRUE(std::filesystem::is_regular_file(found.file)) << face << ": " << found.file;
        auto font = engine->createFont(describeFont(std::string_view(face), 14, false, false, 0));
        ASSERT_TRUE(font) << face;
        EXPECT_GT(font->metrics().ascent, 0) << face;
    }
}

TEST(FontEngine, JapaneseCharsetMatchesAFaceWithJapaneseGlyphs) {
    auto engine = FontEngine::create();
    ASSERT_TRUE(engine);
    auto font = engine->createFont(describeFont(u"MS UI Gothic", 14, false, false, 128));
    ASSERT_TRUE(font);
    // The three characters are real glyphs, as wide as the em, not missing-glyph boxes.
    EXPECT_EQ(font->measure(u"日本語"), 3 * 14);
}

TEST(FontEngine, CharactersTheFaceLacksComeFromAFallbackFace) {
    auto engine = FontEngine::create();
    ASSERT_TRUE(engine);
    auto sans = engine->createFont(describeFont(u"_sans", 14, false, false, 128));
    ASSERT_TRUE(sans);
    EXPECT_EQ(sans->familyName(), "Liberation Sans");
    // Liberation Sans has no kana or kanji; IPA Gothic lends them at the same size.
    EXPECT_EQ(sans->measure(u"日本語"), 3 * 14);
    EXPECT_EQ(sans->fallbackFamilies(), std::vector<std::string>{"IPAGothic"});
    // Latin text stays in the face itself.
    EXPECT_EQ(sans->measure(u"Hi"), engine->createFont(describeFont(u"_sans", 14, false, false, 0))->measure(u"Hi"));

    // A character no installed face has shows the missing-glyph box and takes no fallback.
    auto serif = engine->createFont(describeFont(u"_serif", 14, false, false, 0));
    ASSERT_TRUE(serif);
    EXPECT_GT(serif->measure(u"\xDBFF\xDFFD"), 0);
    EXPECT_TRUE(serif->fallbackFamilies().empty());
}

}  // namespace
