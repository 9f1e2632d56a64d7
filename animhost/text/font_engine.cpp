/*
 * Finds faces through fontconfig, opens them with FreeType and draws or measures UTF-16 text on a
 * 32-bit pixel surface. FontEngine turns a description into a file match and then into a Font. A
 * Font maps each character to a glyph in its own face or a fallback, renders that glyph once into
 * a shared coverage buffer, and blends it from there. Drawing and measuring both fill these
 * caches, and a cached entry holds an offset into the buffer, so entries and buffer must be
 * emptied together. The engine must outlive the fonts it opens.
 */
#include "animhost/text/font_engine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

// The host's face aliases (animhost/text/fonts/animhost-fonts.conf), embedded at build time so that the
// library finds them wherever it is loaded from.
extern const char kAnimhostFontsConf[];

namespace zarp::animhost {
namespace {

// Cached coverage beyond this is dropped and rebuilt on demand, so a font at a huge size cannot
// grow its cache without bound.
constexpr std::size_t kGlyphCacheBudgetBytes = 32u << 20;

// Embedded bitmap strikes are skipped so that glyphs load as outlines, which can be emboldened,
// slanted and turned; loadGlyph rejects what does not render to 8-bit coverage.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// The sign of the height is dropped, so -16 and 16 both ask for 16 pixels, and 0 asks for the
// default. The work is done in 64 bits because the lowest 32-bit value has no positive
// counterpart.
std::int32_t pixelSizeOf(const FontDescription& description) {
    std::int64_t pixels = description.height;
    if (pixels < 0) pixels = -pixels;
    if (pixels == 0) pixels = DEFAULT_FONT_PIXELS;
    return static_cast<std::int32_t>(std::min<std::int64_t>(pixels, MAX_FONT_PIXELS));
}

// Reads one code point and moves i past it, by two units for a surrogate pair and by one
// otherwise. D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, all in hexadecimal. A lone
// surrogate becomes U+FFFD, so callers do not meet surrogate values. The caller must ensure i <
// text.size().
char32_t nextCharacter(std::u16string_view text, std::size_t& i) {
    const char16_t unit = text[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        const char16_t low = text[i++];
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) return 0xFFFD;
    return unit;
}

// x / 255, rounded, for x in [0, 255 * 255].
inline std::uint32_t divide255(std::uint32_t x) {
    // Replaces a division by shifts. For 255 * 255 = 65025, adding 128 gives 65153, whose upper
    // part is 254; 65407 >> 8 is then 255, as it should be.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Mixes each colour channel by coverage and leaves the pixel fully opaque, whatever its alpha was.
// Coverage and its inverse add up to 255, which keeps each sum inside the range of divide255.
// White over black at coverage 128 gives 128 in each channel.
inline void blendPixel(std::uint32_t& pixel, std::uint32_t colour, std::uint32_t coverage) {
    if (coverage == 255) {
        pixel = 0xFF000000u | (colour & 0x00FFFFFFu);
        return;
    }
    const std::uint32_t inverse = 255 - coverage;
    const std::uint32_t r = divide255(((colour >> 16) & 0xFF) * coverage + ((pixel >> 16) & 0xFF) * inverse);
    const std::uint32_t g = divide255(((colour >> 8) & 0xFF) * coverage + ((pixel >> 8) & 0xFF) * inverse);
    const std::uint32_t b = divide255((colour & 0xFF) * coverage + (pixel & 0xFF) * inverse);
    pixel = 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Blends an 8-bit coverage bitmap whose top-left pixel lands at (x0, y0), inside the clip, which
// the caller has already cut to the surface.
void blitCoverage(const TextSurface& surface, const ClipRect& clip, std::int64_t x0, std::int64_t y0,
                  const std::uint8_t* coverage, std::int32_t pitch, std::int32_t width, std::int32_t rows,
                  std::uint32_t colour) {
    // The glyph's rectangle is cut to the clip in 64 bits, since a pen far outside the surface
    // could overflow 32-bit sums. The source pointer is then moved by the same amount as was cut
    // off: a glyph at x0 = -3 with a clip starting at 0 begins reading at its fourth column.
    const std::int64_t firstX = std::max<std::int64_t>(x0, clip.left);
    const std::int64_t lastX = std::min<std::int64_t>(x0 + width, clip.right);
    const std::int64_t firstY = std::max<std::int64_t>(y0, clip.top);
    const std::int64_t lastY = std::min<std::int64_t>(y0 + rows, clip.bottom);
    if (firstX >= lastX || firstY >= lastY) return;
    const std::size_t stride = surface.rowStride / 4;
    for (std::int64_t y = firstY; y < lastY; ++y) {
        const std::uint8_t* source = coverage + (y - y0) * pitch + (firstX - x0);
        std::uint32_t* target = surface.pixels + static_cast<std::size_t>(y) * stride + firstX;
        for (std::int64_t x = firstX; x < lastX; ++x, ++source, ++target) {
            if (*source) blendPixel(*target, colour, *source);
        }
    }
}

// Drawing steps through rows in whole 32-bit pixels, so the stride must be a multiple of 4 and
// hold at least one full row. Extra padding at the end of a row is allowed.
bool surfaceUsable(const TextSurface& surface) {
    return surface.pixels && surface.width > 0 && surface.height > 0 && surface.rowStride % 4 == 0 &&
           surface.rowStride / 4 >= static_cast<std::uint32_t>(surface.width);
}

// May return an empty or inverted rectangle when the two do not meet; the caller has to test for
// that before drawing.
ClipRect clipToSurface(const ClipRect& clip, const TextSurface& surface) {
    return {std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, surface.width),
            std::min(clip.bottom, surface.height)};
}

// FreeType matrices hold 16.16 fixed-point numbers: 1.0 becomes 65536 and -0.5 becomes -32768.
FT_Fixed toFixed(double value) { return static_cast<FT_Fixed>(std::lround(value * 65536.0)); }

}  // namespace

// Gives fontconfig a language to prefer, so that code points shared by Chinese, Japanese and
// Korean take the shapes that suit the font's character set. Unlisted character sets, 0 among
// them, count as English.
const char* languageOfCharset(std::uint8_t charset) {
    switch (charset) {
        case 128: return "ja";
        case 129: return "ko";
        case 134: return "zh-cn";
        case 136: return "zh-tw";
        case 204: return "ru";
        case 161: return "el";
        case 162: return "tr";
        case 177: return "he";
        case 178: return "ar";
        case 186: return "lt";
        case 222: return "th";
        case 238: return "pl";
        default: return "en";
    }
}

// Encodes one code point at a time, in one to four bytes by its size. U+20AC falls in the
// three-byte branch and becomes E2 82 AC. Lone surrogates arrive from nextCharacter as U+FFFD, so
// the output is valid UTF-8.
std::string utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCharacter(text, i);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// ---- FontEngine ----

struct FontEngine::Impl {
    FT_Library library = nullptr;
    FcConfig* config = nullptr;

