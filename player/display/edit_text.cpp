/*
 * Turns a DefineEditText tag body into an EditTextDef and draws such a field's text with device
 * fonts obtained from the host. Drawing maps the field's box to device pixels, gets a font of the
 * matching pixel size from the cache, breaks the text into lines measured in that font, then hands
 * over each line with its position, clip box, colour and angle. The font selected in the host is
 * shared state: metrics and widths refer to it, so it must be selected before anything is
 * measured.
 */
#include "player/display/edit_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "player/script/conversions.h"

namespace player {

// The two flag bytes decide which of the later fields are present. These are read in the order
// they are stored, so a field nobody needs, such as the leading id, must still be read to keep the
// position right.
EditTextDef parseEditText(std::span<const std::uint8_t> body) {
    EditTextDef def;
    ByteReader in(body);
    in.u16();
    def.bounds = readRect(in);
    const std::uint8_t first = in.u8();
    const std::uint8_t second = in.u8();
    const bool hasText = first & 0x80;
    def.hasText = hasText;
    def.wordWrap = first & 0x40;
    def.multiline = first & 0x20;
    def.password = first & 0x10;
    def.readOnly = first & 0x08;
    const bool hasColor = first & 0x04;
    const bool hasMaxLength = first & 0x02;
    def.hasFont = first & 0x01;
    const bool hasFontClass = second & 0x80;
    def.autoSize = second & 0x40;
    const bool hasLayout = second & 0x20;
    def.noSelect = second & 0x10;
    def.border = second & 0x08;
    def.html = second & 0x02;
    def.useOutlines = second & 0x01;
    if (def.hasFont) def.fontId = in.u16();
    // Read and dropped: the fields behind it would otherwise start at the wrong byte.
    if (hasFontClass) in.string();
    if (def.hasFont) def.fontHeight = in.u16();
    if (hasColor) def.color = readColor(in, true);
    if (hasMaxLength) def.maxLength = in.u16();
    if (hasLayout) {
        def.align = in.u8();
        def.leftMargin = in.u16();
        def.rightMargin = in.u16();
        def.indent = in.u16();
        def.leading = in.s16();
    }
    std::string variable = in.string();
    // A string is kept only if the reader is still good after it; otherwise the definition keeps
    // its empty default.
    if (in.ok()) def.variable = std::move(variable);
    if (hasText && in.ok()) {
        std::string text = in.string();
        if (in.ok()) def.text = std::move(text);
    }
    return def;
}

// The lead byte gives the length and the first bits, and each following byte adds six. E2 82 AC
// has length 3 and mask 0x0F: 2, then 0x82, then 0x20AC. The result is never an error: bytes that
// do not decode become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t length = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 || (c >> 4) == 14 || (c >> 3) == 30) {
            length = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
            cp = c & (0x3Fu >> (length - 1));
            bool valid = i + length <= text.size();
            for (std::size_t k = 1; valid && k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                valid = (next >> 6) == 2;
                cp = (cp << 6) | (next & 0x3F);
            }
            if (!valid || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                cp = 0xFFFD;
                // Only the lead byte is used up, so decoding resumes at the very next one: E2 41
                // gives U+FFFD and then "A", and a cut-off E2 82 gives two U+FFFD.
                length = 1;
            }
        }
        script::appendCodePoint(out, cp);
        i += length;
    }
    return out;
}

// The cache keeps ownership of the returned font. A later call may empty the cache, so use the
// handle before asking for another one and do not store it.
void* DeviceFontCache::get(const HostServices& host, PlayerInstance* self, const std::u16string& face,
                           std::uint16_t size, bool bold, bool italic) {
    const auto key = std::make_tuple(face, size, bold, italic);
    if (const auto found = fonts_.find(key); found != fonts_.end()) return found->second;
    // A field scaled over many sizes would otherwise collect fonts without end.
    constexpr std::size_t MAX_FONTS = 16;
    if (fonts_.size() >= MAX_FONTS) clear(host, self);
    void* font = host.createFont(self, face, size, bold, italic);
    // A failed creation is not remembered, so the next call with the same key asks the host again.
    if (font) fonts_.emplace(key, font);
    return font;
}

