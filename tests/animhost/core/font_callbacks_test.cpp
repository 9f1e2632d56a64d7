// The font callbacks of the text table, on a host whose text services run.
#include <gtest/gtest.h>

#include <string>

#include "animhost/text/font_engine.h"
#include "animhost/text/text_services.h"
#include "text_host_fixture.h"

using namespace zarp::animhost;

namespace {

// The helpers expect success themselves, so a test about a refusal calls the SI_ function directly
// and checks the output variable it passed.
class FontCallbacks : public TextHost {
protected:
    void* createFont(const std::u16string& face, std::uint16_t size, bool bold = false) {
        // The request keeps the address of this local, which therefore has to live until
        // SI_CreateFont returns.
        const PlayerText name = utf16(face);
        const FontRequest request{&name, size, static_cast<std::uint8_t>(bold), 0};
        void* font = nullptr;
        EXPECT_EQ(SI_CreateFont(&player, &request, &font), 1) << std::string(face.begin(), face.end());
        EXPECT_NE(font, nullptr);
        return font;
    }

    // Measures with whichever font is selected at the moment, so the same text gives another width
    // after SI_SelectFont or SI_DeleteFont.
    std::int32_t width(const std::u16string& text) {
        const PlayerText t = utf16(text);
        // Starts at -1 so that a call answering 1 without storing a width does not look like a
        // real measurement.
        std::int32_t w = -1;
        EXPECT_EQ(SI_GetTextWidth(&player, nullptr, &t, &w), 1);
        return w;
    }
};

TEST_F(FontCallbacks, DefaultFontIsFourteenPixelGothic) {
    const Font* current = host.text.context()->currentFont;
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current, host.text.context()->defaultFont.get());
    EXPECT_EQ(current->familyName(), "IPAGothic");
    std::int16_t ascent = 0, descent = 0, space = 0;
    SI_GetFontMetrics(&player, nullptr, &ascent, &descent, &space);
    // The line height is bounded, not fixed: ascent and descent together must come to between 14
    // and 20 pixels, however the face divides them.
    EXPECT_GE(ascent + descent, 14);
    EXPECT_LE(ascent + descent, 20);
    EXPECT_GT(space, 0);
}

TEST_F(FontCallbacks, CreateSelectDeleteAndTheDefaultComesBack) {
    void* big = createFont(u"_sans", 40);
    const Font* defaultFont = host.text.context()->defaultFont.get();
    EXPECT_EQ(host.text.context()->currentFont, defaultFont);  // creating does not select

    // Measured before the selection, as the baseline for both the larger font and the return to
    // the default.
    const std::int32_t defaultWidth = width(u"Hello");
    EXPECT_EQ(SI_SelectFont(&player, big), 1);
    std::int16_t ascent = 0;
    // Descent and space are passed as null: a caller may ask for just the metrics it wants.
    SI_GetFontMetrics(&player, nullptr, &ascent, nullptr, nullptr);
    EXPECT_GE(ascent, 30);
    // The sizes are 40 and 14, a ratio of about 2.9, so a factor of two leaves room for the faces
    // having different proportions.
    EXPECT_GT(width(u"Hello"), 2 * defaultWidth);

    // The deleted font is the selected one. The context has to move its current font to the
    // default, or currentFont would be left pointing at a released object.
    EXPECT_EQ(SI_DeleteFont(&player, big), 1);
    EXPECT_EQ(host.text.context()->currentFont, defaultFont);
    EXPECT_EQ(width(u"Hello"), defaultWidth);
    // A deleted font cannot be selected again; neither can a pointer that never was a font.
    EXPECT_EQ(SI_SelectFont(&player, big), 0);
    // A valid address with no Font behind it: selecting must recognise its own fonts by the
    // pointer's value. Selection answers 0 for a stranger, while deletion ignores it and answers
    // 1, as it does for null.
    int notAFont = 0;
    EXPECT_EQ(SI_SelectFont(&player, &notAFont), 0);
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
    // A count of 0 means read to the terminator. The long name is cut to 31 units, the 26 capitals
    // and `abcde`, whether its count is 40 or 0. With a count of 6 the second name is `_SERIF`,
    // which is taken as a device font despite its capitals and becomes Times New Roman; with 0 all
    // nine units are read, no device name matches and the face stays as given.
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
        // The handle given to the player is the Font object itself, so the test can look inside it
        // until SI_DeleteFont below.
        const Font* font = static_cast<const Font*>(handle);
        EXPECT_EQ(font->description().face, c.face) << c.count;
        // The requested size is stored negated: 16 becomes -16.
        EXPECT_EQ(font->description().height, -16);
        // An empty family marks a face whose substitute is not checked.
        if (!c.family.empty()) {
            EXPECT_EQ(font->familyName(), c.family);
        }
        SI_DeleteFont(&player, handle);
    }
}

// The deleted font need not be the selected one for the selection to be lost, so whoever deletes a
// font has to select its own again before measuring or drawing.
TEST_F(FontCallbacks, DeletingAnotherFontStillReselectsTheDefault) {
    void* first = createFont(u"_serif", 20);
    void* second = createFont(u"_typewriter", 20);
    ASSERT_EQ(SI_SelectFont(&player, first), 1);
    EXPECT_EQ(SI_DeleteFont(&player, second), 1);
    EXPECT_EQ(host.text.context()->currentFont, host.text.context()->defaultFont.get());
    EXPECT_EQ(SI_SelectFont(&player, first), 1);  // untouched by the other deletion
    // `first` is never deleted: the host's teardown releases it (ASan would report a leak).
}

