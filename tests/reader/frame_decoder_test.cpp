/*
 * Checks decodeFrame on containers built in memory, comparing both the pixels and the exact text
 * printed. Generated values are stored in a chosen byte order by frame16 or frame32, decoded
 * through decode, and compared with the same values expanded by the reader's own functions. Some
 * faults are only reported and decoding goes on, while others yield no frame, so the tests look at
 * the message and the result separately. Streams with missing, broken or partial blocks are put
 * together block by block instead.
 */
#include "reader/frame_decoder.h"

#include <gtest/gtest.h>

#include <optional>

#include "container/zarp_format.h"
#include "container_fixture.h"
#include "reader/assertion_report.h"
#include "reader/pixel_expansion.h"

namespace zarp {
namespace {

using testing::assertionCount;
using testing::Bytes;
using testing::container;
using testing::pixelStream;
using testing::printedBy;

// The values depend only on index plus seed, so a failure can be repeated. Neighbouring values
// differ, which makes a shifted or repeated pixel visible. Seeds further apart than n give
// sequences taken from separate index ranges.
std::vector<std::uint16_t> values16(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint16_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint16_t>(((i + seed) * 2654435761u) >> 13);
    return out;
}

// The multiplier is odd, so the low 32 bits differ for each index, and the XOR keeps them
// different. Pixels that trade places therefore cannot compare equal.
std::vector<std::uint32_t> values32(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint32_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint32_t>((i + seed) * 2654435761u) ^ 0x5A3C00FFu;
    return out;
}

// Any tag other than exactly "55X5" is expanded as 565, so callers may pass "565" without the
// trailing space of the stored tag.
std::vector<std::uint32_t> expected(std::string_view tag, const std::vector<std::uint16_t>& v) {
    std::vector<std::uint32_t> out;
    for (std::uint16_t x : v) out.push_back(tag == "55X5" ? expand55X5(x) : expand565(x));
    return out;
}

// One-frame container of 16-bit values.
Bytes frame16(std::string_view tag, char order, std::uint32_t width, std::uint32_t height,
              const std::vector<std::uint16_t>& v) {
    return container(width, height, {{"BMP0", pixelStream(tag, order, testing::store16(v, order), width * 2)}});
}

// The last argument of pixelStream is the row size in bytes: 9 pixels of four bytes give 36.
Bytes frame32(char order, std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& v) {
    return container(width, height, {{"BMP0", pixelStream("ARGB", order, testing::store32(v, order), width * 4)}});
}

// The result of one decode with everything it printed. An empty frame means that the decoder gave
// none, and printed then tells why.
struct Decoded {
    std::optional<DecodedFrame> frame;
    std::string printed;
};

Decoded decode(const Bytes& file, std::int32_t index = 0) {
    Decoded d;
    d.printed = printedBy([&] { d.frame = decodeFrame(file, index); });
    return d;
}

TEST(FrameDecoder, SixteenBitFramesInBothByteOrders) {
    for (std::string_view tag : {"565 ", "55X5"}) {
        for (char order : {'B', 'L'}) {
            SCOPED_TRACE(::testing::Message() << tag << order);
            const auto v = values16(7 * 5, 1);
            const Decoded d = decode(frame16(tag, order, 7, 5, v));
            ASSERT_TRUE(d.frame);
            EXPECT_EQ(d.printed, "");
            EXPECT_EQ(d.frame->width, 7);
            EXPECT_EQ(d.frame->height, 5);
            EXPECT_EQ(d.frame->mode, MODE_ARGB8888);
            // The tag in the stream is "565 " with a space, so the choice is made by testing for
            // "55X5" and treating the rest as 565.
            EXPECT_EQ(d.frame->pixels, expected(tag.substr(0, 4) == "55X5" ? "55X5" : "565", v));
        }
    }
}

TEST(FrameDecoder, ArgbFramesInBothByteOrders) {
    for (char order : {'B', 'L'}) {
        SCOPED_TRACE(order);
        const auto v = values32(9 * 4, 3);
        const Decoded d = decode(frame32(order, 9, 4, v));
        ASSERT_TRUE(d.frame);
        EXPECT_EQ(d.printed, "");
        // 32-bit pixels are not expanded, so once the byte order is undone the output must equal
        // the input values themselves.
        EXPECT_EQ(d.frame->pixels, v);
    }
}

// Rows of the largest widths a block can hold: 8192 bytes, one row per block.
TEST(FrameDecoder, WidestStorableFramesDecode) {
    struct Case {
        const char* tag;
        char order;
        std::uint32_t width;
    };
    // 4096 pixels of two bytes and 2048 pixels of four bytes both make 8192. The printed text is
    // not compared here, because rows wider than 256 pixels are reported and the next test counts
    // those messages.
    for (const Case& c : {Case{"565 ", 'B', 4096}, Case{"55X5", 'L', 4096}, Case{"ARGB", 'B', 2048},
                          Case{"ARGB", 'L', 2048}}) {
        SCOPED_TRACE(::testing::Message() << c.tag << c.order << c.width);
        const std::uint32_t height = 3;
        Decoded d;
        if (std::string_view(c.tag) == "ARGB") {
            const auto v = values32(c.width * height, 5);
            d = decode(frame32(c.order, c.width, height, v));
            ASSERT_TRUE(d.frame);
            EXPECT_EQ(d.frame->pixels, v);
        } else {
            const auto v = values16(c.width * height, 5);
            d = decode(frame16(c.tag, c.order, c.width, height, v));
            ASSERT_TRUE(d.frame);
            EXPECT_EQ(d.frame->pixels, expected(c.tag[0] == '5' && c.tag[1] == '5' ? "55X5" : "565", v));
        }
    }
}

TEST(FrameDecoder, WideRowsAreReportedOncePerPreparation) {
    struct Case {
        const char* tag;
        char order;
        std::uint32_t width, height;
        int line399, line452;
    };
    const Case cases[] = {
        {"55X5", 'L', 300, 3, 4, 0},  // one preparation before the rows, one after each row
        {"565 ", 'L', 300, 2, 3, 0},  // the first row is prepared again once expansion is on
        {"565 ", 'B', 300, 2, 3, 1},  // ... and was byte-swapped before that
        {"ARGB", 'B', 300, 1, 0, 2},
        {"ARGB", 'L', 300, 2, 0, 0},
        {"55X5", 'B', 256, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tag << c.order << c.width);
        const bool argb = std::string_view(c.tag) == "ARGB";
        const auto v16 = values16(c.width * c.height, 9);
        const auto v32 = values32(c.width * c.height, 9);
        const Decoded d = decode(argb ? frame32(c.order, c.width, c.height, v32)
                                      : frame16(c.tag, c.order, c.width, c.height, v16));
        ASSERT_TRUE(d.frame);
        EXPECT_EQ(assertionCount(d.printed, LINE_WIDE_ROW_EXPANDED), c.line399);
        EXPECT_EQ(assertionCount(d.printed, LINE_WIDE_ROW_SWAPPED), c.line452);
        // Messages have no line break and each is 40 characters long, so the total length proves
        // that nothing else was printed: four messages must give 160 characters.
        EXPECT_EQ(d.printed.size(), (c.line399 + c.line452) * std::string("[BRISKO] assertion: ZarpDrawer, line 399").size());
        // The second character tells the 16-bit tags apart: '5' in "55X5", '6' in "565 ".
        EXPECT_EQ(d.frame->pixels, argb ? v32 : expected(c.tag[1] == '5' ? "55X5" : "565", v16));
    }
}

TEST(FrameDecoder, StreamHeaderFaults) {
    const auto v = values16(4 * 2, 2);
    const Bytes good = frame16("565 ", 'L', 4, 2, v);
    const std::size_t stream = 16 + 8;  // offset of the pixel stream in the file
    // Returns a copy of the good file with text written over the stream from offset at. Offsets 0
    // to 3 hold the tag, 4 to 6 the coder name and 7 the byte order; the nominal block size starts
    // at 8.
    auto with = [&](std::size_t at, std::string_view text) {
        Bytes f = good;
        std::copy(text.begin(), text.end(), f.begin() + static_cast<std::ptrdiff_t>(stream + at));
        return f;
    };
    Bytes bigNominal = good;
    // One more than the limit, so the comparison is tested right at its edge.
    writeBE32(bigNominal.data() + stream + 8, 8193);

    {  // 'X' is reported and read as little-endian
        const Decoded d = decode(with(7, "X"));
        ASSERT_TRUE(d.frame);
        EXPECT_EQ(d.printed, "[BRISKO] assertion: ZarpDrawer, line 490");
        EXPECT_EQ(d.frame->pixels, expected("565", v));
    }
    {  // a wrong coder name is reported, decoding goes on
        const Decoded d = decode(with(4, "LZO"));
        ASSERT_TRUE(d.frame);
        EXPECT_EQ(d.printed, "[BRISKO] assertion: ZarpDrawer, line 489");
        EXPECT_EQ(d.frame->pixels, expected("565", v));
    }
    {  // a nominal block size above 8192 is reported, decoding goes on
        const Decoded d = decode(bigNominal);
        ASSERT_TRUE(d.frame);
        EXPECT_EQ(d.printed, "[BRISKO] assertion: ZarpDrawer, line 519");
        EXPECT_EQ(d.frame->pixels, expected("565", v));
    }
    {  // "565" is recognised by three bytes
        const Decoded d = decode(with(0, "565X"));
        ASSERT_TRUE(d.frame);
        EXPECT_EQ(d.printed, "");
    }
    // Near misses of the known tags. "ARGb" shows that case matters and "55X " that the fourth
    // byte counts for this format, unlike for "565". Without a known format there is no way to
    // read the pixels, so no frame is returned.
    for (std::string_view tag : {"ARGb", "55X ", "56 5", "RGB5"}) {
        SCOPED_TRACE(tag);
        const Decoded d = decode(with(0, tag));
        EXPECT_FALSE(d.frame);
        EXPECT_EQ(d.printed, "[BRISKO] assertion: ZarpDrawer, line 515");
    }
}

TEST(FrameDecoder, FramesAreTheChunksStartingWithBMP) {
    const auto a = values16(2 * 2, 10), b = values16(2 * 2, 20);
    const Bytes file = container(2, 2, {{"BMPx", pixelStream("565 ", 'B', testing::store16(a, 'B'), 4)},
                                        {"NAME", {'n', 0}},
                                        {"BMP0", pixelStream("55X5", 'B', testing::store16(b, 'B'), 4)}});
    // The index counts only chunks whose tag starts with BMP: index 1 skips NAME and reaches the
    // second picture. Index 2 and index -1 fail with the same message.
    const Decoded first = decode(file, 0), second = decode(file, 1), third = decode(file, 2);
    ASSERT_TRUE(first.frame);
    ASSERT_TRUE(second.frame);
    EXPECT_EQ(first.frame->pixels, expected("565", a));
    EXPECT_EQ(second.frame->pixels, expected("55X5", b));
    EXPECT_FALSE(third.frame);
    EXPECT_EQ(third.printed, "[BRISKO] assertion: ZarpDrawer, line 531");
    const Decoded negative = decode(file, -1);
    EXPECT_FALSE(negative.frame);
    EXPECT_EQ(negative.printed, "[BRISKO] assertion: ZarpDrawer, line 531");

    Bytes noMagic = file;
    noMagic[0] = 'X';
    const Decoded bad = decode(noMagic, 0);
    ASSERT_TRUE(bad.frame);  // reported, then decoded anyway
    EXPECT_EQ(bad.printed, "[BRISKO] assertion: ZarpDrawer, line 243");
}

// A stream that ends early: the missing rows repeat the first row of the last block loaded, except
// for little-endian "ARGB", whose rows are used in place and so end the decode. A trailing block
// that does not decompress, or holds less than a row, holds no rows and leaves that row as it was.
TEST(FrameDecoder, MissingRowsRepeatTheFirstRowOfTheLastBlock) {
    // What follows the last good block: nothing, a block that breaks off, a block one byte short
    // of a row, or a block that decompresses to no bytes.
    enum class Tail { None, Malformed, PartialRow, EndMarkerOnly };
    struct Case {
        const char* tag;
        char order;
        Tail tail;
    };
    const Case cases[] = {{"565 ", 'B', Tail::None},       {"565 ", 'L', Tail::None},
                          {"55X5", 'L', Tail::None},       {"ARGB", 'B', Tail::None},
                          {"565 ", 'L', Tail::Malformed},  {"ARGB", 'B', Tail::Malformed},
                          {"55X5", 'B', Tail::PartialRow}, {"565 ", 'B', Tail::EndMarkerOnly}};
    const std::uint32_t width = 3, height = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tag << c.order << static_cast<int>(c.tail));
        const bool argb = std::string_view(c.tag) == "ARGB";
        const std::size_t pixelBytes = argb ? 4 : 2;
        const auto v16 = values16(width * height, 4);
        const auto v32 = values32(width * height, 4);
        // The raw bytes are cut into blocks by hand, because pixelStream would store all rows and
        // this test needs the last two left out.
        const Bytes raw = argb ? testing::store32(v32, c.order) : testing::store16(v16, c.order);
        const std::size_t row = width * pixelBytes;
        // Blocks of rows 0-1 and 2-3; rows 4 and 5 are never stored.
        std::vector<Bytes> blocks = {testing::literalBlock(std::span(raw).subspan(0, 2 * row)),
                                     testing::literalBlock(std::span(raw).subspan(2 * row, 2 * row))};
        // If bytes of the partial row were ever used, they would appear as 0x5A and not as the
        // repeated pixels expected below.
        const Bytes junk(row, 0x5A);
        switch (c.tail) {
            case Tail::None: break;
            case Tail::Malformed: blocks.push_back({0x80, 0x11, 0x00}); break;  // a literal, then runs out
            case Tail::PartialRow: blocks.push_back(testing::literalBlock(std::span(junk).first(row - 1))); break;
            case Tail::EndMarkerOnly: blocks.push_back(testing::literalBlock({})); break;
        }
        const Decoded d = decode(container(width, height, {{"BMP0", testing::streamWithBlocks(c.tag, c.order, 2 * row, blocks)}}));
        ASSERT_TRUE(d.frame);
        EXPECT_EQ(d.printed, "");
        std::vector<std::uint32_t> want = argb ? v32 : expected(c.tag[1] == '5' ? "55X5" : "565", v16);
        // The last good block holds rows 2 and 3, so its first row is row 2, starting at pixel 6.
        // It is copied over row 4 at pixel 12 and row 5 at pixel 15.
        for (std::size_t y = 4; y < height; ++y)
            std::copy_n(want.begin() + 2 * width, width, want.begin() + static_cast<std::ptrdiff_t>(y * width));
        EXPECT_EQ(d.frame->pixels, want);
    }

