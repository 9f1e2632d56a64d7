// The stored form of shared objects: exact bytes of a small document, round trips of every value
// kind, shared and cyclic objects written once, and hostile bytes that must end in a status.
#include "player/display/amf0_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace player::amf0;
using Bytes = std::vector<std::uint8_t>;

// Checks encode and decode against bytes written by hand, against each other and on malformed
// input. A Document keeps its objects, arrays and dates in one flat list, complexes, and values
// point into it by index, which is how sharing and cycles are expressed. The encoder writes a
// complex value where it first meets it and a short reference afterwards. Round trips go through
// encoded, which expects an Ok status, and then decode; the refusal tests call encode directly. A
// decode that fails hands back an empty document.
Bytes encoded(const Document& d) {
    EncodeResult r = encode(d);
    EXPECT_EQ(r.status, EncodeStatus::Ok);
    return r.bytes;
}

TEST(Amf0Codec, SmallDocumentHasTheExpectedBytes) {
    Document d;
    d.members.push_back({"n", Value::ofNumber(1.5)});
    d.members.push_back({"s", Value::ofString("hi")});
    d.members.push_back({"b", Value::ofBoolean(true)});
    d.members.push_back({"z", Value::ofNull()});
    d.members.push_back({"u", Value::ofUndefined()});
    // Each member is a two-byte name length, high byte first, the name, a marker and the payload.
    // No member count is stored: an empty name followed by 9 ends the list.
    const Bytes want = {0, 1, 'n', 0x00, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0,  // 1.5
                        0, 1, 's', 0x02, 0, 2, 'h', 'i',                 //
                        0, 1, 'b', 0x01, 1,                              //
                        0, 1, 'z', 0x05,                                 //
                        0, 1, 'u', 0x06,                                 //
                        0, 0, 0x09};
    EXPECT_EQ(encoded(d), want);
}

TEST(Amf0Codec, EmptyDocumentIsTheEndMarker) { EXPECT_EQ(encoded(Document{}), (Bytes{0, 0, 9})); }

TEST(Amf0Codec, NumbersRoundTripBitForBit) {
    const double values[] = {0.0, -0.0, -1, 0.5, 123456789, 0.001, 1e300, -1e-300,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min()};
    for (double v : values) {
        Document d;
        d.members.push_back({"x", Value::ofNumber(v)});
        const DecodeResult r = decode(encoded(d));
        ASSERT_EQ(r.status, DecodeStatus::Ok);
        ASSERT_EQ(r.document.members.size(), 1u);
        // -0.0 compares equal to 0.0, so the value check alone would accept a lost sign.
        EXPECT_EQ(std::signbit(r.document.members[0].value.number), std::signbit(v));
        EXPECT_EQ(r.document.members[0].value.number, v);
    }
    Document nan;
    nan.members.push_back({"x", Value::ofNumber(std::nan(""))});
    // NaN is unequal even to itself, so it cannot go in the table above.
    EXPECT_TRUE(std::isnan(decode(encoded(nan)).document.members[0].value.number));
}

TEST(Amf0Codec, LongStringsUseTheLongMarker) {
    for (std::size_t length : {std::size_t{0}, std::size_t{65535}, std::size_t{65536}, std::size_t{100000}}) {
        Document d;
        d.members.push_back({"s", Value::ofString(std::string(length, 'q'))});
        const Bytes bytes = encoded(d);
        // Byte 3 is the value's marker, after two length bytes and the one-letter name. A 16-bit
        // length reaches 65535, so 65536 is the first to need the long form.
        EXPECT_EQ(bytes[3], length > 65535 ? marker::LongString : marker::String) << length;
        const DecodeResult r = decode(bytes);
        ASSERT_EQ(r.status, DecodeStatus::Ok);
        EXPECT_EQ(r.document.members[0].value.text.size(), length);
        // The long form exists only in the bytes; once decoded, both kinds are plain strings.
        EXPECT_EQ(r.document.members[0].value.type, Value::Type::String);
    }
}

