// The host's font engine: fontconfig finds a face file for a font description, FreeType
// rasterises its glyphs, and a per-font glyph cache keeps each rendered glyph for the font's life.
// One engine per host; an engine, its fonts and their caches must stay on one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zarp::animhost {

// A font as the player describes it (the platform's logical font record).
struct FontDescription {
    std::u16string face;          // at most FONT_FACE_MAX_UNITS units, device names already mapped
    std::int32_t height = 0;      // negative: character height in pixels; 0: DEFAULT_FONT_PIXELS
    std::int32_t weight = 0;      // 0 = default (regular), 700 = bold
    bool italic = false;
    std::uint8_t charset = 0;     // font character-set number; steers the language match
    std::int32_t escapement = 0;  // tenths of a degree, counter-clockwise on screen
};

inline constexpr std::size_t FONT_FACE_MAX_UNITS = 31;
// Height 0 asks for the platform's default size; ours is 12 pixels.
inline constexpr std::int32_t DEFAULT_FONT_PIXELS = 12;
// Larger requests are drawn at this size, so that one glyph cannot ask for gigabytes.
inline constexpr std::int32_t MAX_FONT_PIXELS = 1024;

// The fontconfig language of a font character-set number ("en" for ANSI and unknown sets).
const char* languageOfCharset(std::uint8_t charset);

// A 32-bit ARGB pixel surface, rows top-down; the engine draws into it but never owns it.
struct TextSurface {
    std::uint32_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t rowStride = 0;  // bytes, a multiple of 4, at least width * 4
};

// Left/top inclusive, right/bottom exclusive.
struct ClipRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct FontMetrics {
    std::int32_t ascent = 0;   // pixels above the baseline
    std::int32_t descent = 0;  // pixels below it
    std::int32_t spaceWidth = 0;
};

struct TextDraw {
    std::int32_t left = 0;  // top-left of the text cell: the baseline lies ascent pixels below it
    std::int32_t top = 0;
    std::uint32_t colour = 0;  // ARGB; the alpha byte is ignored
    ClipRect clip;
    std::int32_t escapement = 0;  // tenths of a degree, counter-clockwise; 0 = horizontal
};

class FontEngine;

// One face at one size, with its rendered glyphs. Made by FontEngine::createFont; must not outlive
// its engine. A character the face lacks is taken from a fallback face that has it (as the
// platform's font linking does), kept with the font; without one, the face's missing-glyph box shows.
class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const FontDescription& description() const { return description_; }
    const FontMetrics& metrics() const { return metrics_; }
    const std::string& faceFile() const { return faceFile_; }
    const std::string& familyName() const { return familyName_; }

    // Sum of the advances of the characters, in pixels. Lone surrogates count as U+FFFD.
    std::int32_t measure(std::u16string_view text);

    // Blends the text into the surface inside clip ∩ surface; the touched pixels become opaque.
    // Never writes outside the surface. Returns false only when the surface is unusable.
    bool draw(const TextSurface& surface, std::u16string_view text, const TextDraw& how);

    // Glyph rasterisations done since the font was made, its fallback faces included.
    std::uint64_t rasterisations() const;
    // Families of the fallback faces taken so far, in the order they were taken.
    std::vector<std::string> fallbackFamilies() const;

private:
    friend class FontEngine;
    struct Impl;
    struct CachedGlyph {
        std::int32_t left = 0;  // bitmap offset from the pen, pixels, y down
        std::int32_t top = 0;
        std::int32_t width = 0;
        std::int32_t rows = 0;
        std::int32_t advance = 0;  // pixels
        std::size_t offset = 0;    // first coverage byte in the arena
    };

    struct GlyphRef {
        Font* font;  // this font or one of its fallbacks
        std::uint32_t index;
    };
    static constexpr std::size_t kMaxFallbacks = 8;
    // Each search asks fontconfig to rank every face; text full of characters no face has must
    // not make every new one cost that.
    static constexpr std::size_t kMaxFallbackSearches = 64;

    Font() = default;
    GlyphRef glyphFor(char32_t character);
    const CachedGlyph* glyph(std::uint32_t index);
    bool loadGlyph(std::uint32_t index);
    // Loads and renders a glyph turned counter-clockwise by the angle of (cosine, sine), on top of
    // the face's own slant; the face's glyph slot holds the result until the next load.
    bool loadTurnedGlyph(std::uint32_t index, double cosine, double sine);
    // Copies the glyph slot's bitmap into the arena (dropping the whole cache past its budget).
    CachedGlyph keepRenderedGlyph();
    // The glyph turned by an escapement, rendered once per angle.
    const CachedGlyph* turnedGlyph(std::uint32_t index, std::int32_t escapement, double cosine, double sine);
    bool drawRotated(const TextSurface& surface, const ClipRect& clip, std::u16string_view text,
                     const TextDraw& how);

    FontDescription description_;
    FontMetrics metrics_;
    std::string faceFile_;
    std::string familyName_;
    std::unique_ptr<Impl> impl_;
    FontEngine* engine_ = nullptr;  // for fallback faces; null in a fallback itself
    std::vector<std::unique_ptr<Font>> fallbacks_;
    std::size_t fallbackSearches_ = 0;
    std::unordered_map<char32_t, GlyphRef> glyphIndices_;
    std::unordered_map<std::uint32_t, CachedGlyph> glyphs_;
    std::unordered_map<std::uint64_t, CachedGlyph> turnedGlyphs_;  // (escapement, glyph index)
    std::vector<std::uint8_t> coverage_;  // arena of the cached glyphs' 8-bit coverage rows
    std::uint64_t rasterisations_ = 0;
};

// Owns the FreeType library and a fontconfig configuration: the system's configuration with
// the host's face aliases loaded on top.
class FontEngine {
public:
    // Empty when FreeType or fontconfig cannot be set up.
    static std::unique_ptr<FontEngine> create();
    ~FontEngine();
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    // The font for a description, or null when no face file could be found or opened.
    std::unique_ptr<Font> createFont(const FontDescription& description);

    struct FaceMatch {
        std::string file;
        std::string family;
        int index = 0;
        bool embolden = false;  // the face is lighter than asked: thicken the outlines
        bool hasMatrix = false; // a slant the face lacks, as a 2x2 matrix (y up)
        double xx = 1, xy = 0, yx = 0, yy = 1;
    };
    // The face fontconfig chooses for a description; empty file when none. With a character, the
    // face must hold that character (empty file otherwise).
    FaceMatch match(const FontDescription& description, char32_t character = 0) const;

private:
    friend class Font;
    struct Impl;
    FontEngine() = default;
    std::unique_ptr<Font> open(const FaceMatch& found, const FontDescription& description);
    std::unique_ptr<Impl> impl_;
};

// Returns UTF-8 for UTF-16 text; lone surrogates become U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);

}  // namespace zarp::animhost