    // FT_Done_FreeType also closes the faces still open in the library. A Font destroyed after
    // this point would close its face a second time, so fonts have to go first.
    ~Impl() {
        if (config) FcConfigDestroy(config);
        if (library) FT_Done_FreeType(library);
    }
};

std::unique_ptr<FontEngine> FontEngine::create() {
    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->library) != 0) {
        // Keeps the destructor of Impl from shutting down a library that was not initialised.
        impl->library = nullptr;
        return nullptr;
    }
    impl->config = FcInitLoadConfigAndFonts();
    if (!impl->config) return nullptr;
    // Our aliases go after the system's rules; a failure leaves the system's own matching,
    // which the face-resolution test would show.
    FcConfigParseAndLoadFromMemory(impl->config, reinterpret_cast<const FcChar8*>(kAnimhostFontsConf), FcTrue);
    std::unique_ptr<FontEngine> engine(new FontEngine());
    engine->impl_ = std::move(impl);
    return engine;
}

FontEngine::~FontEngine() = default;

// Asks fontconfig for the best face, and with a non-zero character for one that holds it. Failure
// shows as an empty file in the result, which is why each early return hands back found before
// that field is filled.
FontEngine::FaceMatch FontEngine::match(const FontDescription& description, char32_t character) const {
    FaceMatch found;
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) return found;
    const std::string family = utf8FromUtf16(description.face);
    if (!family.empty()) {
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    FcPatternAddDouble(pattern.get(), FC_PIXEL_SIZE, pixelSizeOf(description));
    // A weight of 0 or less means no preference and is taken as 400, the regular weight.
    // FcWeightFromOpenType is needed because fontconfig counts weights on a scale of its own.
    const int weight = description.weight <= 0 ? 400 : std::min(description.weight, 1000);
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, description.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddString(pattern.get(), FC_LANG,
                       reinterpret_cast<const FcChar8*>(languageOfCharset(description.charset)));
    if (character != 0) {
        FcCharSet* wanted = FcCharSetCreate();
        if (!wanted) return found;
        FcCharSetAddChar(wanted, character);
        FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted);
        FcCharSetDestroy(wanted);  // the pattern keeps its own reference
    }
    // Both substitutions have to run before FcFontMatch: the first applies the configured rules,
    // aliases included, and the second fills in what the pattern still leaves open.
    FcConfigSubstitute(impl_->config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());

    FcResult result = FcResultNoMatch;
    PatternPtr matched(FcFontMatch(impl_->config, pattern.get(), &result));
    if (!matched) return found;
    // fontconfig returns its nearest face even when that face lacks the requested character, so
    // the coverage is checked here. Without this a fallback could be opened that does not help.
    if (character != 0) {
        FcCharSet* held = nullptr;
        if (FcPatternGetCharSet(matched.get(), FC_CHARSET, 0, &held) != FcResultMatch || !held ||
            !FcCharSetHasChar(held, character)) {
            return found;
        }
    }
    FcChar8* file = nullptr;
    if (FcPatternGetString(matched.get(), FC_FILE, 0, &file) != FcResultMatch || !file) return found;
    // The strings and the matrix read from the pattern belong to it and are freed with it on
    // return, so their contents are copied into found.
    found.file = reinterpret_cast<const char*>(file);
    FcChar8* matchedFamily = nullptr;
    if (FcPatternGetString(matched.get(), FC_FAMILY, 0, &matchedFamily) == FcResultMatch && matchedFamily) {
        found.family = reinterpret_cast<const char*>(matchedFamily);
    }
    FcPatternGetInteger(matched.get(), FC_INDEX, 0, &found.index);
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(matched.get(), FC_EMBOLDEN, 0, &embolden) == FcResultMatch) {
        found.embolden = embolden == FcTrue;
    }
    // A matrix appears when the configuration slants an upright face to stand in for a missing
    // italic. It is carried along and applied by FreeType when glyphs are loaded.
    FcMatrix* matrix = nullptr;
    if (FcPatternGetMatrix(matched.get(), FC_MATRIX, 0, &matrix) == FcResultMatch && matrix) {
        found.hasMatrix = true;
        found.xx = matrix->xx;
        found.xy = matrix->xy;
        found.yx = matrix->yx;
        found.yy = matrix->yy;
    }
    return found;
}