TEST(Amf0Codec, NestedArraysDatesAndXmlRoundTrip) {
    Document d;
    // The length 7 is deliberately unlike the three members: it has to be stored itself, since it
    // could not be counted back from them.
    Complex array{Complex::Kind::Array, {{"0", Value::ofString("a")}, {"1", Value::ofComplex(1)}, {"k", Value::ofBoolean(false)}}, 7, 0};
    Complex object{Complex::Kind::Object, {{"deep", Value::ofComplex(2)}}, 0, 0};
    Complex date{Complex::Kind::Date, {}, 0, 1234567890123.0};
    // The order fixes the indices used above and below: the array at 0 holds the object at 1,
    // which holds the date at 2.
    d.complexes = {array, object, date};
    d.members.push_back({"list", Value::ofComplex(0)});
    d.members.push_back({"doc", Value::ofXml("<a b=\"1\"/>")});
    const DecodeResult r = decode(encoded(d));
    ASSERT_EQ(r.status, DecodeStatus::Ok);
    const Document& back = r.document;
    ASSERT_EQ(back.complexes.size(), 3u);
    // The decoded values' own indices are followed from here on, so the test does not depend on
    // how the decoder numbers its list.
    const Complex& list = back.complexes[back.members[0].value.complex];
    EXPECT_EQ(list.kind, Complex::Kind::Array);
    EXPECT_EQ(list.arrayLength, 7u);
    ASSERT_EQ(list.members.size(), 3u);
    EXPECT_EQ(list.members[2].name, "k");
    const Complex& inner = back.complexes[list.members[1].value.complex];
    const Complex& when = back.complexes[inner.members[0].value.complex];
    EXPECT_EQ(when.kind, Complex::Kind::Date);
    EXPECT_EQ(when.time, 1234567890123.0);
    EXPECT_EQ(back.members[1].value.type, Value::Type::Xml);
    EXPECT_EQ(back.members[1].value.text, "<a b=\"1\"/>");
}

TEST(Amf0Codec, SharedAndCyclicObjectsAreWrittenOnceAndReferred) {
    // 0: {self: 0, other: 1}, 1: {}; the document holds 0 twice and 1 once more.
    Document d;
    d.complexes.push_back({Complex::Kind::Object, {{"self", Value::ofComplex(0)}, {"other", Value::ofComplex(1)}}, 0, 0});
    d.complexes.push_back({Complex::Kind::Object, {}, 0, 0});
    d.members = {{"a", Value::ofComplex(0)}, {"b", Value::ofComplex(0)}, {"c", Value::ofComplex(1)}};
    const Bytes bytes = encoded(d);
    // A reference is 0x07 and a two-byte number, counted in the order objects are begun. Object 0
    // has to get its number before its members are written, or "self" would have nothing to refer
    // to.
    const Bytes want = {0, 1, 'a', 0x03,                  // object 0
                        0, 4, 's', 'e', 'l', 'f', 0x07, 0, 0,  // reference to itself
                        0, 5, 'o', 't', 'h', 'e', 'r', 0x03, 0, 0, 9,  // object 1, written here
                        0, 0, 9,                                        // end of object 0
                        0, 1, 'b', 0x07, 0, 0,                          // a again
                        0, 1, 'c', 0x07, 0, 1,                          // object 1 again
                        0, 0, 9};
    EXPECT_EQ(bytes, want);
    const DecodeResult r = decode(bytes);
    ASSERT_EQ(r.status, DecodeStatus::Ok);
    const auto& m = r.document.members;
    ASSERT_EQ(m.size(), 3u);
    // Equal indices mean that "a" and "b" are one decoded object and not two equal copies.
    EXPECT_EQ(m[0].value.complex, m[1].value.complex);
    const Complex& first = r.document.complexes[m[0].value.complex];
    EXPECT_EQ(first.members[0].value.complex, m[0].value.complex);  // the cycle survives
    EXPECT_EQ(first.members[1].value.complex, m[2].value.complex);
}

TEST(Amf0Codec, EncoderRefusesWhatCannotBeRead) {
    Document tooDeep;
    // Builds a chain where object i holds object i + 1. This loop adds MAX_NESTING + 1 links and
    // the empty object after it ends the chain, MAX_NESTING + 2 levels in all.
    for (int i = 0; i <= MAX_NESTING; ++i) {
        tooDeep.complexes.push_back({Complex::Kind::Object, {{"x", Value::ofComplex(static_cast<std::uint32_t>(i + 1))}}, 0, 0});
    }
    // Gives the last link a valid index, so that depth is the only thing wrong with the document.
    tooDeep.complexes.push_back({});
    tooDeep.members.push_back({"top", Value::ofComplex(0)});
    EXPECT_EQ(encode(tooDeep).status, EncodeStatus::TooDeep);

    Document deepest;  // exactly MAX_NESTING levels: written and read back
    for (int i = 0; i < MAX_NESTING - 1; ++i) {
        deepest.complexes.push_back({Complex::Kind::Object, {{"x", Value::ofComplex(static_cast<std::uint32_t>(i + 1))}}, 0, 0});
    }
    deepest.complexes.push_back({});
    deepest.members.push_back({"top", Value::ofComplex(0)});
    const EncodeResult ok = encode(deepest);
    ASSERT_EQ(ok.status, EncodeStatus::Ok);
    EXPECT_EQ(decode(ok.bytes).status, DecodeStatus::Ok);

    Document longName;
    // Names have a 16-bit length and, unlike string values, no long form, so 65536 characters are
    // one too many.
    longName.members.push_back({std::string(65536, 'n'), Value::ofNull()});
    EXPECT_EQ(encode(longName).status, EncodeStatus::NameTooLong);

    Document badIndex;
    // The document has no complexes at all, so index 3 points at nothing.
    badIndex.members.push_back({"x", Value::ofComplex(3)});
    EXPECT_EQ(encode(badIndex).status, EncodeStatus::BadIndex);
}

