/*
 * Checks how stored 565 and 55X5 pixels become 32-bit ARGB, in three layers that lean on each
 * other. The per-value functions are held to a table of known results, the row converters are then
 * compared with the per-value functions in both byte orders, and the vector kernels are compared
 * with the scalar kernel. An error in the table or in the scalar kernel would therefore weaken
 * what the later comparisons prove. Bounds are checked by filling outputs with marker values and
 * looking for any that changed.
 */
#include "reader/pixel_expansion.h"

#include <gtest/gtest.h>

#include <vector>

#include "container_fixture.h"
#include "reader/row_kernels.h"

namespace zarp {
namespace {

// One stored value and its ARGB result. The format string picks the function under test: "565"
// takes the 565 path and any other text the 55X5 path, so a misspelt "565" would be tested as
// 55X5.
struct ExpansionCase {
    const char* format;
    std::uint16_t stored;
    std::uint32_t argb;
};

// In 55X5, bit 5 set means opaque with five bits per colour; clear means four bits per colour and
// a three-bit alpha level in bits 7, 6 and 4. So 0x0F50 has level 011, which is alpha 0x6D, and
// green 15, which is 0xFF. In 565, 0x8410 holds 16, 32 and 16, which widen to 0x84, 0x82 and 0x84.
constexpr ExpansionCase kExpansions[] = {
    {"565", 0xFFFF, 0xFFFFFFFF},  {"565", 0xF800, 0xFFFF0000},  {"565", 0x07E0, 0xFF00FF00},
    {"565", 0x001F, 0xFF0000FF},  {"565", 0x0000, 0xFF000000},  {"565", 0x8410, 0xFF848284},
    {"55X5", 0x0000, 0x00000000}, {"55X5", 0x0020, 0xFF000000}, {"55X5", 0xFFFF, 0xFFFFFFFF},
    {"55X5", 0x7BFF, 0xFF7B7BFF}, {"55X5", 0x0010, 0x24000000}, {"55X5", 0x0F50, 0x6D00FF00},
    {"55X5", 0xF0CF, 0xDBFF00FF}, {"55X5", 0x1000, 0x00110000},
};

TEST(PixelExpansion, KnownValuesInBothByteOrdersAndThroughTheRowConverters) {
    for (const ExpansionCase& c : kExpansions) {
        SCOPED_TRACE(::testing::Message() << c.format << " 0x" << std::hex << c.stored);
        const bool is565 = std::string_view(c.format) == "565";
        EXPECT_EQ(is565 ? expand565(c.stored) : expand55X5(c.stored), c.argb);
        // The value is laid out as bytes in each order and read back with the matching flag, so a
        // converter that ignored the flag would fail for one of the two.
        for (char order : {'B', 'L'}) {
            const auto stored = testing::store16({c.stored}, order);
            std::uint32_t out = 0;
            if (is565)
                expandRow565(stored, {&out, 1}, order == 'B');
            else
                expandRow55X5(stored, {&out, 1}, order == 'B');
            EXPECT_EQ(out, c.argb) << "order " << order;
        }
    }
}

TEST(PixelExpansion, RedStoredAsF800BigOrAs00F8LittleIsTheSame) {
    // The bytes are written out by hand here, so the meaning of the byte-order flag is pinned
    // without relying on the fixture's store16.
    const std::uint8_t big[] = {0xF8, 0x00}, little[] = {0x00, 0xF8};
    std::uint32_t fromBig = 0, fromLittle = 0;
    expandRow565(big, {&fromBig, 1}, true);
    expandRow565(little, {&fromLittle, 1}, false);
    EXPECT_EQ(fromBig, 0xFFFF0000u);
    EXPECT_EQ(fromLittle, 0xFFFF0000u);
}

TEST(PixelExpansion, AlphaLevelsFollowTheTable) {
    constexpr std::uint32_t alpha[8] = {0x00, 0x24, 0x49, 0x6D, 0x92, 0xB6, 0xDB, 0xFF};
    for (std::uint32_t c = 0; c < 8; ++c) {
        // Widening repeats the three bits from the top: level 3 is 011, which becomes 01101101, or
        // 0x6D. This way 0 maps to 0x00 and 7 to 0xFF exactly.
        EXPECT_EQ(replicate3(c), alpha[c]);
        // Translucent form: level bits at 7, 6 and 4, bit 5 clear, white colour.
        const auto v = static_cast<std::uint16_t>(0xFF0F | ((c & 4) << 5) | ((c & 2) << 5) | ((c & 1) << 4));
        if (c == 7) continue;  // level 7 is only written in the opaque form
        // For c = 5 the level bits add 0x80 and 0x10, so v is 0xFF9F and the top byte must be
        // 0xB6.
        EXPECT_EQ(expand55X5(v) >> 24, alpha[c]) << c;
    }
    EXPECT_EQ(replicate5(0), 0u);
    EXPECT_EQ(replicate5(31), 255u);
    EXPECT_EQ(replicate6(63), 255u);
}

// The vectorisable row loops must agree with the per-value definitions for every 16-bit value.
TEST(PixelExpansion, RowConvertersMatchTheValueFunctionsForAllValues) {
    std::vector<std::uint16_t> all(65536);
    // The index is wider than 16 bits because a 16-bit counter would wrap to 0 before reaching
    // 65536 and the loop would not end.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint16_t>(i);
    for (char order : {'B', 'L'}) {
        const auto stored = testing::store16(all, order);
        std::vector<std::uint32_t> row565(all.size()), row55X5(all.size());
        expandRow565(stored, row565, order == 'B');
        expandRow55X5(stored, row55X5, order == 'B');
        // Mismatches are summed and checked once per byte order, so a broken converter gives one
        // failure instead of one for each value.
        int mismatches = 0;
        for (std::size_t i = 0; i < all.size(); ++i)
            mismatches += (row565[i] != expand565(all[i])) + (row55X5[i] != expand55X5(all[i]));
        EXPECT_EQ(mismatches, 0) << "order " << order;
    }
}

TEST(PixelExpansion, ArgbSwapAndShortSourcesStayInBounds) {
    const auto stored = testing::store32({0x80FF4010, 0x01020304}, 'B');
    std::vector<std::uint32_t> out(3, 0xDEADBEEF);
    swapRowArgb(stored, out);  // one value more asked than stored: it is left untouched
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0x80FF4010, 0x01020304, 0xDEADBEEF}));

    // Three bytes hold one whole 16-bit value and half of another. The half must not be expanded,
    // so the second output keeps its 7.
    const std::uint8_t odd[] = {0xF8, 0x00, 0x07};
    std::vector<std::uint32_t> two(2, 7);
    expandRow565(odd, two, true);
    EXPECT_EQ(two, (std::vector<std::uint32_t>{0xFFFF0000, 7}));
}

