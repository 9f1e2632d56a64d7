// The substitute player's reading of movie files.
#include <gtest/gtest.h>

#include "player/format/movie_parser.h"
#include "test_movies.h"

using namespace test_movies;
using player::parseMovie;

namespace {

// Each tag is found only by stepping over the one before it, so one wrongly read length would
// spoil the background, the frame count and the End flag together.
TEST(MovieParser, ReadsHeaderRectRateCountBackgroundAndFrames) {
    Bytes tags;
    putTag(tags, 2, {1, 0, 0});                 // an unknown-to-us tag is skipped by its length
    putLongTag(tags, 9, {0x11, 0x22, 0x33});    // long form of the length
    putTag(tags, 1, {});
    putTag(tags, 9, {0x44, 0x55, 0x66});        // only the first background counts
    putTag(tags, 1, {});
    putTag(tags, 0, {});
    const auto info = parseMovie(plainMovie(body(2, tags)));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->version, 6);
    EXPECT_EQ(info->widthTwips, 11000);
    EXPECT_EQ(info->heightTwips, 8000);
    // The rate is 8.8 fixed point: 12 frames per second is 12 * 256 = 0x0C00.
    EXPECT_EQ(info->frameRate88, 0x0C00);
    // This count comes from the movie header, while shownFrames comes from the ShowFrame tags.
    EXPECT_EQ(info->declaredFrameCount, 2);
    EXPECT_EQ(info->shownFrames, 2u);
    EXPECT_EQ(info->backgroundRgb, 0x112233u);
    EXPECT_TRUE(info->hasEndTag);
}

TEST(MovieParser, CompressedMoviesInflateToTheSameResult) {
    const Bytes movieBody = body(4, standardTags(0xA0B0C0, 4));
    const auto plain = parseMovie(plainMovie(movieBody));
    const auto packed = parseMovie(compressedMovie(movieBody));
    ASSERT_TRUE(plain && packed);
    // Fixed values as well as the plain result, so that two equally wrong parses cannot pass.
    EXPECT_EQ(packed->shownFrames, 4u);
    EXPECT_EQ(packed->backgroundRgb, 0xA0B0C0u);
    EXPECT_EQ(packed->widthTwips, plain->widthTwips);
}

TEST(MovieParser, NegativeRectFieldsAreSignExtended) {
    // Nbits 4: Xmin -8 (1000), Xmax 7 (0111), Ymin -1 (1111), Ymax 0 (0000); 21 bits, 3 bytes.
    // 00100 1000 0111 1111 0000 000 -> 0010 0100 | 0011 1111 | 1000 0000
    Bytes movieBody = {0x24, 0x3F, 0x80};
    // The rate begins on a whole byte, after the three padding bits of the RECT.
    putU16(movieBody, 0x0100);
    putU16(movieBody, 1);
    putTag(movieBody, 0, {});
    const auto info = parseMovie(plainMovie(movieBody));
    ASSERT_TRUE(info.has_value());
    // 7 - (-8) = 15 and 0 - (-1) = 1; read as unsigned, the fields would give 7 - 8 = -1 and 0 -
    // 15 = -15.
    EXPECT_EQ(info->widthTwips, 15);
    EXPECT_EQ(info->heightTwips, 1);
}

// Works on its own copy, which must not be empty. The length field in the header still counts the
// removed byte.
Bytes withLastByteCut(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

TEST(MovieParser, MalformedMoviesAreRefused) {
    Bytes overlong;
    putU16(overlong, static_cast<std::uint16_t>((9 << 6) | 10));  // claims 10 bytes, 3 follow
    overlong.insert(overlong.end(), {1, 2, 3});
    Bytes longOverlong;
    putLongTag(longOverlong, 9, {});
    // An empty long tag is 2 header bytes and 4 length bytes; this drops the zero length so that
    // another can take its place.
    longOverlong.resize(longOverlong.size() - 4);
    // Added to a 32-bit offset this would wrap: 27 + 0xFFFFFFF0 gives 11, which looks in range.
    putU32(longOverlong, 0xFFFFFFF0u);  // a huge length in the long form
    Bytes shortBackground;
    // The tag's length is honest here, but a colour needs three bytes.
    putTag(shortBackground, 9, {1, 2});

    Bytes corruptZlib = compressedMovie(body(1, standardTags(0, 1)));
    // Byte 8 is the first of the zlib stream, right after the 8-byte header.
    corruptZlib[8] ^= 0xFF;
    Bytes hugeClaim = compressedMovie(body(1, standardTags(0, 1)));
    // Byte 7 is the top byte of the little-endian length; the stream itself stays intact.
    hugeClaim[7] = 0x7F;  // claims about 2 GB once inflated

    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"tag longer than the data", plainMovie(body(1, overlong))},
        {"long tag longer than the data", plainMovie(body(1, longOverlong))},
        {"background colour cut short", plainMovie(body(1, shortBackground))},
        {"rect cut short", plainMovie({0x78, 0x00})},
        {"rate without count", plainMovie(Bytes(FRAME_RECT_550_400.begin(), FRAME_RECT_550_400.end()))},
        {"tag header cut", withLastByteCut(plainMovie(body(1, {0x40, 0x00})))},
        {"corrupt zlib stream", corruptZlib},
        {"compressed length beyond the limit", hugeClaim},
        {"header only", Bytes{'F', 'W', 'S', 6, 8, 0, 0, 0}},
        {"shorter than a header", Bytes{'F', 'W', 'S', 6}},
        {"wrong signature", Bytes{'F', 'W', 'X', 6, 8, 0, 0, 0, 0}},
        {"length field below the header", Bytes{'F', 'W', 'S', 6, 4, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // EXPECT lets the loop go on after a failure, and the name tells which case was accepted.
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(parseMovie(bytes).has_value()) << name;
}

TEST(MovieParser, AMovieWithoutEndTagPlaysItsTags) {
    Bytes tags;
    putTag(tags, 1, {});
    const auto info = parseMovie(plainMovie(body(1, tags)));
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->hasEndTag);
    EXPECT_EQ(info->shownFrames, 1u);
}

}  // namespace