TEST(Amf0Codec, EveryTruncationOfAValidDocumentIsReported) {
    Document d;
    d.complexes.push_back({Complex::Kind::Array, {{"0", Value::ofNumber(2)}, {"s", Value::ofString("xyz")}}, 1, 0});
    d.complexes.push_back({Complex::Kind::Date, {}, 0, 5});
    // The members cover an array, a date, XML, a reference ("r" repeats complex 0) and a boolean,
    // so the cuts below fall inside each of these forms.
    d.members = {{"a", Value::ofComplex(0)}, {"d", Value::ofComplex(1)}, {"x", Value::ofXml("<r/>")},
                 {"r", Value::ofComplex(0)}, {"t", Value::ofBoolean(true)}};
    const Bytes whole = encoded(d);
    ASSERT_EQ(decode(whole).status, DecodeStatus::Ok);
    // Stops one short of the full size, which is valid. Even the longest part lacks the final 9,
    // so no part can pass as complete.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        const DecodeResult r = decode(part);
        EXPECT_EQ(r.status, DecodeStatus::Truncated) << n;
        EXPECT_TRUE(r.document.members.empty());
    }
}

TEST(Amf0Codec, HostileBytesEndInAStatus) {
    struct Case {
        const char* what;
        Bytes bytes;
        DecodeStatus want;
    };
    // These 1200 bytes open objects and never close them. Expecting TooDeep, not Truncated, means
    // the depth has to be checked on the way down, before the input runs out.
    Bytes bomb;  // 300 nested objects
    for (int i = 0; i < 300; ++i) bomb.insert(bomb.end(), {0, 1, 'o', 0x03});
    // A stated length is held against the bytes that are left, so 0xFFFF followed by a single 'a'
    // is Truncated. In the second reference case one object has been read, number 0, so 1 is the
    // first number out of range.
    const Case cases[] = {
        {"unknown marker", {0, 1, 'x', 0x04, 0, 0, 9}, DecodeStatus::BadMarker},
        {"strict array marker", {0, 1, 'x', 0x0A, 0, 0, 0, 0, 0, 0, 9}, DecodeStatus::BadMarker},
        {"reference before any object", {0, 1, 'x', 0x07, 0, 0, 0, 0, 9}, DecodeStatus::BadReference},
        {"reference past the objects", {0, 1, 'x', 0x03, 0, 0, 9, 0, 1, 'y', 0x07, 0, 1, 0, 0, 9}, DecodeStatus::BadReference},
        {"string longer than the input", {0, 1, 'x', 0x02, 0xFF, 0xFF, 'a'}, DecodeStatus::Truncated},
        {"long string of 4 GiB", {0, 1, 'x', 0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, DecodeStatus::Truncated},
        {"xml of 4 GiB", {0, 1, 'x', 0x0F, 0xFF, 0xFF, 0xFF, 0xF0}, DecodeStatus::Truncated},
        {"name longer than the input", {0xFF, 0xFF, 'n'}, DecodeStatus::Truncated},
        {"nesting past the limit", bomb, DecodeStatus::TooDeep},
        {"no end marker", {0, 1, 'x', 0x05}, DecodeStatus::Truncated},
        {"empty input", {}, DecodeStatus::Truncated},
        {"end marker with a wrong kind", {0, 0, 0x08}, DecodeStatus::Truncated},
    };
    for (const Case& c : cases) {
        const DecodeResult r = decode(c.bytes);
        EXPECT_EQ(r.status, c.want) << c.what;
        EXPECT_TRUE(r.document.members.empty() && r.document.complexes.empty()) << c.what;
    }
}

TEST(Amf0Codec, BytesAfterTheEndMarkerAreIgnored) {
    // The document ends with the 9 in the eighth byte; the two 0xEE bytes behind it affect neither
    // the status nor the member count.
    const DecodeResult r = decode(Bytes{0, 1, 'k', 0x01, 0, 0, 0, 9, 0xEE, 0xEE});
    ASSERT_EQ(r.status, DecodeStatus::Ok);
    ASSERT_EQ(r.document.members.size(), 1u);
    EXPECT_FALSE(r.document.members[0].value.boolean);
}

}  // namespace
