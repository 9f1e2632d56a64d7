// Hostile and broken movies never crash the player, what was read before a break is still drawn,
// memory stays bounded over many steps, and two players run on two threads at once.
#include <algorithm>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"
#include "tests/player/rich_movie.h"

namespace {

using namespace movie_writer;
using player_test::StubHost;

constexpr std::uint32_t RED = 0xFFFF0000u;

// Loads and steps; true when the movie was taken. Never crashing is the point; what can be
// checked is checked by the callers.
bool play(const Bytes& movie, StubHost& host, int steps = 3) {
    // A refused movie is still stepped, so the host is also exercised with nothing loaded. The
    // result tells only whether load took the movie, so callers that need a picture check the
    // pixels themselves.
    const bool loaded = host.load(movie);
    for (int i = 0; i < steps; ++i) host.step();
    return loaded;
}

// The offsets of every tag's start in a plain movie (after the header, RECT, rate and count).
std::vector<std::size_t> tagBoundaries(const Bytes& movie) {
    // Walks the tag headers without reading what the tags hold. The movie must be uncompressed and
    // hold at least nine bytes, because the size of the RECT is read from movie[8] unchecked. An
    // End tag is listed like the others, since the walk stops only where the bytes do.
    std::vector<std::size_t> offsets;
    // The top five bits of the RECT give the width of each of its four fields. With a width of 12
    // it takes 5 + 48 = 53 bits, rounded up to 7 bytes, so the first tag starts at 8 + 7 + 4 = 19.
    const unsigned rectBits = 5 + 4 * (movie[8] >> 3);
    std::size_t at = 8 + (rectBits + 7) / 8 + 4;
    while (at + 2 <= movie.size()) {
        offsets.push_back(at);
        const unsigned word = movie[at] | (movie[at + 1] << 8);
        // The low six bits of the header word are the length; 0x3F there means that the real
        // length follows in four more bytes.
        std::size_t length = word & 0x3F;
        at += 2;
        if (length == 0x3F) {
            if (at + 4 > movie.size()) break;
            // The top byte is widened before its shift, because shifting it by 24 as an int could
            // reach the sign bit and turn a large length negative.
            length = movie[at] | (movie[at + 1] << 8) | (movie[at + 2] << 16) | (std::size_t{movie[at + 3]} << 24);
            at += 4;
        }
        // A length that runs past the end needs no check here, as the loop condition then ends the
        // walk.
        at += length;
    }
    return offsets;
}

TEST(Robustness, TheRichMovieDrawsItsFirstFrame) {
    StubHost host(100, 100);
    ASSERT_TRUE(host.load(richMovie()));
    host.step();
    EXPECT_EQ(host.pixel(10, 10), RED);
    // This point lies well outside the 20 px square, so it shows that the square doesn't flood the
    // stage.
    EXPECT_EQ(host.pixel(50, 95), 0xFF336699u);
    host.step(20);  // every frame and action runs
}

// Cuts the movie at each tag's start, and one and three bytes further on: before the tag, inside
// its two-byte header, and one byte past that header. Even the shortest cut, which leaves no tag
// at all, must load.
TEST(Robustness, AMovieCutAtAnyTagKeepsWhatCameBefore) {
    const Bytes movie = richMovie();
    const auto boundaries = tagBoundaries(movie);
    ASSERT_GT(boundaries.size(), 20u);
    // boundaries[4] is where the fifth tag starts, so from that cut on the first four tags are
    // whole. The size assertion above keeps the index in range.
    const std::size_t firstFrameEnd = boundaries[4];  // background, shape, place, ShowFrame read
    for (std::size_t cut : boundaries) {
        for (std::size_t extra : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            // The min matters for the last tags, where cut + extra may point past the end of the
            // movie.
            const Bytes truncated(movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(std::min(movie.size(), cut + extra)));
            StubHost host(100, 100);
            ASSERT_TRUE(play(truncated, host, 1)) << "cut at " << cut + extra;
            if (cut >= firstFrameEnd) {
                // Checked after a single step, while frame 1 is showing; the further steps below
                // run into the cut and only have to be survived.
                EXPECT_EQ(host.pixel(10, 10), RED) << "cut at " << cut + extra;
            }
            host.step(3);
        }
    }
}

TEST(Robustness, AMovieCutAtAnyByteNeverCrashes) {
    for (bool compressed : {false, true}) {
        const Bytes movie = richMovie(compressed);
        // The compressed movie is cut at every length and the plain one at every third. Both start
        // from an empty movie, so load's answer is left unchecked: many of these cuts are too
        // short to be taken.
        for (std::size_t cut = 0; cut < movie.size(); cut += compressed ? 1 : 3) {
            StubHost host(40, 40);
            play(Bytes(movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(cut)), host, 2);
        }
    }
}

TEST(Robustness, FlippedBytesNeverCrash) {
    const Bytes movie = richMovie();
    // The fixed seed gives the same damage on each run, so a crash can be reproduced from its
    // round.
    std::mt19937 random(12345);
    for (int round = 0; round < 1500; ++round) {
        Bytes broken = movie;
        // Rounds cycle through one to four damaged bytes. A random value may equal the one it
        // replaces, so a round can change fewer.
        const int flips = 1 + round % 4;
        for (int i = 0; i < flips; ++i) {
            // The first eight bytes, which hold the signature, version and file length, stay
            // whole; damage there could get the movie refused before its tags were read.
            const std::size_t at = 8 + random() % (broken.size() - 8);
            broken[at] = static_cast<std::uint8_t>(random());
        }
        StubHost host(32, 32);
        play(broken, host, 3);
    }
}

// Tags with hostile fields, each in a movie of its own after a red square in frame 1.
struct HostileTag {
    // Becomes the end of the test's name, so it must be unique among the cases and use only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Adds the hostile tags to a movie where character 1, the red square, already stands at depth
    // 1 and frame 1 isn't closed yet.
    std::function<void(MovieWriter&)> tags;
};

class HostileTags : public ::testing::TestWithParam<HostileTag> {};

// The hostile tags sit between the square's placement and the first ShowFrame, so a player that
// gave up on the whole movie at a bad tag would never show the square. Cases that place something
// at depth 2 or above also check that it doesn't cover pixel (10, 10); those that use depth 0 put
// it beneath the square.
TEST_P(HostileTags, AreSurvivedAndTheRestStillDraws) {
    MovieWriter movie(100, 100);
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 400, 0, 400}, RED));
    movie.place2(Place::object(1, 1));
    GetParam().tags(movie);
    movie.showFrame();
    movie.showFrame();
    StubHost host(100, 100);
    ASSERT_TRUE(host.load(movie.finish()));
    host.step(4);
    EXPECT_EQ(host.pixel(10, 10), RED);
}

