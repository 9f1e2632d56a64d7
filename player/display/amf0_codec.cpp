/*
 * Converts between a Document and its AMF0 bytes with a recursive Writer and a recursive Reader.
 * Both number complex values in the order they are first met, containers before their contents,
 * and a reference on the wire is simply that number. The two sides must therefore assign numbers
 * at the same points, or references would lead to the wrong value. Any status other than Ok
 * travels straight up the recursion, and encode and decode then hand out no partial result.
 */
#include "player/display/amf0_codec.h"

#include <bit>
#include <cstring>
#include <limits>
#include <optional>

namespace player::amf0 {
namespace {

constexpr std::size_t MAX_SHORT = 0xFFFF;
// Marks a complex not written yet. Real reference numbers end at 65535, so they cannot collide
// with it.
constexpr std::uint32_t NO_REFERENCE = std::numeric_limits<std::uint32_t>::max();

class Writer {
public:
    // Keeps a reference to the document, which must outlive the writer, and one slot per complex
    // for its number.
    explicit Writer(const Document& d) : doc_(d), written_(d.complexes.size(), NO_REFERENCE) {}

    // The top-level members are written without an object marker and take no reference number, so
    // the first complex among them gets number 0.
    EncodeStatus run() {
        if (EncodeStatus s = members(doc_.members, 0); s != EncodeStatus::Ok) return s;
        end();
        return EncodeStatus::Ok;
    }
    std::vector<std::uint8_t>& bytes() { return out_; }

private:
    void u8(std::uint8_t v) { out_.push_back(v); }
    // Multi-byte numbers go out high byte first: 0x0102 becomes 01 02. u32 and f64 build on this
    // order.
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v >> 8));
        u8(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v >> 16));
        u16(static_cast<std::uint16_t>(v));
    }
    // Writes the bit pattern rather than a converted value, so negative zero and infinities
    // survive; 1.0 becomes 3F F0 and six zero bytes.
    void f64(double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        u32(static_cast<std::uint32_t>(bits >> 32));
        u32(static_cast<std::uint32_t>(bits));
    }
    void raw(const std::string& s) { out_.insert(out_.end(), s.begin(), s.end()); }
    void end() {
        u16(0);
        u8(marker::ObjectEnd);
    }

    // Writes names and values but not the end marker, which the caller adds after success.
    EncodeStatus members(const std::vector<Member>& list, int depth) {
        for (const Member& m : list) {
            if (m.name.size() > MAX_SHORT) return EncodeStatus::NameTooLong;
            u16(static_cast<std::uint16_t>(m.name.size()));
            raw(m.name);
            if (EncodeStatus s = value(m.value, depth); s != EncodeStatus::Ok) return s;
        }
        return EncodeStatus::Ok;
    }

    EncodeStatus value(const Value& v, int depth) {
        switch (v.type) {
        case Value::Type::Number:
            u8(marker::Number);
            f64(v.number);
            return EncodeStatus::Ok;
        case Value::Type::Boolean:
            u8(marker::Boolean);
            u8(v.boolean ? 1 : 0);
            return EncodeStatus::Ok;
        case Value::Type::String:
            // A text of 65535 bytes still fits the short form; from 65536 on it needs the marker
            // with a 32-bit length.
            if (v.text.size() > MAX_SHORT) {
                u8(marker::LongString);
                u32(static_cast<std::uint32_t>(v.text.size()));
            } else {
                u8(marker::String);
                u16(static_cast<std::uint16_t>(v.text.size()));
            }
            raw(v.text);
            return EncodeStatus::Ok;
        case Value::Type::Null:
            u8(marker::Null);
            return EncodeStatus::Ok;
        case Value::Type::Undefined:
            u8(marker::Undefined);
            return EncodeStatus::Ok;
        case Value::Type::Xml:
            u8(marker::Xml);
            u32(static_cast<std::uint32_t>(v.text.size()));
            raw(v.text);
            return EncodeStatus::Ok;
        case Value::Type::Complex:
            // Only complex values add a level: one held by a top-level member is at depth 1, so
            // 256 levels pass and the next is refused. Reader counts the same way.
            return complex(v.complex, depth + 1);
        }
        return EncodeStatus::Ok;
    }

    EncodeStatus complex(std::uint32_t index, int depth) {
        if (index >= doc_.complexes.size()) return EncodeStatus::BadIndex;
        // Tested before the depth, since a reference opens no new level. This is also what ends
        // the recursion on cyclic data.
        if (written_[index] != NO_REFERENCE) {
            u8(marker::Reference);
            u16(static_cast<std::uint16_t>(written_[index]));
            return EncodeStatus::Ok;
        }
        if (depth > MAX_NESTING) return EncodeStatus::TooDeep;
        // References have 16 bits, so numbers 0 to 65535 are usable and the 65537th complex fails,
        // even if nothing would refer to it.
        if (nextReference_ > MAX_SHORT) return EncodeStatus::TooManyObjects;
        // Assigned before the members are written, so that an object containing itself finds its
        // own number. If it is the first complex, the inner mention becomes 07 00 00. Dates take a
        // number as well.
        written_[index] = nextReference_++;
        const Complex& c = doc_.complexes[index];
        switch (c.kind) {
        case Complex::Kind::Date:
            u8(marker::Date);
            f64(c.time);
            u16(0);  // time zone: the time value is UTC already
            return EncodeStatus::Ok;
        case Complex::Kind::Array:
            u8(marker::EcmaArray);
            u32(c.arrayLength);
            break;
        case Complex::Kind::Object:
            u8(marker::Object);
            break;
        }
        if (EncodeStatus s = members(c.members, depth); s != EncodeStatus::Ok) return s;
        end();
        return EncodeStatus::Ok;
    }

    const Document& doc_;
    std::vector<std::uint32_t> written_;  // reference index of each complex once written
    std::uint32_t nextReference_ = 0;
    std::vector<std::uint8_t> out_;
};

