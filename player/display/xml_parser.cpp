/*
 * Turns markup text into a flat vector of nodes linked by index, and escapes text for the way
 * back. One cursor, pos_, moves through the source: run() calls step() until the input ends or a
 * status other than Ok is set, and step() picks a handler by the characters at the cursor. A
 * handler either moves the cursor past what it consumed or sets a failure, so the loop ends. The
 * stack open_ decides where add() hangs a new node; startTag() pushes to it and endTag() pops.
 * Text and attribute values pass through decodeEntities(), while CDATA is copied raw.
 */
#include "player/display/xml_parser.h"

#include "player/script/conversions.h"

namespace player::xml {
namespace {

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool onlySpace(std::u16string_view text) {
    for (char16_t c : text) {
        if (!isSpace(c)) return false;
    }
    return true;
}

// Only `text` is folded to upper case, and only its ASCII letters, so `prefix` must be given in
// upper case: "<?xml" matches "<?XML".
bool startsWithCaseless(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

// "&#65;" "&#x41;" as a code point, or nothing when the reference is no valid character.
std::optional<std::uint32_t> numericReference(std::u16string_view body) {
    // The body comes without '&' and ';'. For "#x41" the digits start at 2 and give 4 * 16 + 1 =
    // 65; "#" and "#x" have no digits and yield nothing.
    const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
    const std::size_t first = hex ? 2 : 1;
    if (body.size() <= first) return std::nullopt;
    std::uint32_t code = 0;
    for (std::size_t i = first; i < body.size(); ++i) {
        const char16_t c = body[i];
        int digit = -1;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        if (digit < 0) return std::nullopt;
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        // Checked after each digit so that a long reference can't wrap around: the largest value
        // carried on, times 16 plus 15, still fits 32 bits.
        if (code > 0x10FFFF) return std::nullopt;
    }
    // Surrogate halves are no characters of their own, and zero is refused as well.
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return code;
}

// Entities decoded; an unknown or broken one stays as written.
std::u16string decodeEntities(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out.push_back(text[i]);
            continue;
        }
        // Entity names are short; a far-away ';' belongs to something else (and is not searched
        // for, which keeps a text of many '&' linear).
        const std::size_t near = text.substr(i + 1, 12).find(u';');
        if (near == std::u16string_view::npos) {
            out.push_back(u'&');
            continue;
        }
        // In "a&lt;b" the '&' is at 1 and near is 2, so the semicolon is at 4 and the body is
        // "lt".
        const std::size_t semicolon = i + 1 + near;
        const std::u16string_view body = text.substr(i + 1, semicolon - i - 1);
        std::optional<std::uint32_t> code;
        if (body == u"lt") code = u'<';
        else if (body == u"gt") code = u'>';
        else if (body == u"amp") code = u'&';
        else if (body == u"quot") code = u'"';
        else if (body == u"apos") code = u'\'';
        else if (body.starts_with(u'#')) code = numericReference(body);
        if (!code) {
            // Only the '&' is written and the scan goes on right after it, so an entity inside the
            // rejected body is still decoded: "&x&lt;" gives "&x<".
            out.push_back(u'&');
            continue;
        }
        script::appendCodePoint(out, *code);
        // Continues behind the semicolon. Decoded output is not scanned again, so "&amp;lt;"
        // becomes "&lt;" and not "<".
        i = semicolon;
    }
    return out;
}

// Good for one run(), which moves the result out. The source is held as a view and must outlive
// the parser.
class Parser {
public:
    Parser(std::u16string_view s, bool ignoreWhite, std::size_t maxNodes)
        : s_(s), ignoreWhite_(ignoreWhite), maxNodes_(maxNodes) {}

    ParsedDocument run() {
        // Node 0 stays at the bottom of open_ for the whole run, so open_.back() is always valid
        // in add().
        doc_.nodes.emplace_back();
        open_.push_back(0);
        while (pos_ < s_.size() && doc_.status == Status::Ok) step();
        if (doc_.status == Status::Ok && open_.size() > 1) doc_.status = Status::MissingEndTag;
        return std::move(doc_);
    }

private:
    void fail(Status s) { doc_.status = s; }

    bool at(std::u16string_view prefix) const { return s_.substr(pos_).starts_with(prefix); }

