// JPEG data as movies store it: the erroneous header in front, tables and image written as two joined
// streams, DefineBitsJPEG4 with its deblocking field, and alpha streams that end early.
#include <gtest/gtest.h>

#include <zlib.h>

#include "player/format/bitmap_decoder.h"
#include "player/format/movie_index.h"
#include "tests/player/movie_writer.h"

namespace {

using movie_writer::Bytes;

constexpr int SIDE = 16;

// Left half red, right half blue: colours a JPEG keeps within a few levels away from the seam.
std::vector<std::uint32_t> halves() {
    std::vector<std::uint32_t> argb(SIDE * SIDE);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) argb[std::size_t(y * SIDE + x)] = x < SIDE / 2 ? 0xFFFF0000u : 0xFF0000FFu;
    return argb;
}

Bytes zlibOf(const std::vector<std::uint8_t>& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

void expectNear(std::uint32_t got, std::uint32_t want, int tolerance, const char* what) {
    for (int shift = 0; shift < 32; shift += 8) {
        EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), tolerance) << what << std::hex << " got " << got;
    }
}

std::optional<player::Bitmap> decode(std::uint16_t code, const Bytes& body) {
    return player::decodeBitmap(code, body, {}, std::size_t(1) << 20);
}

TEST(JpegData, ErroneousHeaderAndJoinedStreamsDecodeAsOneStream) {
    const Bytes whole = movie_writer::encodeJpeg(SIDE, SIDE, halves());
    const auto [tables, image] = movie_writer::encodeJpegWithSharedTables(SIDE, SIDE, halves());
    Bytes joined = tables;
    joined.insert(joined.end(), image.begin(), image.end());
    const Bytes prefix = {0xFF, 0xD9, 0xFF, 0xD8};
    Bytes prefixedWhole = prefix;
    prefixedWhole.insert(prefixedWhole.end(), whole.begin(), whole.end());
    Bytes prefixedJoined = prefix;
    prefixedJoined.insert(prefixedJoined.end(), joined.begin(), joined.end());
    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"plain", whole},
        {"erroneous header", prefixedWhole},
        {"tables and image joined", joined},
        {"both", prefixedJoined},
    };
    for (const Case& c : cases) {
        const auto bitmap = decode(player::tag::DefineBitsJpeg2, movie_writer::jpeg2Body(1, c.data));
        ASSERT_TRUE(bitmap) << c.name;
        ASSERT_EQ(bitmap->width, SIDE) << c.name;
        expectNear(bitmap->pixels[std::size_t(SIDE + 2)], 0xFFFF0000u, 12, c.name);
        expectNear(bitmap->pixels[std::size_t(2 * SIDE - 3)], 0xFF0000FFu, 12, c.name);
    }
}

TEST(JpegData, Jpeg4TakesItsAlphaAndPixelsBeyondAShortAlphaStreamStayOpaque) {
    const Bytes jpeg = movie_writer::encodeJpeg(SIDE, SIDE, halves());
    auto body = [&](std::uint16_t code, const std::vector<std::uint8_t>& alpha) {
        Bytes out;
        movie_writer::putU16(out, 1);
        movie_writer::putU32(out, static_cast<std::uint32_t>(jpeg.size()));
        if (code == player::tag::DefineBitsJpeg4) movie_writer::putU16(out, 0x0100);  // full deblocking asked for
        out.insert(out.end(), jpeg.begin(), jpeg.end());
        const Bytes packed = zlibOf(alpha);
        out.insert(out.end(), packed.begin(), packed.end());
        return out;
    };
    for (const std::uint16_t code : {player::tag::DefineBitsJpeg3, player::tag::DefineBitsJpeg4}) {
        // Alpha for the first half of the rows only.
        const std::vector<std::uint8_t> half(std::size_t(SIDE * SIDE / 2), 0x80);
        const auto bitmap = decode(code, body(code, half));
        ASSERT_TRUE(bitmap) << code;
        // Colour premultiplied by the alpha where the stream reaches; opaque beyond it.
        expectNear(bitmap->pixels[std::size_t(SIDE + 2)], 0x80800000u, 8, "top rows");
        expectNear(bitmap->pixels[std::size_t((SIDE - 2) * SIDE + 2)], 0xFFFF0000u, 12, "bottom rows");
    }
}

}  // namespace