// ---- Font ----

struct Font::Impl {
    FT_Face face = nullptr;
    bool embolden = false;
    bool hasMatrix = false;
    FT_Matrix matrix{0x10000, 0, 0, 0x10000};  // the face's own slant (y up)
    std::int32_t pixelSize = 0;

    ~Impl() {
        if (face) FT_Done_Face(face);
    }
    // Restores the upright state of the face: its own slant if it has one, else the identity,
    // which is what FreeType takes a null matrix to mean. Upright glyphs are loaded on the
    // assumption that this state is in force.
    void resetTransform() {
        FT_Set_Transform(face, hasMatrix ? &matrix : nullptr, nullptr);
    }
};

std::unique_ptr<Font> FontEngine::createFont(const FontDescription& description) {
    const FaceMatch found = match(description);
    if (found.file.empty()) return nullptr;
    return open(found, description);
}

std::unique_ptr<Font> FontEngine::open(const FaceMatch& found, const FontDescription& description) {
    auto impl = std::make_unique<Font::Impl>();
    if (FT_New_Face(impl_->library, found.file.c_str(), found.index, &impl->face) != 0) {
        impl->face = nullptr;
        return nullptr;
    }
    FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);  // keeps the face's default map when absent
    impl->pixelSize = pixelSizeOf(description);
    // A failure here returns with the face already open; the destructor of impl closes it.
    if (FT_Set_Pixel_Sizes(impl->face, 0, static_cast<FT_UInt>(impl->pixelSize)) != 0) return nullptr;
    impl->embolden = found.embolden;
    if (found.hasMatrix) {
        impl->hasMatrix = true;
        impl->matrix = {toFixed(found.xx), toFixed(found.xy), toFixed(found.yx), toFixed(found.yy)};
    }
    impl->resetTransform();

    std::unique_ptr<Font> font(new Font());
    font->description_ = description;
    font->faceFile_ = found.file;
    font->familyName_ = found.family;
    font->impl_ = std::move(impl);
    font->engine_ = this;

    // Ascent and descent as the platform's text metrics give them: from the OS/2 Windows
    // ascent and descent when the face has them, else from the scaled face metrics.
    const FT_Face face = font->impl_->face;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const std::int64_t pixels = font->impl_->pixelSize;
    // Version 0xFFFF is how FreeType marks a face that has no OS/2 table. The sum of ascent and
    // descent is tested as well, since two zeros would give a cell without height.
    if (os2 && os2->version != 0xFFFF && face->units_per_EM > 0 && os2->usWinAscent + os2->usWinDescent > 0) {
        const std::int64_t unitsPerEm = face->units_per_EM;
        // Rounds up so that the cell is not shorter than the face asks for. With an ascent of 1900
        // units, 2048 units per em and 16 pixels, 30400 + 2047 = 32447, and dividing by 2048 gives
        // 15.
        font->metrics_.ascent = static_cast<std::int32_t>((os2->usWinAscent * pixels + unitsPerEm - 1) / unitsPerEm);
        font->metrics_.descent = static_cast<std::int32_t>((os2->usWinDescent * pixels + unitsPerEm - 1) / unitsPerEm);
    } else {
        // These values are in 64ths of a pixel, so adding 63 before the shift rounds up. The
        // descender is negative below the baseline and is negated to give a positive descent.
        font->metrics_.ascent = static_cast<std::int32_t>((face->size->metrics.ascender + 63) >> 6);
        font->metrics_.descent = static_cast<std::int32_t>((-face->size->metrics.descender + 63) >> 6);
    }
    // The space may come from a fallback face, so its width is read through the font in the
    // reference. This lookup needs the engine, the description and the face file, and so stands
    // after they are set.
    const Font::GlyphRef space = font->glyphFor(U' ');
    font->metrics_.spaceWidth = space.font->glyph(space.index)->advance;
    return font;
}

