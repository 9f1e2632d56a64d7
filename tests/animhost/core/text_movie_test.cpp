// The whole path through a real host and the substitute player: the player asks the host for a
// font while its movie loads, then measures and draws text through the host's callbacks, and the
// pixels the Java side reads show the text.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "animhost/core/host_lifecycle.h"
#include "player/player_test_control.h"

using namespace zarp::animhost;

namespace {

using Bytes = std::vector<std::uint8_t>;

void putU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// An uncompressed movie of 550 x 400 px and two frames on a white background.
Bytes whiteMovie() {
    Bytes body = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00};  // frame RECT, 15-bit fields
    putU16(body, 12 << 8);                                               // 12 frames per second
    putU16(body, 2);                                                     // frame count
    putU16(body, (9 << 6) | 3);                                          // SetBackgroundColor
    body.insert(body.end(), {0xFF, 0xFF, 0xFF});
    putU16(body, 1 << 6);  // ShowFrame
    putU16(body, 1 << 6);  // ShowFrame
    putU16(body, 0);       // End
    Bytes movie = {'F', 'W', 'S', 6};
    const std::uint32_t length = static_cast<std::uint32_t>(8 + body.size());
    for (int shift = 0; shift < 32; shift += 8) movie.push_back(static_cast<std::uint8_t>(length >> shift));
    movie.insert(movie.end(), body.begin(), body.end());
    return movie;
}

void queue(int operation, int slot, std::initializer_list<std::intptr_t> args) {
    const std::vector<std::intptr_t> values(args);
    ASSERT_EQ(PTC_QueueHostCall(operation, SYS_TABLE_TEXT, slot, values.data(), static_cast<int>(values.size())), 1);
}

class TextThroughThePlayer : public ::testing::Test {
protected:
    void SetUp() override { PTC_Reset(); }
    void TearDown() override {
        host.reset();
        PTC_ReleaseLivePlayers();
        PTC_Reset();
    }
    HostPointer host;
};

TEST_F(TextThroughThePlayer, PlayerMakesAFontMeasuresAndDrawsAndThePixelsShowIt) {
    constexpr std::int32_t kWidth = 200, kHeight = 60;
    host = createHost(kWidth, kHeight, 256);
    ASSERT_NE(host, nullptr);

    // While the movie loads, the player asks for a 24 px _sans font.
    const std::u16string face = u"_sans";
    const PlayerText faceText{face.c_str(), TEXT_ENCODING_UTF16, static_cast<std::int32_t>(face.size())};
    const FontRequest request{&faceText, 24, 0, 0};
    void* font = nullptr;
    queue(OP_PLAYER_LOAD_MOVIE, TEXT_CREATE_FONT, {reinterpret_cast<std::intptr_t>(&request),
                                                   reinterpret_cast<std::intptr_t>(&font)});
    const Bytes movie = whiteMovie();
    ASSERT_TRUE(loadMovie(*host, movie, "text.swf"));
    ASSERT_EQ(PTC_HostCallCount(), 1);
    EXPECT_EQ(PTC_HostCallResult(0), 1);
    ASSERT_NE(font, nullptr);

    // The step paints the background; the player's next call selects, measures and draws.
    stepHost(*host);
    const std::u16string hello = u"Hello";
    const PlayerText text{hello.c_str(), TEXT_ENCODING_UTF16, 5};
    std::int32_t width = 0;
    std::int16_t ascent = 0, descent = 0, space = 0;
    TextStyle style{};
    style.x = 10;
    style.y = 40;
    style.clipLeft = 0;
    style.clipTop = 0;
    style.clipRight = 100;
    style.clipBottom = kHeight;
    style.red = 255;
    queue(OP_PLAYER_IS_PLAYING, TEXT_SELECT_FONT, {reinterpret_cast<std::intptr_t>(font)});
    queue(OP_PLAYER_IS_PLAYING, TEXT_GET_WIDTH, {0, reinterpret_cast<std::intptr_t>(&text),
                                                 reinterpret_cast<std::intptr_t>(&width)});
    queue(OP_PLAYER_IS_PLAYING, TEXT_GET_FONT_METRICS,
          {0, reinterpret_cast<std::intptr_t>(&ascent), reinterpret_cast<std::intptr_t>(&descent),
           reinterpret_cast<std::intptr_t>(&space)});
    queue(OP_PLAYER_IS_PLAYING, TEXT_DRAW, {20, reinterpret_cast<std::intptr_t>(&text),
                                            reinterpret_cast<std::intptr_t>(&style)});
    queue(OP_PLAYER_IS_PLAYING, TEXT_DELETE_FONT, {reinterpret_cast<std::intptr_t>(font)});
    isPlaying(*host);
    ASSERT_EQ(PTC_HostCallCount(), 6);
    EXPECT_EQ(PTC_HostCallResult(1), 1);  // selected
    EXPECT_EQ(PTC_HostCallResult(2), 1);  // measured
    EXPECT_NE(PTC_HostCallResult(4), 0);  // drawn
    EXPECT_EQ(PTC_HostCallResult(5), 1);  // deleted
    EXPECT_GT(width, 40);
    EXPECT_LT(width, 100);
    EXPECT_GE(ascent, 18);
    EXPECT_GT(descent, 0);
    EXPECT_GT(space, 0);

    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    ASSERT_TRUE(copyPixels(*host, pixels));
    int red = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t p = pixels[y * kWidth + x];
            if (p == 0xFFFFFFFFu) continue;
            ASSERT_LT(x, 100) << "outside the clip at " << x << "," << y;
            ASSERT_GE(x, 10) << "left of the text at " << x << "," << y;
            EXPECT_EQ(p & 0xFFFF0000u, 0xFFFF0000u) << x << "," << y;  // opaque, full red
            if ((p & 0xFF) < 64) ++red;
        }
    }
    EXPECT_GT(red, 20);
    EXPECT_EQ(host->text.context()->currentFont, host->text.context()->defaultFont.get());
}

}  // namespace
