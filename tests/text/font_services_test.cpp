/*
 * Checks the path from a face name to measured and drawn text. A name and size become a font
 * description, the engine matches it to an installed face, and the callbacks hand such fonts to
 * the player as opaque pointers. The callback tests share a host whose text context holds a
 * default font and a current one, and measuring uses the current font. Creating a font leaves that
 * choice alone, selecting changes it, and deleting returns it to the default. Several tests name
 * exact families, so they need the Liberation and IPA Gothic fonts installed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "animhost/font_engine.h"
#include "animhost/text_services.h"
#include "text_host_fixture.h"

namespace {

TEST(FontDescription, DeviceNamesInAnyCaseAndLongNamesCut) {
    // Device names match as a whole and without regard to case, so the trailing space in "_sans "
    // is enough to leave it alone. The last name has 40 letters and keeps 31: the 26 capitals and
    // "abcde".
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
    // The height is the size with its sign turned, so 14 gives -14 and size 0 stays 0. A regular
    // font has weight 0, not a named normal weight, and bold has 700.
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
        // The match reports both a family and a file, and the file is checked on disk because a
        // family name alone does not show that a face can be loaded.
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
    // Checked after measuring, since the list shows the fallback faces that the text has called
    // for.
    EXPECT_EQ(sans->fallbackFamilies(), std::vector<std::string>{"IPAGothic"});
    // Latin text stays in the face itself.
    EXPECT_EQ(sans->measure(u"Hi"), engine->createFont(describeFont(u"_sans", 14, false, false, 0))->measure(u"Hi"));

    // A character no installed face has shows the missing-glyph box and takes no fallback.
    auto serif = engine->createFont(describeFont(u"_serif", 14, false, false, 0));
    ASSERT_TRUE(serif);
    // The two units form U+10FFFD, a private-use character at the very end of Unicode. It still
    // takes up width, but must not add a fallback face.
    EXPECT_GT(serif->measure(u"\xDBFF\xDFFD"), 0);
    EXPECT_TRUE(serif->fallbackFamilies().empty());
}

// Adds two short forms of the callbacks to the text host: one creates a font and returns its
// handle, the other measures text in whichever font is current. Both report a refused call as a
// test failure and then carry on, so a caller still gets a value back.
class FontCallbacks : public TextHost {
protected:
    void* createFont(const std::u16string& face, std::uint16_t size, bool bold = false) {
        // The request points to this text, so both must stay alive until the callback has
        // returned.
        const PlayerText name = utf16(face);
        const FontRequest request{&name, size, static_cast<std::uint8_t>(bold), 0};
        void* font = nullptr;
        EXPECT_EQ(SI_CreateFont(&player, &request, &font), 1) << std::string(face.begin(), face.end());
        EXPECT_NE(font, nullptr);
        return font;
    }

    std::int32_t width(const std::u16string& text) {
        const PlayerText t = utf16(text);
        // Starts at -1 so that a width the callback did not store cannot pass for the real width 0
        // of empty text.
        std::int32_t w = -1;
        EXPECT_EQ(SI_GetTextWidth(&player, nullptr, &t, &w), 1);
        return w;
    }
};

TEST_F(FontCallbacks, DefaultFontIsFourteenPixelGothic) {
    const Font* current = host.text.context()->currentFont;
    ASSERT_NE(current, nullptr);
    // The current font points at the context's own default font, not at an equal copy, and later
    // tests compare addresses on that basis.
    EXPECT_EQ(current, host.text.context()->defaultFont.get());
    EXPECT_EQ(current->familyName(), "IPAGothic");
    std::int16_t ascent = 0, descent = 0, space = 0;
    SI_GetFontMetrics(&player, nullptr, &ascent, &descent, &space);
    // Ascent and descent together may exceed the 14 pixel size a little, so a range is accepted
    // rather than one exact value.
    EXPECT_GE(ascent + descent, 14);
    EXPECT_LE(ascent + descent, 20);
    EXPECT_GT(space, 0);
}

TEST_F(FontCallbacks, CreateSelectDeleteAndTheDefaultComesBack) {
    void* big = createFont(u"_sans", 40);
    const Font* defaultFont = host.text.context()->defaultFont.get();
    EXPECT_EQ(host.text.context()->currentFont, defaultFont);  // creating does not select

    const std::int32_t defaultWidth = width(u"Hello");
    EXPECT_EQ(SI_SelectFont(&player, big), 1);
    std::int16_t ascent = 0;
    // Results that are not wanted may be passed as null; here only the ascent is asked for.
    SI_GetFontMetrics(&player, nullptr, &ascent, nullptr, nullptr);
    EXPECT_GE(ascent, 30);
    // 40 over 14 is about 2.9, so asking for more than twice the width leaves room for the
    // difference between the two faces.
    EXPECT_GT(width(u"Hello"), 2 * defaultWidth);

    // The font being deleted is the current one, so the context must move to the default before
    // anything measures again.
    EXPECT_EQ(SI_DeleteFont(&player, big), 1);
    EXPECT_EQ(host.text.context()->currentFont, defaultFont);
    EXPECT_EQ(width(u"Hello"), defaultWidth);
    // A deleted font cannot be selected again; neither can a pointer that never was a font.
    EXPECT_EQ(SI_SelectFont(&player, big), 0);
    int notAFont = 0;
    // The address of an int is passed, so a handle has to be looked up among the known fonts
    // before it is used as one.
    EXPECT_EQ(SI_SelectFont(&player, &notAFont), 0);
    // Deleting answers 1 for an unknown or null pointer too, so its result does not tell whether a
    // font was released.
    EXPECT_EQ(SI_DeleteFont(&player, &notAFont), 1);
    EXPECT_EQ(SI_DeleteFont(&player, nullptr), 1);
}

TEST_F(FontCallbacks, FaceNamesAreReadToTheTerminatorAtMostThirtyOneUnitsAndTheCount) {
    const std::u16string longName = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 40 units
    const std::u16string device = u"_SERIFxyz";
    struct Case {
        const std::u16string* name;
        std::int32_t count;
        std::u16string face;
        std::string family;  // of the face found, when it is one of ours
    };
    // A positive count ends the name early: 6 units of "_SERIFxyz" leave "_SERIF", which is a
    // device name. Count 0 reads up to the terminator and keeps the whole text, which is not one.
    // The 31-unit limit holds either way.
    const Case cases[] = {
        {&longName, 40, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", ""},
        {&longName, 0, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", ""},
        {&device, 6, u"Times New Roman", "Liberation Serif"},
        {&device, 0, u"_SERIFxyz", ""},
    };
    for (const auto& c : cases) {
        const PlayerText name{c.name->c_str(), TEXT_ENCODING_UTF16, c.count};
        const FontRequest request{&name, 16, 0, 0};
        void* handle = nullptr;
        ASSERT_EQ(SI_CreateFont(&player, &request, &handle), 1);
        // The handle is the address of the Font itself, which lets the test look at the
        // description behind it.
        const Font* font = static_cast<const Font*>(handle);
        EXPECT_EQ(font->description().face, c.face) << c.count;
        EXPECT_EQ(font->description().height, -16);
        if (!c.family.empty()) {
            EXPECT_EQ(font->familyName(), c.family);
        }
        SI_DeleteFont(&player, handle);
    }
}

TEST_F(FontCallbacks, DeletingAnotherFontStillReselectsTheDefault) {
    void* first = createFont(u"_serif", 20);
    void* second = createFont(u"_typewriter", 20);
    ASSERT_EQ(SI_SelectFont(&player, first), 1);
    // The deleted font is not the selected one, yet the selection still goes back to the default.
    // A caller must select its font again after any deletion.
    EXPECT_EQ(SI_DeleteFont(&player, second), 1);
    EXPECT_EQ(host.text.context()->currentFont, host.text.context()->defaultFont.get());
    EXPECT_EQ(SI_SelectFont(&player, first), 1);  // untouched by the other deletion
    // `first` is never deleted: the host's teardown releases it (ASan would report a leak).
}

TEST_F(FontCallbacks, EightBitTextIsRefusedAndNothingIsStored) {
    const std::string face = "_sans";
    // describeFont accepts 8-bit names, but the callbacks answer 0 for them. The odd starting
    // values below show that a refused call leaves its output alone.
    const PlayerText name{face.c_str(), TEXT_ENCODING_8BIT, 5};
    const FontRequest request{&name, 12, 0, 0};
    void* font = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(SI_CreateFont(&player, &request, &font), 0);
    EXPECT_EQ(font, reinterpret_cast<void*>(0x1234));

    const std::string hello = "Hello";
    const PlayerText text{hello.c_str(), TEXT_ENCODING_8BIT, 5};
    std::int32_t w = 777;
    EXPECT_EQ(SI_GetTextWidth(&player, nullptr, &text, &w), 0);
    EXPECT_EQ(w, 777);

    const TextStyle style{10, 40, 0, kWidth, 0, kHeight, 255, 0, 0, 0};
    EXPECT_EQ(SI_DrawText(&player, 12, &text, &style), 0);
    // The first changed pixel ends the test, so a wrongly drawn text does not print a failure for
    // each pixel.
    for (std::uint32_t p : pixels) ASSERT_EQ(p, 0xFFFFFFFFu);
}

TEST_F(FontCallbacks, WiderTextMeasuresWiderAndBoldIsNoNarrower) {
    EXPECT_GT(width(u"Hello, world"), width(u"Hello"));
    // Empty text is measured successfully and has width 0, with no minimum or trailing space
    // added.
    EXPECT_EQ(width(u""), 0);
    const std::pair<const char16_t*, std::uint16_t> faces[] = {{u"_sans", 14}, {u"_serif", 20}, {u"MS UI Gothic", 14}};
    for (const auto& [face, size] : faces) {
        void* regular = createFont(face, size);
        void* bold = createFont(face, size, true);
        ASSERT_EQ(SI_SelectFont(&player, regular), 1);
        const std::int32_t regularWidth = width(u"Bold and regular");
        ASSERT_EQ(SI_SelectFont(&player, bold), 1);
        // Bold may be equally wide, since a face can embolden its glyphs without widening them, so
        // the check is not for strictly wider.
        EXPECT_GE(width(u"Bold and regular"), regularWidth) << std::u16string(face).size();
        SI_DeleteFont(&player, regular);
        SI_DeleteFont(&player, bold);
    }
}

TEST_F(FontCallbacks, MeasuresOnlyTheGivenCountAndPairsSurrogates) {
    const std::u16string text = u"Hello, world";
    // The count limits the text, not the terminator: 5 of the 12 units are measured, and the
    // result must equal that of "Hello" alone.
    const PlayerText five = utf16(text, 5);
    std::int32_t w = 0;
    ASSERT_EQ(SI_GetTextWidth(&player, nullptr, &five, &w), 1);
    EXPECT_EQ(w, width(u"Hello"));
    // A surrogate pair is one character; the same two units the wrong way round are two.
    EXPECT_GT(width(u"\xDE00\xD83D"), width(u"\xD83D\xDE00"));
}

TEST_F(FontCallbacks, RepeatedTextRasterisesNoNewGlyphs) {
    Font* font = host.text.context()->currentFont;
    // This first measurement fills the glyph cache. The counter is read after it, so any later
    // rise means a glyph was rendered again.
    width(u"The quick brown fox");
    const std::uint64_t after = font->rasterisations();
    width(u"The quick brown fox");
    const TextStyle style{5, 40, 0, kWidth, 0, kHeight, 0, 0, 0, 0};
    const std::u16string fox = u"brown fox";
    const PlayerText text = utf16(fox);
    EXPECT_EQ(SI_DrawText(&player, 12, &text, &style), 1);
    // Every letter of "brown fox" was in the measured text, so an unchanged count shows that
    // drawing takes its glyphs from the cache that measuring filled.
    EXPECT_EQ(font->rasterisations(), after);

    // Turned glyphs are rendered once per angle, then drawn from the cache.
    TextStyle turned = style;
    turned.rotation = 30 * 65536;
    EXPECT_EQ(SI_DrawText(&player, 12, &text, &turned), 1);
    const std::uint64_t afterTurned = font->rasterisations();
    // The turned text must raise the count once, as upright glyphs cannot stand in for turned
    // ones. The second draw at the same angle must not.
    EXPECT_GT(afterTurned, after);
    EXPECT_EQ(SI_DrawText(&player, 12, &text, &turned), 1);
    EXPECT_EQ(font->rasterisations(), afterTurned);
}

TEST(FontCallbacksWithoutContext, EveryCallRefusesAndStoresNothing) {
    HostInstance host;  // text services never initialised
    PlayerInstance player{nullptr, &host};
    const std::u16string face = u"_sans";
    const PlayerText name{face.c_str(), TEXT_ENCODING_UTF16, 5};
    const FontRequest request{&name, 12, 0, 0};
    void* font = nullptr;
    EXPECT_EQ(SI_CreateFont(&player, &request, &font), 0);
    EXPECT_EQ(font, nullptr);
    // The metrics callback's result is not looked at here, so untouched starting values are how
    // the test sees that it did nothing.
    std::int16_t ascent = 99, descent = 99, space = 99;
    SI_GetFontMetrics(&player, nullptr, &ascent, &descent, &space);
    EXPECT_EQ(ascent, 99);
    EXPECT_EQ(descent, 99);
    EXPECT_EQ(space, 99);
    std::int32_t w = 5;
    EXPECT_EQ(SI_GetTextWidth(&player, nullptr, &name, &w), 0);
    EXPECT_EQ(w, 5);
    const TextStyle style{};
    EXPECT_EQ(SI_DrawText(&player, 12, &name, &style), 0);
    EXPECT_EQ(SI_SelectFont(&player, &host), 0);
    // Deleting answers 1 even without a text context, while the other calls with a checked result
    // answer 0.
    EXPECT_EQ(SI_DeleteFont(&player, &host), 1);
    EXPECT_EQ(SI_GetBitmapInfo(&player, nullptr), 0);
    EXPECT_EQ(SI_GetCharacterInfo(&player, nullptr), 0);
    // A null player is refused in the same way as a host without text services.
    EXPECT_EQ(SI_GetTextWidth(nullptr, nullptr, &name, &w), 0);
}

TEST(TextServicesLifecycle, TeardownReleasesEverythingAndInitWorksAgain) {
    HostInstance host;
    PlayerInstance player{nullptr, &host};
    ASSERT_TRUE(host.text.init(12));
    // The argument of init is a code page class, not a code page: class 12 gives charset 128, and
    // class 1 below gives 0.
    EXPECT_EQ(host.text.context()->charset, 128);
    const std::u16string face = u"_sans";
    const PlayerText name{face.c_str(), TEXT_ENCODING_UTF16, 5};
    const FontRequest request{&name, 12, 0, 0};
    void* font = nullptr;
    ASSERT_EQ(SI_CreateFont(&player, &request, &font), 1);
    host.text.teardown();
    EXPECT_EQ(host.text.context(), nullptr);
    // Teardown has already released this font, so the handle must be refused without being
    // followed.
    EXPECT_EQ(SI_SelectFont(&player, font), 0);
    // A second teardown with nothing left to release must do no harm, and init must work after it.
    host.text.teardown();
    ASSERT_TRUE(host.text.init(1));
    EXPECT_EQ(host.text.context()->charset, 0);
}

}  // namespace