Font::~Font() = default;

// Resolves a character in a fixed order: the cache, this face, the fallbacks already open, then a
// new fontconfig search. The outcome is cached even when it is the missing-glyph box, so an
// unavailable character costs one search. References hold plain pointers to fallback fonts, which
// stay owned by fallbacks_.
Font::GlyphRef Font::glyphFor(char32_t character) {
    const auto found = glyphIndices_.find(character);
    if (found != glyphIndices_.end()) return found->second;

    GlyphRef ref{this, FT_Get_Char_Index(impl_->face, character)};  // 0: the missing-glyph box
    // Control characters below 0x20 are not worth a search and keep the index found in this face.
    // A null engine_ marks a font that is itself a fallback.
    if (ref.index == 0 && character >= 0x20 && engine_) {
        for (const auto& fallback : fallbacks_) {
            if (const FT_UInt index = FT_Get_Char_Index(fallback->impl_->face, character)) {
                ref = {fallback.get(), index};
                break;
            }
        }
        // Two limits apply: one on open fallback faces, one on searches, since a search can fail
        // without adding a face. Text full of unsupported characters thus stops causing font
        // lookups after a while.
        if (ref.index == 0 && fallbacks_.size() < kMaxFallbacks && fallbackSearches_ < kMaxFallbackSearches) {
            ++fallbackSearches_;
            const FontEngine::FaceMatch match = engine_->match(description_, character);
            // A match on this face or an open fallback brings nothing new, because their character
            // maps have already been tried.
            bool known = match.file.empty() || (match.file == faceFile_);
            for (const auto& fallback : fallbacks_) known = known || match.file == fallback->faceFile_;
            if (!known) {
                std::unique_ptr<Font> fallback = engine_->open(match, description_);
                if (fallback) {
                    // A fallback must not look for fallbacks of its own; the chain stays one level
                    // deep and is run by the font that was asked for.
                    fallback->engine_ = nullptr;
                    // The face's own character map has the last word over fontconfig's coverage
                    // data. If it lacks the character, the newly opened font is dropped again at
                    // the end of the block.
                    if (const FT_UInt index = FT_Get_Char_Index(fallback->impl_->face, character)) {
                        ref = {fallback.get(), index};
                        fallbacks_.push_back(std::move(fallback));
                    }
                }
            }
        }
    }
    glyphIndices_.emplace(character, ref);
    return ref;
}

// Adds the counts of the fallback faces, since their glyphs are rendered and counted in their own
// objects.
std::uint64_t Font::rasterisations() const {
    std::uint64_t total = rasterisations_;
    for (const auto& fallback : fallbacks_) total += fallback->rasterisations_;
    return total;
}

std::vector<std::string> Font::fallbackFamilies() const {
    std::vector<std::string> families;
    for (const auto& fallback : fallbacks_) families.push_back(fallback->familyName_);
    return families;
}

