// The text table served to the player: font creation, selection and deletion, metrics,
// measurement and drawing into the host's frame buffer.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "animhost/core/entry_guard.h"
#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_instance.h"
#include "animhost/core/host_trace.h"
#include "animhost/text/text_services.h"

namespace zarp::animhost {

namespace {

TextContext* contextOf(PlayerInstance* instance) {
    HostInstance* host = hostOf(instance);
    return host ? host->text.context() : nullptr;
}

bool isHostEncoding(const HostInstance* host, const PlayerText* text) {
    return host && text && text->encoding == host->textEncoding;
}

// A face name is read up to its terminator, and no further than the longest face we keep, nor
// past a positive character count.
std::u16string readFaceName(const PlayerText& face) {
    std::u16string name;
    const auto* characters = static_cast<const char16_t*>(face.characters);
    if (!characters) return name;
    std::size_t limit = FONT_FACE_MAX_UNITS;
    if (face.count > 0) limit = std::min(limit, static_cast<std::size_t>(face.count));
    for (std::size_t i = 0; i < limit && characters[i] != 0; ++i) name.push_back(characters[i]);
    return name;
}

// The characters a PlayerText holds; empty for a non-positive count.
std::u16string_view charactersOf(const PlayerText& text) {
    if (text.count <= 0 || !text.characters) return {};
    return {static_cast<const char16_t*>(text.characters), static_cast<std::size_t>(text.count)};
}

// The frame buffer text goes into: the one attached to the text services, else the host's own.
TextSurface surfaceOf(const HostInstance& host) {
    if (host.text.surface.pixels) return host.text.surface;
    return {host.pixels, host.width, host.height, host.rowStride};
}

// The callbacks proper; the extern "C" entries below only add the exception wall.
std::uint16_t CreateFontUnguarded(PlayerInstance* instance, const FontRequest* request, void** font) {
    HostInstance* host = hostOf(instance);
    TextContext* context = contextOf(instance);
    if (!context || !request || !font || !isHostEncoding(host, request->face)) return 0;
    std::unique_ptr<Font> made = context->engine->createFont(describeFont(
        readFaceName(*request->face), request->size, request->bold != 0, request->italic != 0, context->charset));
    if (!made) return 0;
    Font* handle = made.get();
    context->playerFonts.emplace(handle, std::move(made));
    *font = handle;
    return 1;
}

std::uint16_t SelectFontUnguarded(PlayerInstance* instance, void* font) {
    TextContext* context = contextOf(instance);
    Font* selected = context ? context->findFont(font) : nullptr;
    if (!selected) return 0;
    const Font* previous = context->currentFont;
    context->currentFont = selected;
    return previous ? 1 : 0;
}

std::uint16_t DeleteFontUnguarded(PlayerInstance* instance, void* font) {
    TextContext* context = contextOf(instance);
    if (context && font) {
        // The default font goes back first, so the font is no longer selected when it goes.
        // The default font itself is never deleted here.
        context->currentFont = context->defaultFont.get();
        context->playerFonts.erase(font);
    }
    return 1;
}

void GetFontMetricsUnguarded(PlayerInstance* instance, void* /*ignored*/, std::int16_t* ascent, std::int16_t* descent,
                       std::int16_t* spaceWidth) {
    TextContext* context = contextOf(instance);
    if (!context || !context->currentFont) return;
    const FontMetrics& metrics = context->currentFont->metrics();
    if (ascent) *ascent = static_cast<std::int16_t>(metrics.ascent);
    if (descent) *descent = static_cast<std::int16_t>(metrics.descent);
    if (spaceWidth) *spaceWidth = static_cast<std::int16_t>(metrics.spaceWidth);
}

std::uint16_t GetTextWidthUnguarded(PlayerInstance* instance, void* /*ignored*/, const PlayerText* text, std::int32_t* width) {
    HostInstance* host = hostOf(instance);
    if (!isHostEncoding(host, text)) {
        HostTrace("SI_GetTextWidth");
        return 0;
    }
    TextContext* context = host->text.context();
    if (!context || !context->currentFont || !width) return 0;
    if (text->count > 0 && !text->characters) return 0;
    *width = context->currentFont->measure(charactersOf(*text));
    return 1;
}

std::uint16_t DrawTextUnguarded(PlayerInstance* instance, std::uint16_t ascent, const PlayerText* text,
                          const TextStyle* style) {
    HostInstance* host = hostOf(instance);
    TextContext* context = contextOf(instance);
    if (!context || !context->currentFont || !style) return 0;
    if (!isHostEncoding(host, text)) return 0;
    if (text->count > 0 && !text->characters) return 0;

    TextDraw how;
    // Tenths of a degree, counted the other way round: the player turns clockwise on screen,
    // the escapement counter-clockwise. Wraps like the 32-bit arithmetic it comes from.
    const auto scaled = static_cast<std::int32_t>(static_cast<std::uint32_t>(style->rotation) *
                                                  static_cast<std::uint32_t>(-10));
    how.escapement = scaled >> 16;
    how.left = style->x;
    how.top = static_cast<std::int32_t>(style->y) - static_cast<std::int32_t>(ascent);
    how.colour = 0xFF000000u | (std::uint32_t{style->red} << 16) | (std::uint32_t{style->green} << 8) |
                 std::uint32_t{style->blue};
    how.clip = {style->clipLeft, style->clipTop, style->clipRight, style->clipBottom};
    return context->currentFont->draw(surfaceOf(*host), charactersOf(*text), how) ? 1 : 0;
}

}  // namespace


extern "C" {

void SI_BeginTextDraw(PlayerInstance* /*instance*/, void* /*ignored*/) { HostTrace("SI_BeginTextDraw"); }

void SI_EndTextDraw(PlayerInstance* /*instance*/, void* /*ignored*/) { HostTrace("SI_EndTextDraw"); }

std::uint16_t SI_GetBitmapInfo(PlayerInstance* /*instance*/, void* /*ignored*/) {
    HostTrace("SI_GetBitmapInfo");
    return 0;
}

std::uint16_t SI_GetCharacterInfo(PlayerInstance* /*instance*/, void* /*ignored*/) {
    HostTrace("SI_GetCharacterInfo");
    return 0;
}

std::uint16_t SI_CreateFont(PlayerInstance* instance, const FontRequest* request, void** font) {
    return guardedEntry<std::uint16_t>(0, [&] { return CreateFontUnguarded(instance, request, font); });
}

std::uint16_t SI_SelectFont(PlayerInstance* instance, void* font) {
    return guardedEntry<std::uint16_t>(0, [&] { return SelectFontUnguarded(instance, font); });
}

std::uint16_t SI_DeleteFont(PlayerInstance* instance, void* font) {
    return guardedEntry<std::uint16_t>(1, [&] { return DeleteFontUnguarded(instance, font); });
}

void SI_GetFontMetrics(PlayerInstance* instance, void* ignored, std::int16_t* ascent, std::int16_t* descent,
                       std::int16_t* spaceWidth) {
    guardedEntry([&] { GetFontMetricsUnguarded(instance, ignored, ascent, descent, spaceWidth); });
}

std::uint16_t SI_GetTextWidth(PlayerInstance* instance, void* ignored, const PlayerText* text, std::int32_t* width) {
    return guardedEntry<std::uint16_t>(0, [&] { return GetTextWidthUnguarded(instance, ignored, text, width); });
}

std::uint16_t SI_DrawText(PlayerInstance* instance, std::uint16_t ascent, const PlayerText* text,
                          const TextStyle* style) {
    return guardedEntry<std::uint16_t>(0, [&] { return DrawTextUnguarded(instance, ascent, text, style); });
}

}  // extern "C"

}  // namespace zarp::animhost