TEST_F(FontCallbacks, EightBitTextIsRefusedAndNothingIsStored) {
    const std::string face = "_sans";
    const PlayerText name{face.c_str(), TEXT_ENCODING_8BIT, 5};
    const FontRequest request{&name, 12, 0, 0};
    // A marker that is compared and not dereferenced. It shows that a refused call leaves the
    // caller's handle alone, as 777 does for the width below.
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
    // The frame is still opaque white throughout, so the refusal came before any drawing. ASSERT
    // stops at the first changed pixel instead of reporting each one.
    for (std::uint32_t p : pixels) ASSERT_EQ(p, 0xFFFFFFFFu);
}

TEST_F(FontCallbacks, WiderTextMeasuresWiderAndBoldIsNoNarrower) {
    EXPECT_GT(width(u"Hello, world"), width(u"Hello"));
    EXPECT_EQ(width(u""), 0);
    const std::pair<const char16_t*, std::uint16_t> faces[] = {{u"_sans", 14}, {u"_serif", 20}, {u"MS UI Gothic", 14}};
    for (const auto& [face, size] : faces) {
        void* regular = createFont(face, size);
        void* bold = createFont(face, size, true);
        ASSERT_EQ(SI_SelectFont(&player, regular), 1);
        const std::int32_t regularWidth = width(u"Bold and regular");
        ASSERT_EQ(SI_SelectFont(&player, bold), 1);
        // Equal widths are accepted, since a bold face may keep the regular advances. The message
        // gives the length of the face name, which tells the rows apart: 5, 6 and 12 units.
        EXPECT_GE(width(u"Bold and regular"), regularWidth) << std::u16string(face).size();
        // This deletion already brings the default font back although `bold` is selected, so both
        // measurements have to be finished by now.
        SI_DeleteFont(&player, regular);
        SI_DeleteFont(&player, bold);
    }
}

TEST_F(FontCallbacks, MeasuresOnlyTheGivenCountAndPairsSurrogates) {
    const std::u16string text = u"Hello, world";
    // The count covers 5 of the 12 units, and the text goes on without a terminator there, so
    // reading to the end of the string would give a larger width.
    const PlayerText five = utf16(text, 5);
    std::int32_t w = 0;
    ASSERT_EQ(SI_GetTextWidth(&player, nullptr, &five, &w), 1);
    EXPECT_EQ(w, width(u"Hello"));
    // A surrogate pair is one character; the same two units the wrong way round are two.
    EXPECT_GT(width(u"\xDE00\xD83D"), width(u"\xD83D\xDE00"));
}

TEST_F(FontCallbacks, RepeatedTextRasterisesNoNewGlyphs) {
    Font* font = host.text.context()->currentFont;
    // Fills the glyph cache. Each character of `brown fox` occurs in this sentence, so the upright
    // drawing below needs no new glyph: measuring and drawing share the cache.
    width(u"The quick brown fox");
    const std::uint64_t after = font->rasterisations();
    width(u"The quick brown fox");
    const TextStyle style{5, 40, 0, kWidth, 0, kHeight, 0, 0, 0, 0};
    const std::u16string fox = u"brown fox";
    const PlayerText text = utf16(fox);
    EXPECT_EQ(SI_DrawText(&player, 12, &text, &style), 1);
    EXPECT_EQ(font->rasterisations(), after);

    // Turned glyphs are rendered once per angle, then drawn from the cache.
    TextStyle turned = style;
    // The angle is in 16.16 fixed point, so 30 is stored as 1966080. Turned glyphs are cached
    // apart from upright ones, which is why the first turned drawing raises the count and the
    // second does not.
    turned.rotation = 30 * 65536;
    EXPECT_EQ(SI_DrawText(&player, 12, &text, &turned), 1);
    const std::uint64_t afterTurned = font->rasterisations();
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
    // The three values are set to 99 because this call's answer is not checked here: unchanged
    // variables are the sign that it did nothing.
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
    // Any non-null address will do, as there is no context to know a font. Selection fails and
    // deletion still answers 1, the same answers an unknown pointer gets on a running host.
    EXPECT_EQ(SI_SelectFont(&player, &host), 0);
    EXPECT_EQ(SI_DeleteFont(&player, &host), 1);
    EXPECT_EQ(SI_GetBitmapInfo(&player, nullptr), 0);
    EXPECT_EQ(SI_GetCharacterInfo(&player, nullptr), 0);
    EXPECT_EQ(SI_GetTextWidth(nullptr, nullptr, &name, &w), 0);
}

TEST(TextServicesLifecycle, TeardownReleasesEverythingAndInitWorksAgain) {
    HostInstance host;
    PlayerInstance player{nullptr, &host};
    ASSERT_EQ(host.text.init(12), zarp::animhost::TextStatus::Ok);
    EXPECT_EQ(host.text.context()->charset, 128);
    const std::u16string face = u"_sans";
    const PlayerText name{face.c_str(), TEXT_ENCODING_UTF16, 5};
    const FontRequest request{&name, 12, 0, 0};
    void* font = nullptr;
    ASSERT_EQ(SI_CreateFont(&player, &request, &font), 1);
    // The font was not deleted by its creator, so the teardown has to release it together with the
    // context.
    host.text.teardown();
    EXPECT_EQ(host.text.context(), nullptr);
    // The pointer is stale by now and must be refused without being read.
    EXPECT_EQ(SI_SelectFont(&player, font), 0);
    // A second teardown finds no context and must do no harm. Initialising again then builds a
    // fresh one with its own charset: 128 for the argument 12, 0 for the argument 1.
    host.text.teardown();
    ASSERT_EQ(host.text.init(1), zarp::animhost::TextStatus::Ok);
    EXPECT_EQ(host.text.context()->charset, 0);
}

}  // namespace