// Reads with a position that never passes the end of the input. The fixed-size readers do not
// check bounds themselves, so each use needs a has() for the full size first.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}

    // The document must arrive without complexes, because references count from the start of that
    // list. Complexes are added while reading, the top-level members only at the end.
    DecodeStatus run(Document& doc) {
        doc_ = &doc;
        std::vector<Member> top;
        if (DecodeStatus s = members(top, 0); s != DecodeStatus::Ok) return s;
        doc.members = std::move(top);
        return DecodeStatus::Ok;
    }

private:
    // Compares with what is left instead of adding n to the position, so a huge length cannot wrap
    // around.
    bool has(std::size_t n) const { return in_.size() - pos_ >= n; }
    std::uint8_t u8() { return in_[pos_++]; }
    std::uint16_t u16() {
        const auto v = static_cast<std::uint16_t>((in_[pos_] << 8) | in_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    std::uint32_t u32() {
        // Read in a statement of its own: the operands of | have no fixed order of evaluation, and
        // two reads in one expression could swap the halves. f64 does the same.
        const std::uint32_t high = u16();
        return (high << 16) | u16();
    }
    double f64() {
        const std::uint64_t high = u32();
        return std::bit_cast<double>((high << 32) | u32());
    }
    std::optional<std::string> text(std::size_t length) {
        // Checked before the string is built, so a false length near 4 GB fails without allocating
        // anything.
        if (!has(length)) return std::nullopt;
        std::string s(reinterpret_cast<const char*>(in_.data() + pos_), length);
        pos_ += length;
        return s;
    }

    // Members up to and including the end marker.
    DecodeStatus members(std::vector<Member>& list, int depth) {
        for (;;) {
            if (!has(2)) return DecodeStatus::Truncated;
            const std::uint16_t length = u16();
            auto name = text(length);
            if (!name) return DecodeStatus::Truncated;
            if (!has(1)) return DecodeStatus::Truncated;
            // An empty name alone does not end the list; only one followed by the end marker does.
            // The marker is looked at without being consumed, so that value() can still read it
            // when the empty name belongs to a member.
            if (length == 0 && in_[pos_] == marker::ObjectEnd) {
                ++pos_;
                return DecodeStatus::Ok;
            }
            Member m{std::move(*name), {}};
            if (DecodeStatus s = value(m.value, depth); s != DecodeStatus::Ok) return s;
            list.push_back(std::move(m));
        }
    }

    DecodeStatus value(Value& v, int depth) {
        if (!has(1)) return DecodeStatus::Truncated;
        const std::uint8_t kind = u8();
        switch (kind) {
        case marker::Number:
            if (!has(8)) return DecodeStatus::Truncated;
            v = Value::ofNumber(f64());
            return DecodeStatus::Ok;
        case marker::Boolean:
            if (!has(1)) return DecodeStatus::Truncated;
            v = Value::ofBoolean(u8() != 0);
            return DecodeStatus::Ok;
        case marker::String:
        case marker::LongString:
        case marker::Xml: {
            // Only the String marker has a 2-byte length; LongString and Xml have 4 bytes.
            const std::size_t size = kind == marker::String ? 2 : 4;
            if (!has(size)) return DecodeStatus::Truncated;
            const std::size_t length = size == 2 ? u16() : u32();
            auto s = text(length);
            if (!s) return DecodeStatus::Truncated;
            v = kind == marker::Xml ? Value::ofXml(std::move(*s)) : Value::ofString(std::move(*s));
            return DecodeStatus::Ok;
        }
        case marker::Null:
            v = Value::ofNull();
            return DecodeStatus::Ok;
        case marker::Undefined:
            v = Value::ofUndefined();
            return DecodeStatus::Ok;
        case marker::Reference: {
            if (!has(2)) return DecodeStatus::Truncated;
            const std::uint16_t index = u16();
            // The list holds exactly the complexes begun so far, including containers still being
            // read. With three entries, indexes 0 to 2 are accepted and 3 is not.
            if (index >= doc_->complexes.size()) return DecodeStatus::BadReference;
            v = Value::ofComplex(index);
            return DecodeStatus::Ok;
        }
        case marker::Date: {
            // Eight bytes of time and two of time zone, checked together.
            if (!has(10)) return DecodeStatus::Truncated;
            const double time = f64();
            u16();  // time zone, not needed: the time value is UTC
            v = Value::ofComplex(add(Complex{Complex::Kind::Date, {}, 0, time}));
            return DecodeStatus::Ok;
        }
        case marker::Object:
        case marker::EcmaArray: {
            if (depth + 1 > MAX_NESTING) return DecodeStatus::TooDeep;
            Complex c;
            if (kind == marker::EcmaArray) {
                if (!has(4)) return DecodeStatus::Truncated;
                c.kind = Complex::Kind::Array;
                c.arrayLength = u32();
            }
            // The index is taken before the members are read: they may refer to it.
            const std::uint32_t index = add(std::move(c));
            // Collected outside the document because nested values append to complexes and can
            // move its entries; a reference to this entry's members would not survive that. The
            // entry is found again by index afterwards.
            std::vector<Member> list;
            if (DecodeStatus s = members(list, depth + 1); s != DecodeStatus::Ok) return s;
            doc_->complexes[index].members = std::move(list);
            v = Value::ofComplex(index);
            return DecodeStatus::Ok;
        }
        default:
            return DecodeStatus::BadMarker;
        }
    }

    // Appends in reading order, so the returned index is also the number that later references
    // use.
    std::uint32_t add(Complex c) {
        doc_->complexes.push_back(std::move(c));
        return static_cast<std::uint32_t>(doc_->complexes.size() - 1);
    }

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    Document* doc_ = nullptr;
};

}  // namespace

EncodeResult encode(const Document& document) {
    Writer w(document);
    EncodeResult r;
    r.status = w.run();
    // After a failure the bytes written so far stay behind in the writer and the result is empty.
    if (r.status == EncodeStatus::Ok) r.bytes = std::move(w.bytes());
    return r;
}

DecodeResult decode(std::span<const std::uint8_t> bytes) {
    DecodeResult r;
    Reader reader(bytes);
    r.status = reader.run(r.document);
    // Complexes are added before their members are known to be complete, so a failed read leaves
    // fragments that are cleared here.
    if (r.status != DecodeStatus::Ok) r.document = Document{};
    return r;
}

}  // namespace player::amf0