// Leaves the rendered glyph in the face's single glyph slot, where the next load overwrites it.
// The counter rises for failed attempts too. Emboldening comes before rendering because it
// thickens the outline, from which the coverage is then made.
bool Font::loadGlyph(std::uint32_t index) {
    ++rasterisations_;
    FT_Face face = impl_->face;
    if (FT_Load_Glyph(face, index, kLoadFlags) != 0) return false;
    if (impl_->embolden) FT_GlyphSlot_Embolden(face->glyph);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    // Outlines render to 8-bit coverage, flowing down; anything else is not drawn.
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    return bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.pitch >= 0;
}

// Copies the glyph slot into the cache, so it must directly follow a successful loadGlyph or
// loadTurnedGlyph. The rows are packed without padding, which is why the drawing code passes the
// width as the pitch.
Font::CachedGlyph Font::keepRenderedGlyph() {
    const FT_GlyphSlot slot = impl_->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    CachedGlyph entry;
    // Advances come in 64ths of a pixel and are rounded to the nearest whole one: 480, or 7.5
    // pixels, becomes 8.
    entry.advance = static_cast<std::int32_t>((slot->advance.x + 32) >> 6);
    entry.left = slot->bitmap_left;
    // FreeType counts bitmap_top upwards from the baseline, while the surface counts downwards. A
    // glyph reaching 11 pixels above the baseline gets -11, to be added to the baseline's y.
    entry.top = -slot->bitmap_top;
    entry.width = static_cast<std::int32_t>(bitmap.width);
    entry.rows = static_cast<std::int32_t>(bitmap.rows);
    const std::size_t bytes = static_cast<std::size_t>(entry.width) * static_cast<std::size_t>(entry.rows);
    // Upright and turned entries share coverage_, so both maps are cleared with it; an entry left
    // behind would point at another glyph's pixels. Pointers returned earlier by glyph or
    // turnedGlyph are invalid after this. A glyph bigger than the whole budget is still stored,
    // alone.
    if (coverage_.size() + bytes > kGlyphCacheBudgetBytes) {
        glyphs_.clear();
        turnedGlyphs_.clear();
        coverage_.clear();
    }
    entry.offset = coverage_.size();
    coverage_.resize(coverage_.size() + bytes);
    for (std::int32_t row = 0; row < entry.rows; ++row) {
        const std::uint8_t* source = bitmap.buffer + static_cast<std::size_t>(row) * bitmap.pitch;
        std::copy(source, source + entry.width, coverage_.begin() + entry.offset + row * entry.width);
    }
    return entry;
}

const Font::CachedGlyph* Font::glyph(std::uint32_t index) {
    const auto found = glyphs_.find(index);
    if (found != glyphs_.end()) return &found->second;
    // The entry is complete before it is put in the map, since keepRenderedGlyph may clear that
    // map. A glyph that cannot be rendered is cached as a default entry, so it is not tried again
    // on each use.
    const CachedGlyph entry = loadGlyph(index) ? keepRenderedGlyph() : CachedGlyph{};
    return &glyphs_.emplace(index, entry).first->second;
}

const Font::CachedGlyph* Font::turnedGlyph(std::uint32_t index, std::int32_t escapement, double cosine, double sine) {
    // The angle fills the upper 32 bits and the glyph index the lower: 900 with index 36 gives
    // 0x0000038400000024. The cosine and sine are not part of the key, so they must belong to the
    // same escapement.
    const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(escapement)} << 32) | index;
    const auto found = turnedGlyphs_.find(key);
    if (found != turnedGlyphs_.end()) return &found->second;
    const CachedGlyph entry = loadTurnedGlyph(index, cosine, sine) ? keepRenderedGlyph() : CachedGlyph{};
    return &turnedGlyphs_.emplace(key, entry).first->second;
}

