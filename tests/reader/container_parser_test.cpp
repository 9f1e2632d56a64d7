/*
 * Checks the functions that read a container's size, frame count, loop count, frame times and
 * chunks, using files built in memory. A file is a 16-byte header followed by chunks: a four-byte
 * tag, a big-endian length, then data padded to a multiple of four. Answers that cannot be given
 * come back as -1, an empty optional or, for the frame count, 1. Tests damage a good file by
 * cutting it or overwriting a length, so the byte offsets used here depend on that layout.
 */
#include "reader/container_parser.h"

#include <gtest/gtest.h>

#include "container/zarp_format.h"
#include "container_fixture.h"
#include "reader/assertion_report.h"

namespace zarp {
namespace {

using testing::assertionCount;
using testing::Bytes;
using testing::container;
using testing::printedBy;

// The three-byte NAME comes first so that reaching ANIM requires stepping over a padding byte. The
// table is 32 bytes: frame count, loop count and three eight-byte pairs.
Bytes animated() {
    return container(20, 10, {{"NAME", {'a', 'b', 0}},
                              {"ANIM", testing::animTable(1, {100, 200, 300})},
                              {"BMP0", Bytes(13, 1)},
                              {"BMP0", Bytes(5, 2)},
                              {"BMP0", Bytes(8, 3)}});
}

TEST(ContainerParser, AssertionMessageHasNoLineBreak) {
    EXPECT_EQ(printedBy([] { reportAssertion(LINE_NO_FRAME); }), "[BRISKO] assertion: ZarpDrawer, line 531");
}

TEST(ContainerParser, HeaderOnlyFileIsAContainerWithoutSize) {
    const Bytes header = container(7, 9, {});
    ASSERT_EQ(header.size(), 16u);
    EXPECT_EQ(isContainer(header), 1);
    EXPECT_EQ(containerWidth(header), -1);
    EXPECT_EQ(containerHeight(header), -1);
    std::int32_t frames = 0;
    const std::string out = printedBy([&] { frames = frameCount(header); });
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(out, "[BRISKO] assertion: ZarpDrawer, line 243");

    EXPECT_EQ(isContainer(std::span(header).first(15)), 0);
    Bytes badMagic = header;
    badMagic[7] = '2';
    EXPECT_EQ(isContainer(badMagic), 0);
    EXPECT_EQ(containerWidth(badMagic), -1);
}

TEST(ContainerParser, SizeAndAnimationTable) {
    const Bytes file = animated();
    std::string out = printedBy([&] {
        EXPECT_EQ(isContainer(file), 1);
        EXPECT_EQ(containerWidth(file), 20);
        EXPECT_EQ(containerHeight(file), 10);
        EXPECT_EQ(frameCount(file), 3);
        EXPECT_EQ(loopCount(file), 1);
        // Frame times are indexed from 0, so with three frames 2 is the last valid index, and both
        // 3 and -1 give -1.
        EXPECT_EQ(frameTime(file, 0), 100);
        EXPECT_EQ(frameTime(file, 2), 300);
        EXPECT_EQ(frameTime(file, 3), -1);
        EXPECT_EQ(frameTime(file, -1), -1);
    });
    EXPECT_EQ(out, "");
}

TEST(ContainerParser, WithoutAnimationTable) {
    const Bytes file = container(4, 4, {{"NAME", {'x', 0}}, {"BMP0", Bytes(12, 0)}});
    EXPECT_EQ(frameCount(file), 1);
    EXPECT_EQ(loopCount(file), -1);
    EXPECT_EQ(frameTime(file, 0), -1);
}

TEST(ContainerParser, FindsTheNthChunkByPrefix) {
    const Bytes file = container(1, 1, {{"BMPx", Bytes(5, 7)}, {"NAME", {0}}, {"BMP0", Bytes(8, 9)}});
    const auto first = findNthChunk(firstChunk(file), "BMP", 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(Bytes(first->begin(), first->end()), Bytes(5, 7));  // padding is not part of the data
    const auto second = findNthChunk(firstChunk(file), "BMP", 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(Bytes(second->begin(), second->end()), Bytes(8, 9));
    // The number counts matching chunks from 1: 3 is past the two BMP chunks, and 0 matches
    // nothing.
    EXPECT_FALSE(findNthChunk(firstChunk(file), "BMP", 3));
    EXPECT_FALSE(findNthChunk(firstChunk(file), "BMP", 0));
    EXPECT_FALSE(findNthChunk(firstChunk(file), "ANIM", 1));
}

TEST(ContainerParser, LastChunkMayLackItsPadding) {
    Bytes file = container(1, 1, {{"ANIM", testing::animTable(5, {40, 50})}, {"BMP0", Bytes(5, 1)}});
    file.resize(file.size() - 3);  // drop the padding of the last chunk
    EXPECT_EQ(frameCount(file), 2);
    EXPECT_TRUE(findNthChunk(firstChunk(file), "BMP", 1));
}

// Cutting a file anywhere may lose chunks but never gives an answer read from beyond the cut.
TEST(ContainerParser, TruncatedAtEveryLength) {
    const Bytes file = animated();
    for (std::size_t size = 0; size <= file.size(); ++size) {
        SCOPED_TRACE(size);
        // The span ends at the cut, but the rest of the file still lies behind it in memory. A
        // read past the end would therefore find real values and show up here as a wrong answer.
        const std::span<const std::uint8_t> cut(file.data(), size);
        std::int32_t frames = 0, loops = 0, time2 = 0, width = 0;
        printedBy([&] {
            frames = frameCount(cut);
            loops = loopCount(cut);
            time2 = frameTime(cut, 2);
            width = containerWidth(cut);
        });
        // File header 16, NAME header 8, padded name 4, ANIM header 8 and table 32 make 68. At 67
        // bytes the count is present, yet the table counts as absent and frameCount falls back to
        // 1.
        const bool animComplete = size >= 16 + 8 + 4 + 8 + 32;
        EXPECT_EQ(frames, animComplete ? 3 : 1);
        EXPECT_EQ(loops, animComplete ? 1 : -1);
        EXPECT_EQ(time2, animComplete ? 300 : -1);
        // One byte after the header is enough for the width to be given; at exactly 16 bytes it is
        // still -1.
        EXPECT_EQ(width, size > 16 ? 20 : -1);
        EXPECT_EQ(isContainer(cut), size >= 16 ? 1 : 0);
    }
}

TEST(ContainerParser, HugeAndShortLengthsCountAsAbsent) {
    struct Case {
        const char* name;
        Bytes file;
        std::int32_t frames, loops, time0;
    };
    Bytes hugeName = container(1, 1, {{"NAME", {0}}, {"ANIM", testing::animTable(1, {7, 8})}});
    writeBE32(hugeName.data() + 20, 0xFFFFFFFC);  // NAME claims nearly 4 GiB: the walk stops there
    Bytes hugeAnim = container(1, 1, {{"ANIM", testing::animTable(1, {7, 8})}});
    // Offset 20 is the length field of the first chunk, after the 16-byte header and the four-byte
    // tag.
    writeBE32(hugeAnim.data() + 20, 0x7FFFFFFF);
    Bytes animClaimsMore = container(1, 1, {{"ANIM", testing::animTable(1, {7, 8})}});
    writeBE32(animClaimsMore.data() + 24, 1000);  // n = 1000, but only two pairs stored
    const Case cases[] = {
        {"huge NAME", hugeName, 1, -1, -1},
        {"huge ANIM", hugeAnim, 1, -1, -1},
        {"ANIM of 3 bytes", container(1, 1, {{"ANIM", {0, 0, 9}}}), 1, -1, -1},
        {"ANIM of 4 bytes", container(1, 1, {{"ANIM", {0, 0, 0, 9}}}), 9, -1, -1},
        {"ANIM pairs missing", animClaimsMore, 1000, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frameCount(c.file), c.frames);
        EXPECT_EQ(loopCount(c.file), c.loops);
        EXPECT_EQ(frameTime(c.file, 0), c.time0);
    }
    // Index 2 is below the claimed 1000 but beyond the two stored pairs, so the stored length
    // limits the lookup as well as the count.
    EXPECT_EQ(frameTime(animClaimsMore, 2), -1);
    EXPECT_EQ(frameTime(animClaimsMore, 999), -1);
}

}  // namespace
}  // namespace zarp