// Needs the host and player the fonts were made with. Destroying the cache does not delete them,
// so its owner has to call this first.
void DeviceFontCache::clear(const HostServices& host, PlayerInstance* self) {
    for (auto& [key, font] : fonts_) host.deleteFont(self, font);
    fonts_.clear();
}

std::vector<std::u16string> breakLines(const std::u16string& text, bool wordWrap, std::int32_t width,
                                       const std::function<std::int32_t(std::u16string_view)>& measure) {
    // Starting with one paragraph makes empty text yield one empty line, not none.
    std::vector<std::u16string> paragraphs(1);
    for (char16_t c : text) {
        if (c == u'\r' || c == u'\n') {
            paragraphs.emplace_back();
        } else {
            paragraphs.back().push_back(c);
        }
    }
    std::vector<std::u16string> lines;
    for (const auto& paragraph : paragraphs) {
        if (!wordWrap || width <= 0) {
            lines.push_back(paragraph);
            continue;
        }
        std::u16string line;
        std::size_t i = 0;
        while (i < paragraph.size()) {
            std::size_t wordEnd = paragraph.find(u' ', i);
            if (wordEnd == std::u16string::npos) wordEnd = paragraph.size();
            const std::u16string word = paragraph.substr(i, wordEnd - i);
            const std::u16string candidate = line.empty() ? word : line + u' ' + word;
            // Lines fill greedily, and the whole candidate is measured, space included. With 10 px
            // a character and width 50, "ab cd ef" gives "ab cd" (50 still fits) and "ef". A word
            // too wide by itself is not split; the test for an empty line keeps a blank line from
            // being pushed ahead of it.
            if (!line.empty() && measure(candidate) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            i = wordEnd + 1;
        }
        // Pushed even when empty, so that blank paragraphs keep their height.
        lines.push_back(line);
    }
    return lines;
}

namespace {

std::int32_t measure(const EditTextDraw& how, std::u16string_view text) {
    // A width the host cannot tell counts as 0: the text then always fits and is aligned as if it
    // were empty.
    return how.host.textWidth(how.self, text).value_or(0);
}

// Saturates before narrowing: 40000 becomes 32767, where a bare cast would wrap to -25536.
std::int16_t toShort(float v) { return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

}  // namespace

void drawEditText(const EditTextDraw& how, const EditTextDef& def, const std::u16string& text,
                  const std::u16string& face, bool bold, bool italic, const raster::Matrix& toDevice,
                  const raster::ColorTransform& colorTransform, std::size_t firstLine) {
    if (text.empty()) return;
    // The field's box on the device (an axis-aligned cover of its corners).
    const raster::Point corners[4] = {
        toDevice.apply({static_cast<float>(def.bounds.xMin), static_cast<float>(def.bounds.yMin)}),
        toDevice.apply({static_cast<float>(def.bounds.xMax), static_cast<float>(def.bounds.yMin)}),
        toDevice.apply({static_cast<float>(def.bounds.xMin), static_cast<float>(def.bounds.yMax)}),
        toDevice.apply({static_cast<float>(def.bounds.xMax), static_cast<float>(def.bounds.yMax)})};
    float left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
    for (const auto& p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Written as a negated "overlaps the frame", so an edge that is NaN also ends the drawing
    // here.
    if (!(right > 0 && bottom > 0 && left < static_cast<float>(how.frameWidth) && top < static_cast<float>(how.frameHeight))) return;
    // The square root of the area scale, one factor for both directions. At 0.05 px per twip each
    // way, a height of 240 gives 12 px; at 0.1 by 0.05 the factor is about 0.0707 and the height
    // rounds to 17 px.
    const float scale = std::sqrt(std::fabs(toDevice.a * toDevice.d - toDevice.b * toDevice.c));
    const float pixels = static_cast<float>(def.fontHeight) * scale;
    // NaN fails the first test, and the upper bound keeps the rounded size within the 16 bits the
    // cache takes.
    if (!(pixels >= 1.0f) || pixels > 2048.0f) return;
    const std::uint32_t color = colorTransform.apply(def.color);
    // Alpha only decides whether to draw at all; the style below is given just red, green and
    // blue.
    if ((color >> 24) == 0) return;

    void* font = how.fonts.get(how.host, how.self, face, static_cast<std::uint16_t>(std::lround(pixels)), bold, italic);
    if (!font) return;
    // The host's answer tells whether a font was selected before, not whether this one took.
    how.host.selectFont(how.self, font);
    const auto metrics = how.host.fontMetrics(how.self);
    if (!metrics) return;
    // Margins of two pixels inside the box, as text fields keep their text off the frame.
    constexpr float GUTTER = 2.0f;
    const float innerLeft = left + GUTTER + static_cast<float>(def.leftMargin) * scale;
    const float innerRight = right - GUTTER - static_cast<float>(def.rightMargin) * scale;
    // Wide margins can make this zero or negative, in which case breakLines does not wrap.
    const auto width = static_cast<std::int32_t>(innerRight - innerLeft);
    const auto lines =
        breakLines(text, def.wordWrap, width, [&how](std::u16string_view line) { return measure(how, line); });
    const float lineHeight = static_cast<float>(metrics->ascent + metrics->descent) + static_cast<float>(def.leading) * scale;

    TextStyle style{};
    // The clip box is the field's box cut to the frame, so lines reaching over either edge are
    // trimmed.
    style.clipLeft = toShort(std::max(left, 0.0f));
    style.clipTop = toShort(std::max(top, 0.0f));
    style.clipRight = toShort(std::min(right, static_cast<float>(how.frameWidth)));
    style.clipBottom = toShort(std::min(bottom, static_cast<float>(how.frameHeight)));
    style.red = static_cast<std::uint8_t>(color >> 16);
    style.green = static_cast<std::uint8_t>(color >> 8);
    style.blue = static_cast<std::uint8_t>(color);
    // Degrees clockwise on screen (y down), 16.16 fixed point.
    const float angle = std::atan2(toDevice.b, toDevice.a) * 180.0f / 3.14159265f;
    // A quarter turn (a = 0, b > 0) is 90 degrees, stored as 5898240.
    style.rotation = static_cast<std::int32_t>(std::lround(angle * 65536.0f));

    // The early returns all lie above this call, so each begin is matched by the end below; keep
    // new exits out of the loop.
    how.host.beginTextDraw(how.self);
    // The first line drawn sits at the top of the box whatever firstLine is, which is what scrolls
    // the text.
    float baseline = top + GUTTER + static_cast<float>(metrics->ascent);
    for (std::size_t i = firstLine; i < lines.size(); ++i) {
        // Stops once a line's top is below the box; a line only partly inside is still drawn and
        // clipped.
        if (baseline - static_cast<float>(metrics->ascent) > bottom) break;
        const auto& line = lines[i];
        float x = innerLeft + (i == 0 ? static_cast<float>(def.indent) * scale : 0.0f);
        if (def.align == 1 || def.align == 2) {
            const float free = innerRight - innerLeft - static_cast<float>(measure(how, line));
            x = innerLeft + (def.align == 1 ? free : free / 2);
        }
        style.x = toShort(x);
        style.y = toShort(baseline);
        if (!line.empty()) how.host.drawText(how.self, static_cast<std::uint16_t>(metrics->ascent), line, style);
        // A field that is neither multiline nor wrapped shows a single line, the one at firstLine.
        if (!def.multiline && !def.wordWrap) break;
        baseline += lineHeight;
    }
    how.host.endTextDraw(how.self);
}

}  // namespace player
