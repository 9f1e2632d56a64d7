/*
 * Translates between HTML-like text-field markup and UTF-16 text with format runs, in both
 * directions. Reading goes once through the markup: each tag is parsed into a name and attributes,
 * turned into a partial format and put on a stack of open tags, and the characters that follow get
 * the format the stack adds up to. Writing splits the text at line breaks and cuts the runs to
 * each paragraph. Malformed input raises no error: a bad entity stays as text, and an unreadable
 * size or colour leaves the format as it was.
 */
#include "player/display/html_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "player/script/conversions.h"

namespace player {
namespace {

char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string lowered(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = lower(c);
    return out;
}

// A character reference's code point; no character (0, a surrogate, past U+10FFFF) is U+FFFD.
void appendReference(std::u16string& out, std::uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    script::appendCodePoint(out, cp);
}

int digitValue(char16_t c, int radix) {
    int v = -1;
    if (c >= u'0' && c <= u'9') v = c - u'0';
    if (c >= u'a' && c <= u'f') v = c - u'a' + 10;
    if (c >= u'A' && c <= u'F') v = c - u'A' + 10;
    return v < radix ? v : -1;
}

// The entity at text[i] (which is '&'): its characters appended and the units it took, or 0 when
// it is none of the known ones (the '&' is then text).
std::size_t decodeEntity(std::u16string_view text, std::size_t i, std::u16string& out) {
    // The distance is capped, so an '&' in running text does not pair with a semicolon far behind
    // it. At most 11 characters fit between the two: "&#0000000065;" has its semicolon at 12 and
    // is still read as 'A'.
    const std::size_t semicolon = text.find(u';', i);
    if (semicolon == std::u16string_view::npos || semicolon - i > 12) return 0;
    const std::u16string_view name = text.substr(i + 1, semicolon - i - 1);
    static const std::pair<std::u16string_view, char16_t> NAMED[] = {
        {u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", u'\u00A0'}};
    for (const auto& [entity, character] : NAMED) {
        if (name == entity) {
            out.push_back(character);
            return semicolon - i + 1;
        }
    }
    if (name.size() < 2 || name[0] != u'#') return 0;
    int radix = 10;
    std::size_t at = 1;
    if (lower(name[1]) == u'x') {
        radix = 16;
        at = 2;
    }
    if (at >= name.size()) return 0;
    std::uint32_t cp = 0;
    for (; at < name.size(); ++at) {
        const int d = digitValue(name[at], radix);
        // Nothing has been appended to `out` yet, so the caller can still copy the '&' as text.
        if (d < 0) return 0;
        // Held at 0x110000, one past the last code point, so a long row of digits cannot overflow:
        // 0x110000 * 16 + 15 still fits 32 bits. Once there the value stays there, and
        // appendReference makes it U+FFFD.
        cp = std::min<std::uint32_t>(cp * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(d), 0x110000);
    }
    appendReference(out, cp);
    return semicolon - i + 1;
}

// One pass, and decoded characters are not looked at again: "&amp;lt;" becomes "&lt;" and is not
// decoded further.
std::u16string decodeEntities(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == u'&') {
            if (const std::size_t used = decodeEntity(text, i, out)) {
                i += used;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

struct Tag {
    std::u16string name;  // lower case
    bool closing = false;
    std::vector<std::pair<std::u16string, std::u16string>> attributes;  // names lower case

    // The result points into this tag and is valid as long as the tag is. Null means the attribute
    // is absent, which differs from an empty value; of duplicates the first one counts.
    const std::u16string* attribute(std::u16string_view wanted) const {
        for (const auto& [name, value] : attributes) {
            if (name == wanted) return &value;
        }
        return nullptr;
    }
};

// The text between '<' and '>'.
Tag parseTag(std::u16string_view inner) {
    Tag tag;
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < inner.size() && isSpace(inner[i])) ++i;
    };
    skipSpace();
    if (i < inner.size() && inner[i] == u'/') {
        tag.closing = true;
        ++i;
    }
    const std::size_t nameStart = i;
    while (i < inner.size() && !isSpace(inner[i]) && inner[i] != u'/') ++i;
    tag.name = lowered(inner.substr(nameStart, i - nameStart));
    while (i < inner.size()) {
        skipSpace();
        if (i < inner.size() && inner[i] == u'/') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < inner.size() && !isSpace(inner[i]) && inner[i] != u'=' && inner[i] != u'/') ++i;
        // No name starts here: either a stray '=' is stepped over, or the input ended after white
        // space and moving i past it ends the loop.
        if (i == start) {
            ++i;
            continue;
        }
        std::u16string name = lowered(inner.substr(start, i - start));
        skipSpace();
        std::u16string value;
        if (i < inner.size() && inner[i] == u'=') {
            ++i;
            skipSpace();
            if (i < inner.size() && (inner[i] == u'"' || inner[i] == u'\'')) {
                const char16_t quote = inner[i++];
                const std::size_t end = inner.find(quote, i);
                const std::size_t stop = end == std::u16string_view::npos ? inner.size() : end;
                // Entities are decoded after the closing quote has been found, so "&quot;" can
                // stand inside a quoted value.
                value = decodeEntities(inner.substr(i, stop - i));
                i = stop == inner.size() ? stop : stop + 1;
            } else {
                // An unquoted value ends at white space alone, so the slashes of an address stay
                // in it.
                const std::size_t valueStart = i;
                while (i < inner.size() && !isSpace(inner[i])) ++i;
                value = decodeEntities(inner.substr(valueStart, i - valueStart));
            }
        }
        tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    return tag;
}

std::optional<double> number(const std::u16string* text) {
    if (!text) return std::nullopt;
    const double v = script::parseFloatText(*text);
    if (v != v) return std::nullopt;
    return v;
}

std::optional<std::uint32_t> colour(const std::u16string* text) {
    if (!text || text->size() < 2 || (*text)[0] != u'#') return std::nullopt;
    std::uint32_t rgb = 0;
    // At most six digits are read and the rest ignored; fewer fill the low end, so "#FF" is
    // 0x0000FF. A bad digit among those read refuses the whole colour.
    for (std::size_t i = 1; i < text->size() && i <= 6; ++i) {
        const int d = digitValue((*text)[i], 16);
        if (d < 0) return std::nullopt;
        rgb = rgb << 4 | static_cast<std::uint32_t>(d);
    }
    return rgb;
}

std::optional<TextAlign> alignment(const std::u16string* text) {
    if (!text) return std::nullopt;
    const std::u16string v = lowered(*text);
    if (v == u"left") return TextAlign::Left;
    if (v == u"center") return TextAlign::Center;
    if (v == u"right") return TextAlign::Right;
    if (v == u"justify") return TextAlign::Justify;
    return std::nullopt;
}

std::vector<double> tabStops(std::u16string_view list) {
    std::vector<double> stops;
    std::size_t start = 0;
    // Runs once more when start equals the size, for the piece after the last comma; the last
    // piece puts start past the end and stops the loop. A piece that is no number is left out and
    // holds no place: "10,x,30" gives 10 and 30.
    while (start <= list.size()) {
        std::size_t comma = list.find(u',', start);
        if (comma == std::u16string_view::npos) comma = list.size();
        const double v = script::parseFloatText(list.substr(start, comma - start));
        if (v == v) stops.push_back(v);
        start = comma + 1;
    }
    return stops;
}

// Reads one markup string and is then spent, as read moves its result out. tag keeps the stack of
// open tags, recompute derives the current format from it, and put and emit add characters under
// that format. The base format is held by reference and has to outlive the reader.
class MarkupReader {
public:
    explicit MarkupReader(const TextFormat& base) : base_(base), current_(base) {}

    MarkupText read(std::u16string_view markup) {
        std::size_t i = 0;
        while (i < markup.size()) {
            const char16_t c = markup[i];
            if (c == u'<') {
                // The first '>' ends the tag even inside quotes, so an attribute value has to
                // write it as "&gt;".
                const std::size_t close = markup.find(u'>', i);
                if (close == std::u16string_view::npos) break;  // an unfinished tag ends the markup
                tag(parseTag(markup.substr(i + 1, close - i - 1)));
                i = close + 1;
                continue;
            }
            if (c == u'&') {
                std::u16string decoded;
                if (const std::size_t used = decodeEntity(markup, i, decoded)) {
                    for (char16_t d : decoded) put(d);
                    i += used;
                    continue;
                }
            }
            put(c);
            ++i;
        }
        return std::move(out_);
    }

private:
    const TextFormat& top() const { return current_; }

    // Keeps the run lengths adding up to the length of the text. Formats are compared only after
    // the tags have changed, and equal ones join: a, an empty B element and c give one run of
    // length 2.
    void emit(char16_t c) {
        out_.text.push_back(c);
        if (!out_.runs.empty() && !changed_) {
            ++out_.runs.back().length;
            return;
        }
        if (!out_.runs.empty() && out_.runs.back().format == top()) {
            ++out_.runs.back().length;
        } else {
            out_.runs.push_back({1, top()});
        }
        changed_ = false;
    }

    // A character of text; a paragraph that ended before it is closed by a line break first.
    void put(char16_t c) {
        // The break waits for the next character, so a paragraph that ends the markup adds no CR:
        // two P elements holding a and b give a, CR, b. The break takes the format of the text
        // after it, and several paragraph ends in a row still owe one break.
        if (paragraphEnded_) {
            paragraphEnded_ = false;
            emit(u'\r');
        }
        emit(c);
    }

    // The format inside the open tags: each one's changes over the base, in the order opened.
    void recompute() {
        // Built anew from the base, because pop may take a tag out of the middle of the stack and
        // what it had covered must show again.
        current_ = base_;
        for (const auto& [name, change] : open_) current_.apply(change);
        changed_ = true;
    }

    void push(const Tag& t, TextFormat change) {
        open_.emplace_back(t.name, std::move(change));
        recompute();
    }

    // Closes the innermost open tag of that name; tags opened inside it stay open.
    void pop(const std::u16string& name) {
        for (std::size_t i = open_.size(); i-- > 0;) {
            if (open_[i].first == name) {
                open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
                recompute();
                return;
            }
        }
    }

    void startParagraph() {
        // Text that ends in CR, as after BR, is already at the start of a line, so this opening
        // tag asks for no further break, nor does one at the start of the text.
        if (!out_.text.empty() && out_.text.back() != u'\r') paragraphEnded_ = true;
    }

    void tag(const Tag& t) {
        const std::u16string& n = t.name;
        const bool paragraph = n == u"p" || n == u"li";
        if (t.closing) {
            pop(n);
            if (paragraph) paragraphEnded_ = true;
            return;
        }
        if (n == u"br") {
            put(u'\r');
            return;
        }
        TextFormat f;  // what this tag changes
        if (n == u"p") {
            startParagraph();
            if (auto a = alignment(t.attribute(u"align"))) f.align = a;
        } else if (n == u"li") {
            startParagraph();
            f.bullet = true;
        } else if (n == u"b") {
            f.bold = true;
        } else if (n == u"i") {
            f.italic = true;
        } else if (n == u"u") {
            f.underline = true;
        } else if (n == u"font") {
            if (const auto* face = t.attribute(u"face")) f.font = *face;
            if (const auto* sizeText = t.attribute(u"size")) {
                if (auto size = number(sizeText)) {
                    // "+2" and "-2" are relative to the size around.
                    const bool relative = !sizeText->empty() && ((*sizeText)[0] == u'+' || (*sizeText)[0] == u'-');
                    // Stored as an absolute size, so rebuilding the format does not add it twice:
                    // "+2" inside size 12 becomes 14, and another "+2" inside that becomes 16.
                    // Where no size is set, 12 is the start.
                    f.size = relative ? top().size.value_or(12) + *size : *size;
                }
            }
            if (auto rgb = colour(t.attribute(u"color"))) f.color = rgb;
        } else if (n == u"a") {
            if (const auto* href = t.attribute(u"href")) f.url = *href;
            if (const auto* target = t.attribute(u"target")) f.target = *target;
        } else if (n == u"textformat") {
            if (auto v = number(t.attribute(u"leftmargin"))) f.leftMargin = v;
            if (auto v = number(t.attribute(u"rightmargin"))) f.rightMargin = v;
            if (auto v = number(t.attribute(u"indent"))) f.indent = v;
            if (auto v = number(t.attribute(u"blockindent"))) f.blockIndent = v;
            if (auto v = number(t.attribute(u"leading"))) f.leading = v;
            if (const auto* stops = t.attribute(u"tabstops")) f.tabStops = tabStops(*stops);
        } else if (n != u"span") {
            return;  // unknown: dropped, its text stays
        }
        // Pushed even if no attribute could be read, so that its closing tag removes this entry
        // and not an outer one of the same name: after an inner FONT without a usable size closes,
        // the outer FONT's size still holds.
        push(t, std::move(f));
    }

    const TextFormat& base_;
    TextFormat current_;
    std::vector<std::pair<std::u16string, TextFormat>> open_;  // tag names and their changes
    MarkupText out_;
    bool changed_ = true;
    bool paragraphEnded_ = false;
};

void appendAscii(std::u16string& out, std::string_view text) { out.append(text.begin(), text.end()); }

void appendEscaped(std::u16string& out, std::u16string_view text, bool attribute) {
    for (char16_t c : text) {
        switch (c) {
        case u'&': appendAscii(out, "&amp;"); break;
        case u'<': appendAscii(out, "&lt;"); break;
        case u'>': appendAscii(out, "&gt;"); break;
        case u'"':
            if (attribute) {
                appendAscii(out, "&quot;");
                break;
            }
            out.push_back(c);
            break;
        default: out.push_back(c);
        }
    }
}

std::string_view alignName(std::optional<TextAlign> align) {
    switch (align.value_or(TextAlign::Left)) {
    case TextAlign::Center: return "CENTER";
    case TextAlign::Right: return "RIGHT";
    case TextAlign::Justify: return "JUSTIFY";
    case TextAlign::Left: break;
    }
    return "LEFT";
}

void appendRun(std::u16string& out, std::u16string_view text, const TextFormat& f) {
    appendAscii(out, "<FONT FACE=\"");
    appendEscaped(out, f.font.value_or(u""), true);
    appendAscii(out, "\" SIZE=\"");
    out += script::formatNumber(f.size.value_or(12));
    // Six digits and the terminating null; the mask below keeps the number from needing more.
    char colour[8];
    std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(f.color.value_or(0) & 0xFFFFFF));
    appendAscii(out, "\" COLOR=\"#");
    appendAscii(out, colour);
    appendAscii(out, "\" LETTERSPACING=\"");
    out += script::formatNumber(f.letterSpacing.value_or(0));
    appendAscii(out, "\" KERNING=\"");
    appendAscii(out, f.kerning.value_or(false) ? "1" : "0");
    appendAscii(out, "\">");
    // True only when url is set and not empty, so it can be dereferenced below.
    const bool link = !f.url.value_or(u"").empty();
    if (link) {
        appendAscii(out, "<A HREF=\"");
        appendEscaped(out, *f.url, true);
        appendAscii(out, "\" TARGET=\"");
        appendEscaped(out, f.target.value_or(u""), true);
        appendAscii(out, "\">");
    }
    if (f.bold.value_or(false)) appendAscii(out, "<B>");
    if (f.italic.value_or(false)) appendAscii(out, "<I>");
    if (f.underline.value_or(false)) appendAscii(out, "<U>");
    appendEscaped(out, text, false);
    if (f.underline.value_or(false)) appendAscii(out, "</U>");
    if (f.italic.value_or(false)) appendAscii(out, "</I>");
    if (f.bold.value_or(false)) appendAscii(out, "</B>");
    if (link) appendAscii(out, "</A>");
    appendAscii(out, "</FONT>");
}

}  // namespace

MarkupText parseMarkup(std::u16string_view markup, const TextFormat& base) {
    return MarkupReader(base).read(markup);
}

// The runs have to cover the text in order from its start, since their positions are summed from
// their lengths; text beyond the last run is not written.
std::u16string writeMarkup(std::u16string_view text, const std::vector<FormatRun>& runs, const TextFormat& empty) {
    // Where each run starts, to find the runs of a paragraph.
    struct Span {
        std::size_t begin, end;
        const TextFormat* format;
    };
    std::vector<Span> spans;
    std::size_t at = 0;
    for (const FormatRun& run : runs) {
        spans.push_back({at, at + run.length, &run.format});
        at += run.length;
    }
    auto formatAt = [&](std::size_t position) -> const TextFormat& {
        for (const Span& s : spans) {
            if (position >= s.begin && position < s.end) return *s.format;
        }
        // Past the last run, as after a final line break, the last run's format goes on; `empty`
        // is used when there are no runs.
        return spans.empty() ? empty : *spans.back().format;
    };

    std::u16string out;
    std::size_t start = 0;
    while (true) {
        // Each CR or LF ends a paragraph and is itself not written. The text ab, CR, c gives the
        // ranges 0 to 2 and 3 to 4; a, CR gives 0 to 1 and then an empty paragraph at 2.
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) end = text.size();
        const TextFormat& first = formatAt(start);
        appendAscii(out, "<P ALIGN=\"");
        appendAscii(out, alignName(first.align));
        appendAscii(out, "\">");
        if (start == end) appendRun(out, u"", first);
        for (const Span& s : spans) {
            // The part of the run inside this paragraph: one run of 4 over ab, CR, c is written
            // once for ab and once for c.
            const std::size_t from = std::max(s.begin, start), to = std::min(s.end, end);
            if (from < to) appendRun(out, text.substr(from, to - from), *s.format);
        }
        appendAscii(out, "</P>");
        // Tested after writing, so empty text still gives one paragraph.
        if (end >= text.size()) break;
        start = end + 1;
    }
    return out;
}

}  // namespace player