// The bodies built here begin with the 16-bit character id, so the bytes listed in the cases start
// right after it.
Bytes withId(std::uint16_t id, const Bytes& rest) {
    Bytes out;
    putU16(out, id);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileTags,
    ::testing::Values(
        HostileTag{"HugeFillStyleCount",
                   [](MovieWriter& m) {
                       Bytes body = withId(20, {0x08, 0x00});  // RECT of zero bits
                       // The count byte 0xFF announces a 16-bit count, here 65535 fill styles, but
                       // only a solid type and one byte of its colour follow. Reserving room by
                       // the count alone would be out of all proportion to the data.
                       body.insert(body.end(), {0xFF, 0xFF, 0xFF, 0x00, 0xFF});
                       m.tag(code::DefineShape3, body);
                       m.place2(Place::object(2, 20));
                   }},
        HostileTag{"UnknownFillType", [](MovieWriter& m) {
                       // The single fill has type 0x77, which the format doesn't define, so a
                       // reader can't know how many bytes belong to it or where the edges start.
                       m.tag(code::DefineShape3, withId(20, {0x00, 0x01, 0x77, 1, 2, 3, 0, 0x10, 0xFF}));
                       m.place2(Place::object(2, 20));
                   }},
        HostileTag{"RectWithWidestFieldsAndNoBytes", [](MovieWriter& m) {
                       // 0xF8 starts with five set bits, a field width of 31. The RECT then needs
                       // 5 + 124 = 129 bits, and the body has 8.
                       m.tag(code::DefineShape3, withId(20, {0xF8}));
                       m.place2(Place::object(2, 20));
                   }},
        HostileTag{"MatrixClaimingThirtyOneBitFields", [](MovieWriter& m) {
                       Bytes body;
                       // The flags 0x06 promise a character and a matrix. Of the 24 set bits that
                       // follow, the first says there is a scale and the next five give its fields
                       // 31 bits each, so 62 bits are wanted and 18 are left.
                       putU8(body, 0x06);
                       putU16(body, 2);
                       putU16(body, 1);
                       body.insert(body.end(), {0xFF, 0xFF, 0xFF});
                       m.tag(code::PlaceObject2, body);
                   }},
        HostileTag{"EdgesWithEndlessRecords", [](MovieWriter& m) {
                       // One opaque red fill, no lines, and style indices of one fill bit and no
                       // line bits, so everything up to the edges is valid.
                       Bytes body = withId(20, {0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x10});
                       // Read as edges, set bits give straight general lines with 17-bit deltas,
                       // 41 bits each. The 1600 bits hold 39 of them and one bit more, with no end
                       // record.
                       for (int i = 0; i < 200; ++i) body.push_back(0xFF);
                       m.tag(code::DefineShape3, body);
                       m.place2(Place::object(2, 20));
                   }},
        HostileTag{"GiantLosslessBitmap", [](MovieWriter& m) {
                       // Claims 65535 x 65535 pixels of four bytes, about 17 GB and more than 32
                       // bits can count, over a zlib stream that unpacks to nothing.
                       Bytes body = withId(21, {5, 0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x9C, 0x03, 0x00});
                       m.tag(code::DefineBitsLossless, body);
                       m.tag(code::DefineShape3, bitmapShape(20, 21, {0, 2000, 0, 2000}));
                       m.place2(Place::object(0, 20));
                   }},
        HostileTag{"LosslessShortOfPixels", [](MovieWriter& m) {
                       Bytes body = losslessBody(21, 64, 64, std::vector<std::uint32_t>(64 * 64, 0xFF00FF00u), false);
                       // The header keeps its 64 x 64 size, but the pixel data stops halfway. The
                       // shape goes to depth 0, so whatever is drawn of it stays under the red
                       // square.
                       body.resize(body.size() / 2);
                       m.tag(code::DefineBitsLossless, body);
                       m.tag(code::DefineShape3, bitmapShape(20, 21, {0, 2000, 0, 2000}));
                       m.place2(Place::object(0, 20));
                   }},
        HostileTag{"Jpeg3AlphaOffsetPastTheEnd", [](MovieWriter& m) {
                       // The first four bytes are the offset of the alpha data, 0x7FFFFFFF, while
                       // the image has just the two bytes of a JPEG start marker. Adding anything
                       // to that offset in signed 32-bit arithmetic would overflow.
                       m.tag(code::DefineBitsJpeg3, withId(21, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xD8}));
                       m.tag(code::DefineShape3, bitmapShape(20, 21, {0, 2000, 0, 2000}));
                       m.place2(Place::object(2, 20));
                   }},
        HostileTag{"BrokenJpeg", [](MovieWriter& m) {
                       Bytes jpeg = encodeJpeg(16, 16, std::vector<std::uint32_t>(256, RED));
                       jpeg.resize(jpeg.size() / 2);
                       m.tag(code::DefineBitsJpeg2, jpeg2Body(21, jpeg));
                       m.tag(code::DefineBits, defineBitsBody(22, jpeg));  // and without tables
                       m.tag(code::DefineShape3, bitmapShape(20, 21, {0, 2000, 0, 2000}));
                       m.tag(code::DefineShape3, bitmapShape(23, 22, {0, 2000, 0, 2000}));
                       m.place2(Place::object(0, 20));
                       m.place2(Place::object(3, 23));
                   }},
        HostileTag{"FontWithMoreGlyphsThanBytes", [](MovieWriter& m) {
                       // Claims 65535 glyphs with four-byte offsets, a table of 262140 bytes, and
                       // supplies a single offset.
                       m.tag(code::DefineFont2, withId(22, {0x0C, 0, 1, 'x', 0xFF, 0xFF, 4, 0, 0, 0}));
                       TextRecord record;
                       record.fontId = 22;
                       // Index 65000 is below the claimed glyph count, so a check against that
                       // count alone would let it through to data that isn't there.
                       record.glyphs = {{65000, 100}, {3, 100}};
                       m.tag(code::DefineText, textBody(23, {0, 100, 0, 100}, Matrix{}, {record}, false));
                       m.place2(Place::object(2, 23));
                   }},
        HostileTag{"TextWithAbsurdBitWidths", [](MovieWriter& m) {
                       // Glyph indices are declared 200 bits wide and advances 40, both wider than
                       // a 32-bit read. The record flags 0x8F then announce font, colour and both
                       // offsets, with two bytes left for them all.
                       Bytes body = withId(23, {0x00, 0x00, 200, 40, 0x8F, 0, 0});
                       m.tag(code::DefineText, body);
                       m.place2(Place::object(2, 23));
                   }},
        HostileTag{"UndefinedCharacters", [](MovieWriter& m) {
                       // Each reference here leads nowhere: characters 999 and 998, font 997, and
                       // the depths 500 and 600, where nothing was placed to move or remove.
                       m.place2(Place::object(2, 999));
                       m.tag(code::DefineShape3, bitmapShape(20, 998, {0, 2000, 0, 2000}));
                       m.place2(Place::object(3, 20));
                       EditText field;
                       field.fontId = 997;
                       field.text = "x";
                       m.tag(code::DefineEditText, editTextBody(24, field));
                       m.place2(Place::object(4, 24));
                       Place move = Place::change(500);
                       move.hasMatrix = true;
                       m.place2(move);
                       m.remove2(600);
                   }},
        HostileTag{"JumpsToNowhere", [](MovieWriter& m) {
                       // stop runs while the target is a sprite that doesn't exist, and the empty
                       // target then returns to the movie itself. Frame 60000 is far past its two
                       // frames, and action 0x99, a jump, gets one byte of its two-byte offset.
                       m.actions(Actions().setTarget("/no/such/sprite").stop().setTarget("").gotoFrame(60000).play()
                                     .goToLabel("").raw(0x99, {1}));
                   }},
        HostileTag{"ActionLengthPastTheEnd", [](MovieWriter& m) { m.tag(code::DoAction, {0x81, 0xFF, 0x7F, 1}); }},
        HostileTag{"SpritePlacingItself", [](MovieWriter& m) {
                       TagList self;
                       // Two copies at each level would double the clips with each step down, 1024
                       // of them at the tenth, so a limit on nesting alone wouldn't keep this
                       // small.
                       self.place2(Place::object(1, 30)).place2(Place::object(2, 30)).showFrame();
                       m.tag(code::DefineSprite, spriteBody(30, self));
                       m.place2(Place::object(2, 30));
                   }},
        HostileTag{"SpritesPlacingEachOther", [](MovieWriter& m) {
                       TagList a, b;
                       // Sprite 30 places 31 and 31 places 30, so neither contains itself directly
                       // and the loop shows only when the chain is followed. Sprite 31 also sends
                       // itself back to its first frame.
                       a.place2(Place::object(1, 31)).showFrame().showFrame();
                       b.place2(Place::object(1, 30)).actions(Actions().gotoFrame(0).play()).showFrame();
                       m.tag(code::DefineSprite, spriteBody(30, a));
                       m.tag(code::DefineSprite, spriteBody(31, b));
                       m.place2(Place::object(2, 30));
                   }},
        HostileTag{"SpriteWithHugeFrameCountAndNoTags",
                   [](MovieWriter& m) {
                       // Promises 65535 frames and ends there, without even an End tag.
                       m.tag(code::DefineSprite, withId(30, {0xFF, 0xFF}));
                       m.place2(Place::object(2, 30));
                   }},
        HostileTag{"TagLengthPastTheEnd", [](MovieWriter& m) { m.raw({0x3F, 0x03, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}); }}),
    [](const ::testing::TestParamInfo<HostileTag>& info) { return std::string(info.param.name); });