// Every vector kernel this processor has against the scalar one: all 16-bit values in both byte
// orders, then every count from 0 to 40 (the vector steps and every tail) at an odd source
// address, with the values past the count left untouched.
TEST(PixelExpansion, VectorKernelsMatchTheScalarOnesOnEveryTail) {
    const RowKernels& scalar = scalarRowKernels();
    std::vector<const RowKernels*> kernels;
    for (const RowKernels* k : {sse2RowKernels(), avx2RowKernels()})
        if (k != nullptr) kernels.push_back(k);
    if (kernels.empty()) GTEST_SKIP() << "no vector kernels on this machine";
    // The list runs from SSE2 to AVX2 and the best kernel must be its last entry, so a new kernel
    // has to be placed in order of preference.
    EXPECT_EQ(&bestRowKernels(), kernels.back());

    // Every 16-bit value is stored low byte first. Read as big-endian, the same bytes give each
    // value with its halves swapped, which is again every value once, so one buffer serves both
    // orders.
    std::vector<std::uint8_t> all(2 * 65536);
    for (std::size_t v = 0; v < 65536; ++v) {
        all[2 * v] = static_cast<std::uint8_t>(v);
        all[2 * v + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // 48 four-byte values plus one byte for the odd start cover the longest read, which is 40 ARGB
    // values or 160 bytes.
    std::vector<std::uint8_t> noise(1 + 4 * 48);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 9);
    const std::uint8_t* odd = noise.data() + 1;

    for (const RowKernels* k : kernels) {
        SCOPED_TRACE(k->name);
        for (const bool big : {false, true}) {
            SCOPED_TRACE(big ? "big-endian" : "little-endian");
            std::vector<std::uint32_t> want(65536), got(65536);
            scalar.expand565(all.data(), want.data(), 65536, big);
            k->expand565(all.data(), got.data(), 65536, big);
            EXPECT_EQ(got, want) << "565 over all values";
            scalar.expand55X5(all.data(), want.data(), 65536, big);
            k->expand55X5(all.data(), got.data(), 65536, big);
            EXPECT_EQ(got, want) << "55X5 over all values";

            for (std::size_t n = 0; n <= 40; ++n) {
                SCOPED_TRACE(n);
                // Both buffers are longer than the largest count, so at least eight markers remain
                // behind it, and comparing whole buffers exposes a vector kernel that writes too
                // far.
                std::vector<std::uint32_t> a(48, 0xDEADBEEF), b(48, 0xDEADBEEF);
                scalar.expand565(odd, a.data(), n, big);
                k->expand565(odd, b.data(), n, big);
                EXPECT_EQ(a, b) << "565";
                scalar.expand55X5(odd, a.data(), n, big);
                k->expand55X5(odd, b.data(), n, big);
                EXPECT_EQ(a, b) << "55X5";
                // The ARGB swap takes no byte-order flag, so running it in one of the two passes
                // is enough.
                if (big) {
                    scalar.swapArgb(odd, a.data(), n);
                    k->swapArgb(odd, b.data(), n);
                    EXPECT_EQ(a, b) << "ARGB swap";
                }
            }
        }
    }
}

}  // namespace
}  // namespace zarp