    // A new node as the last child of the innermost open element; null past the node limit.
    ParsedNode* add(bool element) {
        // The document node counts too: with maxNodes 3 the third add() fails.
        if (doc_.nodes.size() >= maxNodes_) {
            fail(Status::OutOfMemory);
            return nullptr;
        }
        const auto index = static_cast<std::uint32_t>(doc_.nodes.size());
        doc_.nodes.emplace_back();
        ParsedNode& n = doc_.nodes.back();
        n.element = element;
        n.parent = open_.back();
        doc_.nodes[open_.back()].children.push_back(index);
        // The pointer holds only until the next add(), which may reallocate the vector; links
        // between nodes are indexes for that reason.
        return &doc_.nodes.back();
    }

    void text(std::u16string_view raw, bool verbatim) {
        if (raw.empty()) return;
        // Tests the text before decoding, so "&#32;" survives ignoreWhite, as does blank CDATA.
        if (!verbatim && ignoreWhite_ && onlySpace(raw)) return;
        if (ParsedNode* n = add(false)) n->text = verbatim ? std::u16string(raw) : decodeEntities(raw);
    }

    // Skips to just past `terminator`; false (and nothing skipped) when it never comes.
    bool skipPast(std::u16string_view terminator, std::size_t from) {
        const std::size_t end = s_.find(terminator, from);
        if (end == std::u16string_view::npos) return false;
        pos_ = end + terminator.size();
        return true;
    }

    void step() {
        if (s_[pos_] != u'<') {
            std::size_t end = s_.find(u'<', pos_);
            if (end == std::u16string_view::npos) end = s_.size();
            text(s_.substr(pos_, end - pos_), false);
            pos_ = end;
            return;
        }
        if (at(u"<!--")) {
            // The search starts behind the opening dashes, so "<!-->" does not close itself.
            if (!skipPast(u"-->", pos_ + 4)) fail(Status::CommentNotTerminated);
            return;
        }
        if (at(u"<![CDATA[")) {
            const std::size_t start = pos_ + 9;
            const std::size_t end = s_.find(u"]]>", start);
            if (end == std::u16string_view::npos) return fail(Status::CdataNotTerminated);
            text(s_.substr(start, end - start), true);
            pos_ = end + 3;
            return;
        }
        if (at(u"<?")) {
            const std::size_t start = pos_;
            if (!skipPast(u"?>", pos_ + 2)) return fail(Status::DeclarationNotTerminated);
            const std::u16string_view whole = s_.substr(start, pos_ - start);
            // The character after the name must be a space or '?', which keeps "<?xml-stylesheet
            // ...?>" out of xmlDecl. Such other instructions are skipped without a node.
            if (startsWithCaseless(whole, u"<?XML") && whole.size() > 5 && (isSpace(whole[5]) || whole[5] == u'?')) {
                doc_.xmlDecl = std::u16string(whole);
            }
            return;
        }
        // Must come after the comment and CDATA tests, since both of those also begin with "<!".
        if (at(u"<!")) return declaration();
        if (at(u"</")) return endTag();
        startTag();
    }

    // "<!DOCTYPE ...>" (with an internal subset in brackets) and other declarations.
    void declaration() {
        const std::size_t start = pos_;
        int brackets = 0;
        for (std::size_t i = pos_ + 2; i < s_.size(); ++i) {
            if (s_[i] == u'[') ++brackets;
            if (s_[i] == u']' && brackets > 0) --brackets;
            // A '>' inside brackets belongs to the subset: "<!DOCTYPE a [<!ELEMENT b ANY>]>" ends
            // at its last character.
            if (s_[i] == u'>' && brackets == 0) {
                pos_ = i + 1;
                const std::u16string_view whole = s_.substr(start, pos_ - start);
                if (startsWithCaseless(whole, u"<!DOCTYPE")) doc_.docTypeDecl = std::u16string(whole);
                return;
            }
        }
        fail(Status::DoctypeNotTerminated);
    }

