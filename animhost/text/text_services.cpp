/*
 * Builds and tears down a host's text context and turns font requests into FontDescription
 * records. init fills a fresh context in a fixed order (engine, character set, default font) and
 * moves it into state only when every step has worked. The unique_ptr carries destroyTextContext
 * as its deleter, so a half-built context and a finished one are taken apart the same way. The
 * frame buffer lives beside the context: neither init nor teardown touches surface.
 */
#include "animhost/text/text_services.h"

#include <array>
#include <new>

namespace zarp::animhost {
namespace {

struct DeviceFont {
    std::u16string_view deviceName;
    std::u16string_view face;
};

constexpr std::array<DeviceFont, 3> kDeviceFonts{{
    {u"_sans", u"Arial"},
    {u"_serif", u"Times New Roman"},
    {u"_typewriter", u"Courier New"},
}};

// Folds A to Z only, so the result does not depend on the locale; other units must match exactly.
char16_t lowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

void destroyTextContext(TextContext* context) {
    if (!context) return;
    // Fonts first, while their FreeType library still exists.
    context->currentFont = context->previousFont;
    context->playerFonts.clear();
    context->defaultFont.reset();
    delete context;
}

}  // namespace

FontDescription describeFont(std::u16string_view face, std::uint16_t size, bool bold, bool italic,
                             std::uint8_t charset) {
    FontDescription description;
    // The cut counts UTF-16 units: a 40-unit name keeps its first 31. The device lookup below
    // still compares the uncut name.
    description.face = std::u16string(face.substr(0, FONT_FACE_MAX_UNITS));
    for (const auto& device : kDeviceFonts) {
        if (equalsIgnoringAsciiCase(face, device.deviceName)) {
            description.face = std::u16string(device.face);
            break;
        }
    }
    // Negative means character height: size 14 becomes -14, while 0 stays 0 and gets the engine's
    // default size.
    description.height = -static_cast<std::int32_t>(size);
    description.weight = bold ? 700 : 0;
    description.italic = italic;
    description.charset = charset;
    return description;
}

FontDescription describeFont(std::string_view face, std::uint16_t size, bool bold, bool italic,
                             std::uint8_t charset) {
    std::u16string wide;
    wide.reserve(face.size());
    // Going through unsigned char keeps byte 0xE9 as U+00E9; a signed char would widen to 0xFFE9.
    for (char c : face) wide.push_back(static_cast<unsigned char>(c));
    return describeFont(std::u16string_view(wide), size, bold, italic, charset);
}

Font* TextContext::findFont(const void* handle) const {
    if (!handle) return nullptr;
    if (handle == defaultFont.get()) return defaultFont.get();
    // The handle is only compared as an address, never dereferenced, so one that matches no live
    // font yields null.
    const auto found = playerFonts.find(handle);
    return found != playerFonts.end() ? found->second.get() : nullptr;
}

TextStatus TextServices::init(std::uint16_t codePageClass) {
    // The old context goes first, so a failed init leaves no context rather than the earlier one.
    teardown();
    std::unique_ptr<TextContext, void (*)(TextContext*)> made(new (std::nothrow) TextContext(), destroyTextContext);
    if (!made) return TextStatus::OutOfMemory;
    made->engine = FontEngine::create();
    if (!made->engine) return TextStatus::NoFontEngine;
    made->charset = charsetOfClass(codePageClass);
    made->defaultFont = made->engine->createFont(
        describeFont(std::string_view(DEFAULT_FONT_FACE), DEFAULT_FONT_PIXELS_HIGH, false, false, made->charset));
    if (!made->defaultFont) return TextStatus::NoDefaultFont;
    made->previousFont = made->currentFont;  // the context's initial font: none
    made->currentFont = made->defaultFont.get();
    // The move brings the deleter along with the pointer; until then state holds a null deleter,
    // which is not called while the pointer is null.
    state = std::move(made);
    return TextStatus::Ok;
}

void TextServices::teardown() {
    if (TextContext* context = state.get()) context->currentFont = context->previousFont;
    state.reset();
}

TextStatus TextServices::attachFrameBuffer(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                           std::uint32_t rowStride) {
    // Cleared before the checks, so a rejected call also drops the buffer attached earlier.
    surface = {};
    // Dividing the stride avoids the overflow that width * 4 could cause: a stride of 400 allows
    // widths up to 100.
    if (!pixels || width <= 0 || height <= 0 || rowStride % 4 != 0 ||
        rowStride / 4 < static_cast<std::uint32_t>(width)) {
        return TextStatus::BadSurface;
    }
    surface = {pixels, width, height, rowStride};
    return TextStatus::Ok;
}

}  // namespace zarp::animhost