// Adds up the same rounded advances that move the pen in draw, so the measured width equals the
// distance covered by upright text. The sum is kept in 64 bits and clamped at the end; empty text
// gives 0.
std::int32_t Font::measure(std::u16string_view text) {
    std::int64_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const GlyphRef ref = glyphFor(nextCharacter(text, i));
        width += ref.font->glyph(ref.index)->advance;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(width, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool Font::draw(const TextSurface& surface, std::u16string_view text, const TextDraw& how) {
    if (!surfaceUsable(surface)) return false;
    const ClipRect clip = clipToSurface(how.clip, surface);
    // With no visible area there is nothing to do, and that counts as success; false is kept for
    // an unusable surface.
    if (clip.left >= clip.right || clip.top >= clip.bottom) return true;
    // Escapement is in tenths of a degree, so full turns such as 3600 or -3600 take the upright
    // path.
    if (how.escapement % 3600 != 0) return drawRotated(surface, clip, text, how);

    std::int64_t penX = how.left;
    // The baseline comes from this font's ascent even for glyphs from a fallback face, so that
    // mixed faces stand on one line.
    const std::int64_t baseline = static_cast<std::int64_t>(how.top) + metrics_.ascent;
    // A glyph never reaches further left of its pen than a few em; past that, nothing more shows.
    const std::int64_t reach = 4 * static_cast<std::int64_t>(impl_->pixelSize);
    for (std::size_t i = 0; i < text.size();) {
        if (penX - reach > clip.right) break;
        const GlyphRef ref = glyphFor(nextCharacter(text, i));
        // The lookup may move or empty the coverage buffer, so the buffer's address is taken after
        // it, in the call below, and not kept from one glyph to the next.
        const CachedGlyph* g = ref.font->glyph(ref.index);
        if (g->width > 0 && g->rows > 0) {
            blitCoverage(surface, clip, penX + g->left, baseline + g->top, ref.font->coverage_.data() + g->offset,
                         g->width, g->width, g->rows, how.colour);
        }
        penX += g->advance;
    }
    return true;
}

bool Font::loadTurnedGlyph(std::uint32_t index, double cosine, double sine) {
    // FreeType's y axis points up, so a counter-clockwise turn is the usual rotation matrix.
    const FT_Matrix turn{toFixed(cosine), toFixed(-sine), toFixed(sine), toFixed(cosine)};
    // The slant is applied to the outline first and the turn second, which is the product turn *
    // slant written out in fixed point. In the opposite order the letters would lean in a
    // direction that depends on the angle.
    FT_Matrix transform = turn;
    if (impl_->hasMatrix) {
        const FT_Matrix& slant = impl_->matrix;
        transform = {FT_MulFix(turn.xx, slant.xx) + FT_MulFix(turn.xy, slant.yx),
                     FT_MulFix(turn.xx, slant.xy) + FT_MulFix(turn.xy, slant.yy),
                     FT_MulFix(turn.yx, slant.xx) + FT_MulFix(turn.yy, slant.yx),
                     FT_MulFix(turn.yx, slant.xy) + FT_MulFix(turn.yy, slant.yy)};
    }
    FT_Set_Transform(impl_->face, &transform, nullptr);
    const bool loaded = loadGlyph(index);
    // Runs whether or not the load succeeded; otherwise the next upright glyph would be rendered
    // turned and stay in the cache that way.
    impl_->resetTransform();
    return loaded;
}

bool Font::drawRotated(const TextSurface& surface, const ClipRect& clip, std::u16string_view text,
                       const TextDraw& how) {
    const double angle = how.escapement / 10.0 * std::numbers::pi / 180.0;
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    // On screen (y down) the baseline runs along (cos, -sin) and the cell's downward side along
    // (sin, cos); the cell turns about its top-left corner, the reference point.
    double penX = how.left + metrics_.ascent * sine;
    double penY = how.top + metrics_.ascent * cosine;

    for (std::size_t i = 0; i < text.size();) {
        const GlyphRef ref = glyphFor(nextCharacter(text, i));
        // Copied as a number and not kept as a pointer, because the turnedGlyph call below can
        // clear the cache that holds the upright entry.
        const std::int32_t advance = ref.font->glyph(ref.index)->advance;  // the upright advance, cached
        // Ends the loop while the coordinates are still far inside the range that llround and the
        // later integer sums can hold.
        if (std::abs(penX) > 1e9 || std::abs(penY) > 1e9) break;
        // Turned glyphs are cached per angle and placed at whole pixels, as the platform places them.
        const CachedGlyph* g = ref.font->turnedGlyph(ref.index, how.escapement, cosine, sine);
        if (g->width > 0 && g->rows > 0) {
            blitCoverage(surface, clip, std::llround(penX) + g->left, std::llround(penY) + g->top,
                         ref.font->coverage_.data() + g->offset, g->width, g->width, g->rows, how.colour);
        }
        // The pen keeps its fraction and is rounded per glyph when drawn, so errors do not add up.
        // At 45 degrees ten advances of 10 end at 70.7, drawn at 71; rounding each step to 7 would
        // end at 70.
        penX += advance * cosine;
        penY -= advance * sine;
    }
    return true;
}

}  // namespace zarp::animhost
