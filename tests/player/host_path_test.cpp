// The shipped player library under the real host: edit text through the host's font engine, movies
// loaded through the host's URL requests, and memory errors in the host's error code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "animhost/core/host_lifecycle.h"
#include "animhost/text/text_services.h"
#include "tests/player/movie_writer.h"

namespace {

using namespace zarp::animhost;

using namespace movie_writer;
namespace fs = std::filesystem;

// Each test gets its own temporary folder and holds one host at a time. A test calls make first,
// loads a movie written in memory, steps the host and then judges the result by its pixels or
// error code; pixels reads the host that make stored.
class ShippedPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string, and the folder's
        // real name is known only after the call.
        std::string pattern = (fs::temp_directory_path() / "zarp-player-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // The host goes before the folder, so that it is no longer there to use the files being
        // deleted.
        host.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    HostInstance& make(int width, int height, int memoryKB = 4096) {
        // The assignment releases any earlier host, so a reference from a previous make must not
        // be used afterwards.
        host = createHost(width, height, memoryKB, SHIPPED_PLAYER);
        EXPECT_NE(host, nullptr);
        return *host;
    }
    std::string writeFile(const std::string& name, const Bytes& bytes) {
        const fs::path path = folder / name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::vector<std::uint32_t> pixels(int width, int height) {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
        EXPECT_TRUE(copyPixels(*host, out));
        return out;
    }
    fs::path folder;
    HostPointer host;
};

TEST_F(ShippedPlayer, EditTextIsDrawnInRedInsideItsFieldByTheHostsFonts) {
    constexpr int W = 200, H = 100;
    HostInstance& h = make(W, H);
    MovieWriter movie(W, H, 10);
    movie.background(0xFFFFFF);
    movie.tag(code::DefineFont2, font2Body(1, "_sans", {}));
    EditText field;
    field.bounds = {400, 2400, 400, 1400};  // 20..120 x 20..70 px
    field.fontId = 1;
    field.fontHeight = 480;  // 24 px
    field.argb = 0xFFFF0000u;
    field.text = "Hello world, and more words than fit the field";
    movie.tag(code::DefineEditText, editTextBody(2, field));
    movie.place2(Place::object(1, 2));
    movie.showFrame();
    const Bytes bytes = movie.finish();
    ASSERT_TRUE(loadMovie(h, bytes, "edit.swf"));
    stepHost(h);

    EXPECT_EQ(h.text.context()->playerFonts.size(), 1u);  // made through SI_CreateFont, kept
    int red = 0;
    const auto frame = pixels(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const std::uint32_t p = frame[static_cast<std::size_t>(y) * W + x];
            // The mask drops alpha. Whatever is not pure white counts as text and must lie inside
            // the field.
            if ((p & 0xFFFFFFu) == 0xFFFFFFu) continue;
            ASSERT_GE(x, 20) << y;
            ASSERT_LT(x, 120) << y;
            ASSERT_GE(y, 20) << x;
            ASSERT_LT(y, 70) << x;
            // Red over white keeps the red channel at FF for any coverage, while green and blue
            // fall: half coverage gives about FF8080.
            EXPECT_EQ(p & 0x00FF0000u, 0x00FF0000u) << x << "," << y;
            // Counts only nearly solid pixels: FF2020 gives 2020 and counts, a half-covered FF8080
            // gives 8080 and does not.
            if ((p & 0xFFFFu) < 0x4040u) ++red;
        }
    }
    EXPECT_GT(red, 30);
}

// The player draws the current frame into a new buffer as soon as it has it; the host's device text
// must land in that buffer, not in the one it replaces.
TEST_F(ShippedPlayer, AResizedFrameShowsTheHostsTextAtOnce) {
    constexpr int W = 200, H = 100;
    HostInstance& h = make(W, H);
    MovieWriter movie(W, H, 10);
    movie.background(0xFFFFFF);
    movie.tag(code::DefineFont2, font2Body(1, "_sans", {}));
    EditText field;
    field.bounds = {400, 2400, 400, 1400};  // 20..120 x 20..70 px
    field.fontId = 1;
    field.fontHeight = 480;
    field.argb = 0xFFFF0000u;
    field.text = "Hello";
    movie.tag(code::DefineEditText, editTextBody(2, field));
    movie.place2(Place::object(1, 2));
    movie.tag(code::DoAction, Actions().stop().body());
    movie.showFrame();
    const Bytes bytes = movie.finish();
    ASSERT_TRUE(loadMovie(h, bytes, "edit.swf"));
    stepHost(h);
    // No step follows, so the pixels read next must come from the resize itself.
    ASSERT_TRUE(resizeFrameBuffer(h, 2 * W, 2 * H));
    int red = 0;
    const auto frame = pixels(2 * W, 2 * H);
    for (int y = 0; y < 2 * H; ++y) {
        for (int x = 0; x < 2 * W; ++x) {
            const std::uint32_t p = frame[static_cast<std::size_t>(y) * 2 * W + x];
            if ((p & 0xFFFFFFu) == 0xFFFFFFu) continue;
            // Twice the size, the field's 20..120 x 20..70 becomes 40..240 x 40..140.
            ASSERT_TRUE(x >= 40 && x < 240 && y >= 40 && y < 140) << "outside the doubled field: " << x << "," << y;
            if ((p & 0x00FF0000u) == 0x00FF0000u && (p & 0xFFFFu) < 0x4040u) ++red;
        }
    }
    EXPECT_GT(red, 30);
}

TEST_F(ShippedPlayer, GetUrlLoadsTheMovieTheHostDelivers) {
    // A plain file goes to the player whole; a compressed one streams through buffers.
    for (bool compressed : {false, true}) {
        // Green for the compressed movie and blue for the plain one, against the first movie's
        // red, so a single pixel tells which movie is showing.
        MovieWriter next(20, 20);
        next.background(compressed ? 0x00FF00 : 0x0000FF);
        next.showFrame();
        const std::string path = writeFile(compressed ? "next.cws.swf" : "next.swf", next.finish(compressed));
        MovieWriter first(20, 20);
        first.background(0xFF0000);
        first.actions(Actions().getUrl("file://" + path, "_level0")).showFrame();
        HostInstance& h = make(20, 20);
        const Bytes bytes = first.finish();
        ASSERT_TRUE(loadMovie(h, bytes, "first.swf"));
        stepHost(h);
        // The request is made during this step, but the first movie must still be the one drawn.
        EXPECT_EQ(pixels(20, 20)[0], 0xFFFF0000u);
        // Several steps leave time for the requested movie to be delivered and to replace level 0.
        for (int i = 0; i < 8; ++i) stepHost(h);
        EXPECT_EQ(pixels(20, 20)[0], compressed ? 0xFF00FF00u : 0xFF0000FFu) << "compressed " << compressed;
    }
}

TEST_F(ShippedPlayer, MemoryBeyondThePlayersShareSetsTheHostsErrorCode) {
    HostInstance& h = make(50, 50, 48);
    MovieWriter movie(50, 50);
    // 200 x 200 pixels at 4 bytes each are 160000 bytes, over three times the 48 KB given to this
    // host.
    movie.tag(code::DefineBitsLossless, losslessBody(2, 200, 200, std::vector<std::uint32_t>(40000, 0xFF00FF00u), false));
    movie.tag(code::DefineShape3, bitmapShape(3, 2, {0, 1000, 0, 1000}));
    movie.place2(Place::object(1, 3)).showFrame();
    const Bytes bytes = movie.finish();
    // Loading must still succeed; the failure is read from the error code after the step.
    ASSERT_TRUE(loadMovie(h, bytes, "big.swf"));
    stepHost(h);
    EXPECT_EQ(errorCode(h), 1);
}

}  // namespace