    const auto v = values32(width * height, 4);
    const Bytes raw = testing::store32(v, 'L');
    const Decoded little = decode(container(
        width, height,
        {{"BMP0", testing::streamWithBlocks("ARGB", 'L', 24, {testing::literalBlock(std::span(raw).first(4 * width * 4))})}}));
    EXPECT_FALSE(little.frame);
    EXPECT_EQ(little.printed, "[BRISKO] assertion: ZarpDrawer, line 557");
}

TEST(FrameDecoder, WidthZeroAndSizesThatCannotBeHeld) {
    {
        // Zero width is no error for 16-bit formats: even a stream without blocks gives a frame,
        // with no pixels in it.
        const Decoded d = decode(container(0, 3, {{"BMP0", testing::streamWithBlocks("565 ", 'B', 0, {})}}));
        ASSERT_TRUE(d.frame);
        EXPECT_TRUE(d.frame->pixels.empty());
    }
    {  // little-endian "ARGB" rows come from blocks, and a zero-width frame has none
        const Decoded d = decode(container(0, 3, {{"BMP0", testing::streamWithBlocks("ARGB", 'L', 0, {testing::literalBlock({})})}}));
        EXPECT_FALSE(d.frame);
        EXPECT_EQ(d.printed, "[BRISKO] assertion: ZarpDrawer, line 557");
    }
    struct Case {
        const char* name;
        std::uint32_t width, height;
        const char* tag;
    };
    // The first two are one pixel over the limit: 4097 * 2 = 8194 and 2049 * 4 = 8196 bytes. A row
    // of 4096 pixels does fit, but with 65536 rows the frame would take 1 GiB of output for 16
    // stored bytes. The last two sizes turn negative when read as signed 32-bit numbers.
    const Case refused[] = {
        {"row above 8192 bytes", 4097, 1, "565 "},
        {"ARGB row above 8192 bytes", 2049, 1, "ARGB"},
        {"header 100000 x 100000", 100000, 100000, "55X5"},
        {"4096 x 65536 from a few bytes", 4096, 65536, "565 "},
        {"negative height", 4, 0x80000000u, "565 "},
        {"negative width", 0xFFFFFFFFu, 2, "ARGB"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const Bytes file = container(c.width, c.height, {{"BMP0", pixelStream(c.tag, 'B', Bytes(16, 0xAB), 16)}});
        const Decoded d = decode(file);
        EXPECT_FALSE(d.frame);
    }
}

// A container cut anywhere decodes to nothing or to a whole frame of the header's size.
TEST(FrameDecoder, TruncatedAtEveryLength) {
    // 5 by 40 pixels make 200 per frame. The second frame takes 800 bytes, split below into two
    // blocks of 400, or 20 rows each, so that cuts also fall between its blocks.
    const auto a = values16(5 * 40, 1);
    const auto b = values32(5 * 40, 2);
    const Bytes bStored = testing::store32(b, 'L');
    const Bytes file = container(
        5, 40,
        {{"ANIM", testing::animTable(1, {1, 2})},
         {"BMP0", pixelStream("55X5", 'B', testing::store16(a, 'B'), 10)},
         {"BMP0", testing::streamWithBlocks("ARGB", 'L', 400,
                                            {testing::literalBlock(std::span(bStored).first(400)),
                                             testing::literalBlock(std::span(bStored).subspan(400))})}});
    // The uncut file must decode first; otherwise the loop below could pass with no frame at any
    // length.
    const Decoded whole0 = decode(file, 0), whole1 = decode(file, 1);
    ASSERT_TRUE(whole0.frame);
    ASSERT_TRUE(whole1.frame);
    EXPECT_EQ(whole1.frame->pixels, b);
    for (std::size_t size = 0; size < file.size(); ++size) {
        // A separate copy of exactly this many bytes, so the data behind the cut is not in the
        // buffer and a read past its end cannot pick it up.
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        for (int index : {0, 1}) {
            const Decoded d = decode(cut, index);
            // Having no frame is a valid outcome. When there is one, only its size is checked,
            // because rows lost to the cut may have been filled by repeating another row.
            if (d.frame) {
                EXPECT_EQ(d.frame->pixels.size(), 200u) << size;
            }
        }
    }
}

}  // namespace
}  // namespace zarp
