/*
 * Turns script text into the bytes of an action block. The source is first cut into tokens, then
 * one recursive pass reads statements and appends their records to a single output vector. Nested
 * bodies go straight into that vector, so a body's size is filled in once the body has ended.
 * Branches to labels wait longer still and are patched after the whole source is read, when the
 * labels' positions are known. The first error, at whatever depth, is thrown as a Failure and
 * comes back as a message and a line, without bytes.
 */
#include "tests/script/action_assembler.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace script_test {
namespace {

// The list ends with a Done token, which lets the parser look at the current token without a
// bounds check. Each token keeps its line because some errors are found long after the token was
// read.
struct Token {
    enum Kind : std::uint8_t { Word, Text, Open, Close, Newline, Done } kind;
    std::string text;  // a word, or a string's bytes
    int line;
};

// Thrown inside the assembler only; assemble() turns it into the result's error.
struct Failure {
    int line;
    std::string message;
};

// These names need no operands. Their codes lie below 0x80, where record() writes the code byte
// alone, with no length.
const std::map<std::string_view, std::uint8_t>& simpleActions() {
    static const std::map<std::string_view, std::uint8_t> table = {
        {"end", 0x00}, {"nextframe", 0x04}, {"previousframe", 0x05}, {"play", 0x06}, {"stop", 0x07},
        {"togglequality", 0x08}, {"stopsounds", 0x09}, {"add", 0x0A}, {"subtract", 0x0B}, {"multiply", 0x0C},
        {"divide", 0x0D}, {"equals", 0x0E}, {"less", 0x0F}, {"and", 0x10}, {"or", 0x11}, {"not", 0x12},
        {"stringequals", 0x13}, {"stringlength", 0x14}, {"stringextract", 0x15}, {"pop", 0x17},
        {"tointeger", 0x18}, {"getvariable", 0x1C}, {"setvariable", 0x1D}, {"settarget2", 0x20},
        {"stringadd", 0x21}, {"getproperty", 0x22}, {"setproperty", 0x23}, {"clonesprite", 0x24},
        {"removesprite", 0x25}, {"trace", 0x26}, {"startdrag", 0x27}, {"enddrag", 0x28}, {"stringless", 0x29},
        {"throw", 0x2A}, {"castop", 0x2B}, {"implementsop", 0x2C}, {"fscommand2", 0x2D}, {"randomnumber", 0x30},
        {"mbstringlength", 0x31}, {"chartoascii", 0x32}, {"asciitochar", 0x33}, {"gettime", 0x34},
        {"mbstringextract", 0x35}, {"mbchartoascii", 0x36}, {"mbasciitochar", 0x37}, {"delete", 0x3A},
        {"delete2", 0x3B}, {"definelocal", 0x3C}, {"callfunction", 0x3D}, {"return", 0x3E}, {"modulo", 0x3F},
        {"newobject", 0x40}, {"definelocal2", 0x41}, {"initarray", 0x42}, {"initobject", 0x43}, {"typeof", 0x44},
        {"targetpath", 0x45}, {"enumerate", 0x46}, {"add2", 0x47}, {"less2", 0x48}, {"equals2", 0x49},
        {"tonumber", 0x4A}, {"tostring", 0x4B}, {"pushduplicate", 0x4C}, {"stackswap", 0x4D},
        {"getmember", 0x4E}, {"setmember", 0x4F}, {"increment", 0x50}, {"decrement", 0x51},
        {"callmethod", 0x52}, {"newmethod", 0x53}, {"instanceof", 0x54}, {"enumerate2", 0x55}, {"bitand", 0x60},
        {"bitor", 0x61}, {"bitxor", 0x62}, {"bitlshift", 0x63}, {"bitrshift", 0x64}, {"biturshift", 0x65},
        {"strictequals", 0x66}, {"greater", 0x67}, {"stringgreater", 0x68}, {"extends", 0x69},
    };
    return table;
}

// Each flag is a bit of its own, so defineFunction() can OR them:
// preloadthis|suppressthis|suppressarguments|suppresssuper is 0x01 + 0x02 + 0x08 + 0x20 = 0x2B.
const std::map<std::string_view, std::uint16_t>& functionFlags() {
    static const std::map<std::string_view, std::uint16_t> table = {
        {"preloadthis", 0x0001},  {"suppressthis", 0x0002},  {"preloadarguments", 0x0004},
        {"suppressarguments", 0x0008}, {"preloadsuper", 0x0010}, {"suppresssuper", 0x0020},
        {"preloadroot", 0x0040},  {"preloadparent", 0x0080}, {"preloadglobal", 0x0100},
    };
    return table;
}

// Gives 0 to 15, or -1 for a character that is no hex digit; callers test for a negative result.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Commas count as blanks, while newlines become tokens because they end a statement.
std::vector<Token> tokenize(std::string_view src) {
    std::vector<Token> out;
    int line = 1;
    std::size_t i = 0;
    while (i < src.size()) {
        const char c = src[i];
        if (c == '\n') {
            // The token takes the number of the line it ends, as the increment comes after the
            // copy. An error found at the end of a line therefore names that line and not the
            // next.
            out.push_back({Token::Newline, {}, line++});
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
            ++i;
        } else if (c == ';') {
            while (i < src.size() && src[i] != '\n') ++i;
        } else if (c == '{' || c == '}') {
            out.push_back({c == '{' ? Token::Open : Token::Close, {}, line});
            ++i;
        } else if (c == '"') {
            std::string text;
            for (++i;; ++i) {
                // An unescaped newline stops the search at once, so a forgotten quote is reported
                // on its own line and not at the end of the source.
                if (i >= src.size() || src[i] == '\n') throw Failure{line, "unterminated string"};
                if (src[i] == '"') break;
                if (src[i] != '\\') {
                    text.push_back(src[i]);
                    continue;
                }
                if (++i >= src.size()) throw Failure{line, "unterminated string"};
                switch (src[i]) {
                    case 'n': text.push_back('\n'); break;
                    case 't': text.push_back('\t'); break;
                    case 'x': {
                        // The bounds are tested before each digit is read, so a source that ends
                        // inside the escape gives -1 and the error below.
                        const int hi = i + 1 < src.size() ? hexDigit(src[i + 1]) : -1;
                        const int lo = i + 2 < src.size() ? hexDigit(src[i + 2]) : -1;
                        if (hi < 0 || lo < 0) throw Failure{line, "\\x needs two hex digits"};
                        text.push_back(static_cast<char>(hi * 16 + lo));
                        // Leaves i on the second digit; the loop's own ++i then steps past it.
                        i += 2;
                        break;
                    }
                    default: text.push_back(src[i]);  // \" and \\ .
                }
            }
            ++i;
            out.push_back({Token::Text, std::move(text), line});
        } else {
            const std::size_t start = i;
            while (i < src.size() && !std::strchr(" \t\r\n,;{}\"", src[i])) ++i;
            // Colons, bars, signs and dots stay inside a word, so n:r2, loop+2 and 1.5 each arrive
            // as one token and are taken apart by the parser.
            out.push_back({Token::Word, std::string(src.substr(start, i - start)), line});
        }
    }
    out.push_back({Token::Done, {}, line});
    return out;
}

// A whole-word integer (decimal, or hex with 0x) in [lo, hi].
std::optional<std::int64_t> parseInteger(std::string_view s, std::int64_t lo, std::int64_t hi) {
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        // from_chars accepts no leading plus, so the sign is taken off first. This also lets it
        // stand before a hex prefix: -0x10 gives -16.
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // from_chars does not know the 0x prefix either. A bare "0x" is too short for this test, is
    // read as decimal and fails on the leftover x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The number must use up the whole word; 12ab is refused, not read as 12.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    if (negative) v = -v;
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

// The whole word must be a number in from_chars form, so a leading plus is refused, as is a value
// out of range for Float.
template <typename Float>
std::optional<Float> parseFloat(std::string_view s) {
    Float v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Recursive descent over the tokens. The token list does not change after construction, so
// references returned by next() and word() stay valid while nested bodies are parsed. An object
// serves for one run().
class Assembler {
public:
    explicit Assembler(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::vector<std::uint8_t> run() {
        body(false);
        // Labels share one map across the whole source, nested bodies included, so a branch can
        // name a label in another body. This must follow body(), as a label may be defined after
        // its branch.
        for (const Fixup& f : fixups_) {
            auto found = labels_.find(f.label);
            if (found == labels_.end()) throw Failure{f.line, "no label '" + f.label + "'"};
            patchBranch(f.at, static_cast<std::int64_t>(found->second) + f.adjust, f.line);
        }
        // A plain return would copy a member; the move avoids that and leaves the object spent.
        return std::move(out_);
    }

private:
    // A branch to a label, kept until the position of the label is known. Backward branches take
    // this way too.
    struct Fixup {
        std::size_t at;  // the record's offset
        std::string label;
        // Bytes added to the label's position, 1 for here+1.
        std::int64_t adjust;
        int line;
    };

    const Token& peek() const { return tokens_[pos_]; }
    // Stays on the closing Done token once it is reached, so pos_ cannot run off the list.
    const Token& next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
    // Braces end a statement's operands as newlines do. That is how a parameter list stops at its
    // '{' and how a '}' may follow a record on the same line.
    bool atLineEnd() const {
        const auto k = peek().kind;
        return k == Token::Newline || k == Token::Open || k == Token::Close || k == Token::Done;
    }
    void skipNewlines() {
        while (peek().kind == Token::Newline) ++pos_;
    }
    // Names the line of the next unread token. After the last word of a line that is its Newline
    // token, which carries the same number. Code that holds on to an earlier token throws Failure
    // with that token's line instead.
    [[noreturn]] void fail(std::string message) const { throw Failure{peek().line, std::move(message)}; }

    const Token& word(const char* what) {
        if (peek().kind != Token::Word) fail(std::string("expected ") + what);
        return next();
    }
    std::string text(const char* what) {
        if (peek().kind != Token::Text) fail(std::string("expected a quoted ") + what);
        return next().text;
    }
    // A name written bare or quoted.
    std::string name(const char* what) {
        if (peek().kind == Token::Text || peek().kind == Token::Word) return next().text;
        fail(std::string("expected ") + what);
    }
    // The range goes into the message: storeregister 256 gives "'256' is no byte in 0..255".
    std::int64_t integer(const char* what, std::int64_t lo, std::int64_t hi) {
        const Token& t = word(what);
        auto v = parseInteger(t.text, lo, hi);
        if (!v) throw Failure{t.line, "'" + t.text + "' is no " + what + " in " + std::to_string(lo) + ".." + std::to_string(hi)};
        return *v;
    }
    void expect(Token::Kind kind, const char* what) {
        if (peek().kind != kind) fail(std::string("expected ") + what);
        next();
    }

    // Low byte first, and bits above the sixteenth are dropped, so callers check the range
    // beforehand where it matters.
    static void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    static void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
        put16(b, v & 0xFFFF);
        put16(b, v >> 16);
    }
    static void putString(std::vector<std::uint8_t>& b, const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    }
    // Overwrites two bytes that are already in the output. The limit is tested here because a
    // larger size would otherwise be cut to its low 16 bits.
    void patch16(std::size_t at, std::size_t value, const char* what) {
        if (value > 0xFFFF) fail(std::string(what) + " is over 65535 bytes");
        out_[at] = static_cast<std::uint8_t>(value);
        out_[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    // Writes the record; returns the offset of its payload in the output.
    std::size_t record(std::uint8_t code, const std::vector<std::uint8_t>& payload) {
        out_.push_back(code);
        if (code < 0x80) return out_.size();
        if (payload.size() > 0xFFFF) fail("record is over 65535 bytes");
        // The length covers the payload alone. Nested bodies are appended after the record and are
        // not counted in it; they have size fields of their own within the payload.
        put16(out_, static_cast<std::uint32_t>(payload.size()));
        out_.insert(out_.end(), payload.begin(), payload.end());
        return out_.size() - payload.size();
    }
    void patchBranch(std::size_t at, std::int64_t target, int line) {
        // A branch record is five bytes: code, two of length, two of offset. The offset counts
        // from the byte after it, so a jump at 0 to position 6 stores 6 - 5 = 1.
        const std::int64_t offset = target - static_cast<std::int64_t>(at + 5);
        if (offset < -32768 || offset > 32767) throw Failure{line, "branch offset out of range"};
        // Negative offsets wrap to two's complement: -36 becomes 0xFFDC, written DC FF. The range
        // has to be tested before this cast, which would hide an overflow.
        const auto u = static_cast<std::uint16_t>(offset);
        out_[at + 3] = static_cast<std::uint8_t>(u);
        out_[at + 4] = static_cast<std::uint8_t>(u >> 8);
    }

    // Statements up to the closing brace of a nested body, or to the end of the source.
    void body(bool nested) {
        for (;;) {
            skipNewlines();
            if (peek().kind == Token::Done) {
                if (nested) fail("missing '}'");
                return;
            }
            if (peek().kind == Token::Close) {
                if (!nested) fail("'}' without '{'");
                // The closing brace is consumed here, so callers of nestedBody() go on with the
                // token after it.
                next();
                return;
            }
            statement();
        }
    }

    // A brace-delimited body written in place; returns its size in bytes.
    std::size_t nestedBody() {
        // No newlines are skipped first, so the opening brace must stand on the same line as the
        // header it belongs to.
        expect(Token::Open, "'{'");
        const std::size_t start = out_.size();
        body(true);
        // Inner bodies land in the same vector, so an outer size includes them, headers and all.
        return out_.size() - start;
    }

    void statement() {
        const Token& head = word("a mnemonic or label");
        const std::string& op = head.text;
        if (op.size() > 1 && op.back() == ':') {
            // A label is the offset at which the next record will start. emplace() leaves an
            // existing entry alone and reports it, which is how a second definition is caught.
            if (!labels_.emplace(op.substr(0, op.size() - 1), out_.size()).second) throw Failure{head.line, "label defined twice"};
            // Returns before the end-of-line check below, so a record may share the line with its
            // label, as in "done: end".
            return;
        }
        std::vector<std::uint8_t> p;
        if (auto simple = simpleActions().find(op); simple != simpleActions().end()) {
            record(simple->second, p);
        } else if (op == "push") {
            while (!atLineEnd()) pushValue(p);
            // All values on the line go into one record; a push without values gives a record of
            // length 0.
            record(0x96, p);
        } else if (op == "jump" || op == "if") {
            const Token& t = word("a label or offset");
            const std::size_t at = out_.size();
            p = {0, 0};
            record(op == "jump" ? 0x99 : 0x9D, p);
            // A number is tried before a label, so +5 is an offset. One outside the 16-bit range
            // falls through and is looked up as a label.
            if (auto literal = parseInteger(t.text, -32768, 32767)) {
                // The cast comes first because patch16() takes an unsigned size: -5 becomes 65531
                // and is stored as FB FF, whereas uncast it would be refused as too large.
                patch16(at + 3, static_cast<std::uint16_t>(*literal), "offset");
            } else {
                std::string label = t.text;
                std::int64_t adjust = 0;
                // Splits at the last sign: here+1 gives the label "here" and the adjustment 1. A
                // sign in first place is not a split point, since no label name would be left.
                if (auto sign = label.find_last_of("+-"); sign != std::string::npos && sign > 0) {
                    auto a = parseInteger(label.substr(sign), -65535, 65535);
                    if (!a) throw Failure{t.line, "bad label adjustment"};
                    adjust = *a;
                    label.resize(sign);
                }
                fixups_.push_back({at, label, adjust, t.line});
            }
        } else if (op == "gotoframe") {
            put16(p, static_cast<std::uint32_t>(integer("frame", 0, 0xFFFF)));
            record(0x81, p);
        } else if (op == "geturl") {
            putString(p, text("url"));
            putString(p, text("target"));
            record(0x83, p);
        } else if (op == "storeregister" || op == "waitforframe2" || op == "geturl2" || op == "strictmode") {
            p.push_back(static_cast<std::uint8_t>(integer("byte", 0, 255)));
            // The final 0x89 belongs to strictmode, the one name of the four that the chain does
            // not test.
            record(op == "storeregister" ? 0x87 : op == "waitforframe2" ? 0x8D : op == "geturl2" ? 0x9A : 0x89, p);
        } else if (op == "constantpool") {
            std::vector<std::string> entries;
            while (!atLineEnd()) entries.push_back(text("string"));
            // A count over 65535 needs no check here: each entry takes at least its zero byte, so
            // record() would refuse the payload.
            put16(p, static_cast<std::uint32_t>(entries.size()));
            for (const auto& e : entries) putString(p, e);
            record(0x88, p);
        } else if (op == "waitforframe") {
            put16(p, static_cast<std::uint32_t>(integer("frame", 0, 0xFFFF)));
            p.push_back(static_cast<std::uint8_t>(integer("skip count", 0, 255)));
            record(0x8A, p);
        } else if (op == "settarget" || op == "gotolabel") {
            putString(p, text("name"));
            record(op == "settarget" ? 0x8B : 0x8C, p);
        } else if (op == "gotoframe2") {
            const std::string& mode = word("play or stop").text;
            if (mode != "play" && mode != "stop") fail("gotoframe2 takes play or stop");
            std::uint8_t flags = mode == "play" ? 1 : 0;
            p.push_back(flags);
            if (!atLineEnd()) {
                // The bit announces the two bytes that follow it, so both are added together:
                // "play 16" gives 03 10 00, while "stop" gives a single 00.
                p[0] |= 2;
                put16(p, static_cast<std::uint32_t>(integer("scene bias", 0, 0xFFFF)));
            }
            record(0x9F, p);
        } else if (op == "call") {
            record(0x9E, p);
        } else if (op == "definefunction" || op == "definefunction2") {
            defineFunction(op == "definefunction2");
        } else if (op == "with") {
            put16(p, 0);
            // The payload is nothing but the size field, so its offset is also the place to patch.
            const std::size_t size = record(0x94, p);
            patch16(size, nestedBody(), "with body");
        } else if (op == "try") {
            tryRecord();
        } else if (op == "bytes") {
            while (!atLineEnd()) {
                const Token& t = word("hex byte");
                const int hi = t.text.size() == 2 ? hexDigit(t.text[0]) : -1;
                const int lo = t.text.size() == 2 ? hexDigit(t.text[1]) : -1;
                if (hi < 0 || lo < 0) throw Failure{t.line, "'" + t.text + "' is no two-digit hex byte"};
                // Goes straight to the output with no code or length around it, yet still moves
                // the positions of later labels.
                out_.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
            }
        } else {
            throw Failure{head.line, "unknown mnemonic '" + op + "'"};
        }
        if (!atLineEnd()) fail("unexpected '" + peek().text + "' after " + op);
    }

    // Appends one value, a type byte and then its data, to the payload of the push being built.
    // The caller makes sure that a word or a string is next.
    void pushValue(std::vector<std::uint8_t>& p) {
        // Quotes decide the type: "1" is a string, 1 an integer, and "null" in quotes is just
        // text.
        if (peek().kind == Token::Text) {
            p.push_back(0);
            putString(p, next().text);
            return;
        }
        const Token& t = next();
        const std::string_view s = t.text;
        auto bad = [&]() -> Failure { return Failure{t.line, "bad push value '" + t.text + "'"}; };
        auto putDouble = [&](double d) {
            const auto bits = std::bit_cast<std::uint64_t>(d);
            p.push_back(6);
            // Each half is still written low byte first: 1.0 is 0x3FF0000000000000 and becomes 00
            // 00 F0 3F 00 00 00 00.
            put32(p, static_cast<std::uint32_t>(bits >> 32));  // the high word comes first
            put32(p, static_cast<std::uint32_t>(bits));
        };
        if (s == "null") {
            p.push_back(2);
        } else if (s == "undefined") {
            p.push_back(3);
        } else if (s == "true" || s == "false") {
            p.push_back(5);
            p.push_back(s == "true" ? 1 : 0);
        } else if (s.starts_with("r:")) {
            auto r = parseInteger(s.substr(2), 0, 255);
            if (!r) throw bad();
            p.push_back(4);
            p.push_back(static_cast<std::uint8_t>(*r));
        } else if (s.starts_with("c:")) {
            auto c = parseInteger(s.substr(2), 0, 0xFFFF);
            if (!c) throw bad();
            // The type must match the width of the index: c:255 gives 08 FF, c:256 gives 09 00 01.
            p.push_back(*c > 255 ? 9 : 8);
            if (*c > 255) put16(p, static_cast<std::uint32_t>(*c));
            else p.push_back(static_cast<std::uint8_t>(*c));
        } else if (s.starts_with("f:")) {
            auto f = parseFloat<float>(s.substr(2));
            if (!f) throw bad();
            p.push_back(1);
            put32(p, std::bit_cast<std::uint32_t>(*f));
        } else if (s.starts_with("d:")) {
            auto d = parseFloat<double>(s.substr(2));
            if (!d) throw bad();
            putDouble(*d);
        } else if (auto i = parseInteger(s, INT32_MIN, INT32_MAX)) {
            p.push_back(7);
            put32(p, static_cast<std::uint32_t>(*i));
        } else if (auto d = parseFloat<double>(s); d && s.find_first_of(".eE") != std::string_view::npos) {
            // The point or exponent is required so that an integer too big for 32 bits is refused
            // instead of turning into a double: 4294967296 is an error, d:4294967296 is not.
            putDouble(*d);
        } else {
            throw bad();
        }
    }

    void defineFunction(bool v2) {
        std::vector<std::uint8_t> p;
        putString(p, name("function name"));
        std::uint16_t flags = 0;
        std::uint8_t registers = 0;
        if (v2) {
            registers = static_cast<std::uint8_t>(integer("register count", 0, 255));
            const Token& f = word("flags");
            if (auto n = parseInteger(f.text, 0, 0xFFFF)) {
                flags = static_cast<std::uint16_t>(*n);
            } else {
                std::string_view rest = f.text;
                while (!rest.empty()) {
                    const auto bar = rest.find('|');
                    auto known = functionFlags().find(rest.substr(0, bar));
                    if (known == functionFlags().end()) throw Failure{f.line, "unknown flag in '" + f.text + "'"};
                    flags |= known->second;
                    // Drops the name just handled along with its bar; without a further bar the
                    // rest becomes empty and the loop ends.
                    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
                }
            }
        }
        // Gathered apart from p because the parameter count, and in the v2 form the registers and
        // flags, come before the names.
        std::vector<std::uint8_t> params;
        std::uint16_t count = 0;
        while (!atLineEnd()) {
            std::string param = name("parameter");
            ++count;
            if (!v2) {
                putString(params, param);
                continue;
            }
            std::uint8_t reg = 0;
            // n:r2 gives register 2 and the name n. Without the suffix the register byte stays 0.
            // In the v1 form this is not looked for, and the whole word is the name.
            if (auto colon = param.rfind(":r"); colon != std::string::npos) {
                auto r = parseInteger(std::string_view(param).substr(colon + 2), 0, 255);
                if (!r) fail("bad parameter register in '" + param + "'");
                reg = static_cast<std::uint8_t>(*r);
                param.resize(colon);
            }
            params.push_back(reg);
            putString(params, param);
        }
        put16(p, count);
        if (v2) {
            p.push_back(registers);
            put16(p, flags);
        }
        p.insert(p.end(), params.begin(), params.end());
        put16(p, 0);
        const std::size_t payload = record(v2 ? 0x8E : 0x9B, p);
        // The body size is the last two bytes of the payload. For "definefunction f a b" the
        // payload is 10 bytes, so the size sits 8 bytes into it.
        patch16(payload + p.size() - 2, nestedBody(), "function body");
    }

    void tryRecord() {
        // A flag byte, then three 16-bit sizes: try at 1, catch at 3, finally at 5. Sizes of
        // absent parts stay 0.
        std::vector<std::uint8_t> p(7, 0);
        // Only a bare word selects a register; a quoted "r:1" is taken as a variable name.
        if (peek().kind == Token::Word && peek().text.starts_with("r:")) {
            auto r = parseInteger(std::string_view(next().text).substr(2), 0, 255);
            if (!r) fail("bad catch register");
            p[0] = 4;
            p.push_back(static_cast<std::uint8_t>(*r));
        } else {
            // With no name the empty string is still written as its zero byte.
            putString(p, peek().kind == Token::Open ? std::string() : name("catch name"));
        }
        const std::size_t at = record(0x8F, p);
        patch16(at + 1, nestedBody(), "try body");
        // The order is fixed: the bodies follow one another in the output, and a catch after
        // finally is not picked up.
        for (const auto& [keyword, flag, field] : {std::tuple{"catch", 1, 3}, std::tuple{"finally", 2, 5}}) {
            const std::size_t save = pos_;
            skipNewlines();
            if (peek().kind == Token::Word && peek().text == keyword) {
                next();
                // OR keeps the bit set earlier for a register: "try r:3" with a catch has flags 4
                // | 1 = 5.
                out_[at] |= static_cast<std::uint8_t>(flag);
                patch16(at + static_cast<std::size_t>(field), nestedBody(), keyword);
            } else {
                // Newlines were skipped only to look for the keyword. They are given back so that
                // statement() still finds its line ended; otherwise the next record would count as
                // an unexpected operand.
                pos_ = save;
            }
        }
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    // Grows only at the end, and patches overwrite in place, so offsets held in labels_ and
    // fixups_ stay right.
    std::vector<std::uint8_t> out_;
    std::map<std::string, std::size_t> labels_;
    std::vector<Fixup> fixups_;
};

}  // namespace

// The tokenizer runs inside the try as well, so its errors are reported in the same way as the
// parser's.
Assembly assemble(std::string_view source) {
    Assembly result;
    try {
        result.bytes = Assembler(tokenize(source)).run();
    } catch (const Failure& f) {
        result.bytes.clear();
        result.error = f.message;
        result.line = f.line;
    }
    return result;
}

}  // namespace script_test