TEST(Robustness, SpritesNestedTooDeeplyAreRefusedNotFollowed) {
    // A chain of 100 sprites, each placing the next; only the first 64 levels get timelines.
    MovieWriter movie(10, 10);
    for (std::uint16_t id = 100; id < 200; ++id) {
        TagList inner;
        // The last sprite, 199, places character 200, the red square defined after the loop.
        inner.place2(Place::object(1, static_cast<std::uint16_t>(id + 1))).showFrame();
        movie.tag(code::DefineSprite, spriteBody(id, inner));
    }
    movie.tag(code::DefineShape3, rectangleShape(200, {0, 200, 0, 200}, RED));
    movie.place2(Place::object(1, 100)).showFrame();
    StubHost host(10, 10);
    ASSERT_TRUE(host.load(movie.finish()));
    host.step(2);
    // The outermost sprite is still placed; the refusal happens deeper in the chain. The square
    // would fill the whole 10 px stage, so any pixel could reveal it.
    EXPECT_EQ(host.state().runtime->root().displayList.size(), 1u);
    EXPECT_NE(host.pixel(5, 5), RED);  // the square sits below the depth limit
}

TEST(Robustness, MemoryStaysBoundedOverThousandsOfSteps) {
    // The movie's scripts rebuild clips every loop; what they leave behind is garbage the collector
    // takes back, so after a collection the memory in use is what it was, and between collections
    // it never grows past the collector's allowance.
    StubHost host(100, 100);
    ASSERT_TRUE(host.load(richMovie()));
    // The first steps let one-time allocations happen before the baseline is taken; collecting
    // right after them leaves only what is live.
    host.step(50);
    host.state().runtime->scripts().collectGarbage();
    const std::size_t settled = host.state().budget.used();
    std::size_t peak = 0;
    for (int i = 0; i < 3000; ++i) {
        host.step();
        // Sampled after each step, so a short rise within a step isn't seen.
        peak = std::max(peak, host.state().budget.used());
    }
    EXPECT_LE(peak, settled + script::Heap::MIN_COLLECTION_THRESHOLD + 64 * 1024);
    host.state().runtime->scripts().collectGarbage();
    // Exact equality, so even a few bytes kept per loop would fail after 3000 steps.
    EXPECT_EQ(host.state().budget.used(), settled);
    EXPECT_TRUE(host.errors.empty());
}

