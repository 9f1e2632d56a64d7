// Container builder: header and chunk framing, padding, lookups and the record limit.
#include <gtest/gtest.h>

#include <vector>

#include "container/zarp_format.h"
#include "converter/container_builder.h"

namespace zarp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds chunk lists in memory and compares their sizes, bytes and lookups with values worked out
// by hand. The arithmetic throughout is a 16-byte header, then for each record 8 bytes of chunk
// header plus its data rounded up to a multiple of four. Records either own their bytes or point
// at the caller's, so buffers behind non-owned records have to outlive the list's use of them.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(ChunkList, EmptyListIsHeaderOnly) {
    const ChunkList list(300, 2);
    EXPECT_EQ(serialisedSize(list), 16u);
    // Width 300 is 0x012C, which fills two bytes and so pins the big-endian order: 0, 0, 1, 0x2C.
    const Bytes expected = {'Z', 'R', 'P', 'M', '0', '0', '0', '1', 0, 0, 1, 0x2C, 0, 0, 0, 2};
    EXPECT_EQ(serialise(list), expected);
}

TEST(ChunkList, NameChunkWithZeroPadding) {
    ChunkList list(48, 48);
    const Bytes name = {'a', '.', 'p', 'n', 'g', 0};
    ASSERT_TRUE(appendChunk(list, ChunkRecord(CHUNK_NAME, name, true)));
    // Six name bytes pad to eight: 16 + 8 + 8 = 32. The stored length stays 6, without the
    // padding.
    EXPECT_EQ(serialisedSize(list), 32u);
    Bytes out(40, 0xEE);  // stale bytes must not leak into the padding
    ASSERT_EQ(serialise(list, out), std::optional<std::size_t>{32});
    const Bytes expected = {'Z', 'R', 'P', 'M', '0', '0', '0', '1', 0,   0, 0, 48, 0, 0, 0, 48,
                            'N', 'A', 'M', 'E', 0,   0,   0,   6,   'a', '.', 'p', 'n', 'g', 0, 0, 0};
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 32), expected);
    // The buffer is larger than needed, so this catches a write past the reported size.
    EXPECT_EQ(out[32], 0xEE);
    Bytes small(31);
    EXPECT_FALSE(serialise(list, small));
}

TEST(ChunkList, RecordSizes) {
    const Bytes five(5, 1), eight(8, 1);
    EXPECT_EQ(serialisedSize(ChunkRecord("BMP0", {}, true)), 8u);
    // Five bytes pad to eight, while eight need no padding; both give 8 + 8 = 16.
    EXPECT_EQ(serialisedSize(ChunkRecord("BMP0", five, false)), 16u);
    EXPECT_EQ(serialisedSize(ChunkRecord("BMP0", eight, false)), 16u);
}

TEST(ChunkList, CountFindInsertAndOwnership) {
    ChunkList list(1, 1);
    Bytes shared = text("abc");
    ASSERT_TRUE(appendChunk(list, ChunkRecord(CHUNK_ANIM, text("anim"), true)));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(appendChunk(list, ChunkRecord(CHUNK_FRAME, shared, false)));
    EXPECT_FALSE(findChunk(list, CHUNK_NAME));
    // Inserting at 0 moves ANIM to index 1, which the later checks on records()[1] rely on.
    ASSERT_TRUE(insertChunk(list, ChunkRecord(CHUNK_NAME, text("n"), true), 0));
    EXPECT_FALSE(insertChunk(list, ChunkRecord("XXXX", {}, true), 7));  // beyond count
    EXPECT_EQ(countChunks(list, CHUNK_FRAME), 3u);
    EXPECT_EQ(countChunks(list), 5u);
    ASSERT_NE(findChunk(list, CHUNK_NAME), nullptr);
    EXPECT_EQ(findChunk(list, CHUNK_NAME), &list.records()[0]);
    EXPECT_EQ(list.records()[1].id(), CHUNK_ANIM);

    // A non-owned record refers to the caller's bytes; an owned one keeps its copy.
    const ChunkRecord* frame = findChunk(list, CHUNK_FRAME);
    EXPECT_FALSE(frame->owned());
    EXPECT_EQ(frame->data().data(), shared.data());
    EXPECT_TRUE(list.records()[1].owned());

    const Bytes out = serialise(list);
    // Data of 1, 4 and 3 bytes each takes 8 + 4 = 12, so chunks start at 16, 28 and 40 and the
    // total is 76.
    EXPECT_EQ(out.size(), 16u + paddedChunkSize(1) + paddedChunkSize(4) + 3 * paddedChunkSize(3));
    EXPECT_TRUE(startsWithText(out.data() + 16, "NAME"));
    EXPECT_TRUE(startsWithText(out.data() + 28, "ANIM"));
    EXPECT_TRUE(startsWithText(out.data() + 40, "BMP0"));

    releaseChunks(list);
    EXPECT_EQ(countChunks(list), 0u);
    EXPECT_EQ(serialisedSize(list), 16u);
}

TEST(ChunkList, FullListRefusesAndLeavesRecordWithCaller) {
    ChunkList list(4, 4);
    const Bytes one = {1};
    for (std::size_t i = 0; i < MAX_CHUNK_RECORDS; ++i) ASSERT_TRUE(appendChunk(list, ChunkRecord(CHUNK_FRAME, one, true)));
    // This record is passed through std::move twice and read afterwards, which works only because
    // a refused call leaves it intact.
    ChunkRecord extra(CHUNK_FRAME, text("extra"), true);
    EXPECT_FALSE(appendChunk(list, std::move(extra)));
    EXPECT_FALSE(insertChunk(list, std::move(extra), 0));
    EXPECT_EQ(countChunks(list), MAX_CHUNK_RECORDS);
    EXPECT_EQ(extra.length(), 5u);  // not consumed
    // One data byte pads to four, hence 8 + 4 = 12 per record.
    EXPECT_EQ(serialisedSize(list), 16 + MAX_CHUNK_RECORDS * 12);
}

}  // namespace
}  // namespace zarp