    void endTag() {
        const std::size_t close = s_.find(u'>', pos_ + 2);
        if (close == std::u16string_view::npos) return fail(Status::MalformedElement);
        std::u16string_view name = s_.substr(pos_ + 2, close - pos_ - 2);
        while (!name.empty() && isSpace(name.back())) name.remove_suffix(1);
        pos_ = close + 1;
        // The size test protects the document entry: its name is empty, so "</>" would otherwise
        // match and pop it. Names compare with case.
        if (open_.size() > 1 && doc_.nodes[open_.back()].name == name) {
            open_.pop_back();
            return;
        }
        // An element further out of that name: the ones inside it were never closed.
        for (std::size_t k = open_.size(); k-- > 1;) {
            // "<a><b></a>" finds "a" further out and reports MissingEndTag; "<a></c>" finds
            // nothing and reports MissingStartTag.
            if (doc_.nodes[open_[k]].name == name) return fail(Status::MissingEndTag);
        }
        fail(Status::MissingStartTag);
    }

    // Moves the caller's `i` to the first space or stop character. The result is empty when `i`
    // already stands on one or at the end, which callers treat as malformed.
    std::u16string_view nameAt(std::size_t& i, std::u16string_view stops) const {
        const std::size_t start = i;
        while (i < s_.size() && !isSpace(s_[i]) && stops.find(s_[i]) == std::u16string_view::npos) ++i;
        return s_.substr(start, i - start);
    }

    void skipSpace(std::size_t& i) const {
        while (i < s_.size() && isSpace(s_[i])) ++i;
    }

    // The node is added only once the whole tag has been read, so a malformed tag leaves none
    // behind.
    void startTag() {
        std::size_t i = pos_ + 1;
        const std::u16string_view name = nameAt(i, u"/><");
        if (name.empty()) return fail(Status::MalformedElement);
        std::vector<std::pair<std::u16string, std::u16string>> attributes;
        for (;;) {
            skipSpace(i);
            if (i >= s_.size()) return fail(Status::MalformedElement);
            // A '/' without '>' after it falls through to nameAt(), which stops there at once, and
            // the tag fails as malformed.
            if (s_[i] == u'>' || (s_[i] == u'/' && i + 1 < s_.size() && s_[i + 1] == u'>')) break;
            const std::u16string_view attribute = nameAt(i, u"=/><");
            if (attribute.empty()) return fail(Status::MalformedElement);
            skipSpace(i);
            if (i >= s_.size() || s_[i] != u'=') return fail(Status::MalformedElement);
            ++i;
            skipSpace(i);
            if (i >= s_.size() || (s_[i] != u'"' && s_[i] != u'\'')) return fail(Status::MalformedElement);
            // Looks for the same quote that opened the value, so "it's" in double quotes stays
            // whole and a '>' inside doesn't end the tag.
            const std::size_t end = s_.find(s_[i], i + 1);
            if (end == std::u16string_view::npos) return fail(Status::AttributeNotTerminated);
            attributes.emplace_back(std::u16string(attribute), decodeEntities(s_.substr(i + 1, end - i - 1)));
            i = end + 1;
        }
        const bool empty = s_[i] == u'/';
        pos_ = i + (empty ? 2 : 1);
        ParsedNode* n = add(true);
        if (!n) return;
        n->name = std::u16string(name);
        n->attributes = std::move(attributes);
        // The new node is the last one. An empty element is not pushed, so it takes no children
        // and expects no end tag.
        if (!empty) open_.push_back(static_cast<std::uint32_t>(doc_.nodes.size() - 1));
    }

    std::u16string_view s_;
    bool ignoreWhite_;
    std::size_t maxNodes_;
    std::size_t pos_ = 0;
    ParsedDocument doc_;
    std::vector<std::uint32_t> open_;  // the open elements, the document first
};

}  // namespace

ParsedDocument parse(std::u16string_view source, bool ignoreWhite, std::size_t maxNodes) {
    // The result owns copies of its strings, so `source` need only live through the call.
    return Parser(source, ignoreWhite, maxNodes == 0 ? 1 : maxNodes).run();
}

// Appends to `out` and writes the five named entities decodeEntities() reads back. Text that
// already holds "&lt;" becomes "&amp;lt;", so it returns unchanged after parsing.
void appendEscaped(std::u16string& out, std::u16string_view text) {
    for (char16_t c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        default: out.push_back(c);
        }
    }
}

}  // namespace player::xml