TEST(Robustness, MemoryBeyondTheHostsGiftIsRefusedAndReported) {
    // 40 KB of player memory and a 200 x 200 bitmap (160 KB decoded).
    MovieWriter movie(100, 100);
    movie.tag(code::DefineShape3, rectangleShape(1, {0, 400, 0, 400}, RED));
    movie.tag(code::DefineBitsLossless, losslessBody(2, 200, 200, std::vector<std::uint32_t>(40000, 0xFF00FF00u), false));
    movie.tag(code::DefineShape3, bitmapShape(3, 2, {0, 2000, 0, 2000}));
    // The square lies above the bitmap's shape, so its pixel shows that the movie goes on after
    // the refusal. That the bitmap was refused shows in the error list and the budget.
    movie.place2(Place::object(1, 3)).place2(Place::object(2, 1)).showFrame();
    StubHost host(100, 100, 40 * 1024);
    ASSERT_TRUE(host.load(movie.finish()));
    host.step();
    // One entry in all: the failure is reported, and reported once.
    EXPECT_EQ(host.errors, (std::vector<std::int16_t>{1}));
    EXPECT_EQ(host.pixel(10, 10), RED);
    EXPECT_LE(host.state().budget.used(), 40u * 1024u);
}

TEST(Robustness, TwoPlayersOnTwoThreadsDrawWhatOneDrawsAlone) {
    const Bytes movie = richMovie(true);
    // Each run builds its own host inside its thread, and the movie is only read, so the test
    // itself shares nothing that is written. A failed load leaves out empty.
    auto run = [&movie](std::vector<std::uint32_t>& out) {
        StubHost host(120, 90);
        if (!host.load(movie)) return;
        for (int i = 0; i < 300; ++i) host.step();
        out = host.pixels;
    };
    std::vector<std::uint32_t> alone, first, second;
    run(alone);
    std::thread a(run, std::ref(first));
    std::thread b(run, std::ref(second));
    a.join();
    b.join();
    // Without this, three failed loads would compare equal and pass.
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);
}

}  // namespace
