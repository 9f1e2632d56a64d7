// The byte format of stored shared objects: AMF0 values in a document of named members. A document
// is the members of one object followed by the end marker 00 00 09; objects, arrays and dates can be
// shared and cyclic, written once and referred to later by their index in writing order.
//
// The model here is plain data (no script objects): the shared-object class captures a script
// object into a Document and builds script objects from one. decode() trusts nothing: every read is
// bounds-checked, references must point at something already read, nesting is bounded, and a
// malformed input gives a status, never a crash. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace player::amf0 {

namespace marker {
inline constexpr std::uint8_t Number = 0x00;
inline constexpr std::uint8_t Boolean = 0x01;
inline constexpr std::uint8_t String = 0x02;
inline constexpr std::uint8_t Object = 0x03;
inline constexpr std::uint8_t Null = 0x05;
inline constexpr std::uint8_t Undefined = 0x06;
inline constexpr std::uint8_t Reference = 0x07;
inline constexpr std::uint8_t EcmaArray = 0x08;
inline constexpr std::uint8_t ObjectEnd = 0x09;
inline constexpr std::uint8_t Date = 0x0B;
inline constexpr std::uint8_t LongString = 0x0C;
inline constexpr std::uint8_t Xml = 0x0F;
}  // namespace marker

// Objects nested deeper than this are neither written nor read (a hostile file cannot exhaust the
// stack, and what is written can always be read back).
inline constexpr int MAX_NESTING = 256;

struct Value {
    enum class Type : std::uint8_t { Number, Boolean, String, Null, Undefined, Complex, Xml };
    Type type = Type::Undefined;
    double number = 0;
    bool boolean = false;
    std::string text;           // String and Xml: UTF-8
    std::uint32_t complex = 0;  // Complex: index into Document::complexes

    static Value ofNumber(double n) { return {Type::Number, n, false, {}, 0}; }
    static Value ofBoolean(bool b) { return {Type::Boolean, 0, b, {}, 0}; }
    static Value ofString(std::string s) { return {Type::String, 0, false, std::move(s), 0}; }
    static Value ofNull() { return {Type::Null, 0, false, {}, 0}; }
    static Value ofUndefined() { return {}; }
    static Value ofComplex(std::uint32_t index) { return {Type::Complex, 0, false, {}, index}; }
    static Value ofXml(std::string s) { return {Type::Xml, 0, false, std::move(s), 0}; }
};

struct Member {
    std::string name;  // UTF-8
    Value value;
};

// An object, an array (its elements are members named by their index) or a date.
struct Complex {
    enum class Kind : std::uint8_t { Object, Array, Date };
    Kind kind = Kind::Object;
    std::vector<Member> members;
    std::uint32_t arrayLength = 0;  // Array
    double time = 0;                // Date: ms since 1970 UTC
};

// The top-level members and every complex value they reach; a complex may be reached from several
// places (and from itself).
struct Document {
    std::vector<Member> members;
    std::vector<Complex> complexes;
};

enum class EncodeStatus : std::uint8_t {
    Ok,
    NameTooLong,     // a member name of more than 65535 bytes
    TooManyObjects,  // more shared values than a reference can count
    TooDeep,         // nesting past MAX_NESTING
    BadIndex,        // a Complex value that names no entry of the document
};

struct EncodeResult {
    EncodeStatus status = EncodeStatus::Ok;
    std::vector<std::uint8_t> bytes;
};

// Writes the document's members and the end marker. Each complex is written where it is first
// met, later meetings become references.
EncodeResult encode(const Document& document);

enum class DecodeStatus : std::uint8_t {
    Ok,
    Truncated,     // the input ends inside a value or before the end marker
    BadMarker,     // a marker this format does not have
    BadReference,  // a reference to a value not read yet
    TooDeep,       // nesting past MAX_NESTING
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::Ok;
    Document document;  // complete only when status is Ok
};

// Reads a document; bytes after its end marker are ignored.
DecodeResult decode(std::span<const std::uint8_t> bytes);

}  // namespace player::amf0
