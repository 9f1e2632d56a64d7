// Per-host text state: the drawing context with its current, default and previous font, the
// fonts the player made, and the frame buffer text is drawn into.
//
// TextServices costs nothing until init: a default-constructed one holds no context. Not
// thread-safe; one host, one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "animhost/text/code_pages.h"
#include "animhost/text/font_engine.h"

namespace zarp::animhost {

enum class TextStatus {
    Ok,
    NoFontEngine,   // FreeType or fontconfig cannot be set up
    NoDefaultFont,  // no face file for the default font
    BadSurface,     // the numbers cannot describe a frame buffer
    OutOfMemory,
};

struct TextContext;  // the engine and the fonts; defined below

struct TextServices {
    // Makes the drawing context: the font engine and the default font "MS UI Gothic", 14 px, of
    // the class's character set, selected, with the previous font (none here) kept. False when
    // FreeType, fontconfig or the default font cannot be made; nothing is kept then.
    // Calling it again first tears down what exists.
    TextStatus init(std::uint16_t codePageClass);

    // Selects the previous font back, deletes the default font, every font the player forgot to
    // delete, and all FreeType and fontconfig state. Safe to call twice or without init.
    void teardown();

    // The frame buffer text is drawn into (ARGB, top-down rows, rowStride in bytes). Not owned.
    // BadSurface, and nothing attached, when the numbers cannot describe a buffer.
    TextStatus attachFrameBuffer(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                           std::uint32_t rowStride);
    void detachFrameBuffer() { surface = {}; }

    TextContext* context() const { return state.get(); }

    std::unique_ptr<TextContext, void (*)(TextContext*)> state{nullptr, nullptr};
    TextSurface surface;  // empty until attached; SI_DrawText then uses the host's own pixels
};

// The drawing context of one host.
struct TextContext {
    std::unique_ptr<FontEngine> engine;  // declared first: destroyed after every font
    std::uint8_t charset = 0;            // of the code-page class; every font the host makes uses it
    std::unique_ptr<Font> defaultFont;
    // Fonts made for the player. They are the player's until SI_DeleteFont; whatever it never
    // deletes goes with the host.
    std::unordered_map<const void*, std::unique_ptr<Font>> playerFonts;
    Font* currentFont = nullptr;
    Font* previousFont = nullptr;  // the context's font before the default one: none on this platform

    // The default font or a live player font behind a handle the player holds; null otherwise.
    Font* findFont(const void* handle) const;
};

// The description for a font request: device names ("_sans", "_serif", "_typewriter", any letter
// case) replaced by their faces, other names cut to FONT_FACE_MAX_UNITS units, height -size
// (size 0 leaves 0), weight 700 when bold, the given character set.
FontDescription describeFont(std::u16string_view face, std::uint16_t size, bool bold, bool italic,
                             std::uint8_t charset);
// The same for an 8-bit face name (the default font's); bytes are taken as Latin-1.
FontDescription describeFont(std::string_view face, std::uint16_t size, bool bold, bool italic,
                             std::uint8_t charset);

inline constexpr char DEFAULT_FONT_FACE[] = "MS UI Gothic";
inline constexpr std::uint16_t DEFAULT_FONT_PIXELS_HIGH = 14;

}  // namespace zarp::animhost
