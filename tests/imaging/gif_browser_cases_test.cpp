// GIFs that browsers display although giflib refuses them or stops early, written by the test
// around LZW streams it chooses, and the frames they must decode to. A frame whose data ends
// early shows its whole rows decoded so far; the rest of its rectangle is not drawn (for a first
// frame: the background colour, or transparent when the frame has a transparent index). Minimum
// code sizes from 1 to 11 decode; a frame with any other is counted but does not decode.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixture_writers.h"
#include "gif_stream_writer.h"
#include "imaging/picture.h"
#include "picture_cases.h"

namespace zarp::imaging {
namespace {

using testing::Bytes;
using testing::LzwEncoding;
using testing::RawGif;
using testing::RawGifFrame;
using testing::Rgba;
using testing::WhenTableFull;

constexpr int W = 96, H = 64;  // enough pixels of 4 colours to fill the code table twice
constexpr Rgba PALETTE[] = {{200, 0, 0}, {0, 160, 0}, {0, 0, 220}, {250, 250, 250}};
constexpr int BACKGROUND = 3;

Bytes noisyIndices(std::uint32_t seed) {
    Bytes out(static_cast<std::size_t>(W) * H);
    for (auto& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>((seed >> 13) & 3);
    }
    return out;
}

Bytes firstRows(const Bytes& indices, int rows) {
    return Bytes(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(rows) * W);
}

LzwEncoding encoding(WhenTableFull whenFull, bool endCode = true) {
    LzwEncoding e;
    e.literalWidth = 2;
    e.whenFull = whenFull;
    e.codesBeforeClear = 500;
    e.endCode = endCode;
    return e;
}

RawGifFrame rawFrame(Bytes codes, int transparent = -1) {
    RawGifFrame f;
    f.width = W;
    f.height = H;
    f.literalWidth = 2;
    f.codes = std::move(codes);
    f.transparent = transparent;
    return f;
}

RawGif screen(std::vector<RawGifFrame> frames) {
    RawGif g;
    g.width = W;
    g.height = H;
    g.globalColours.assign(std::begin(PALETTE), std::end(PALETTE));
    g.background = BACKGROUND;
    g.frames = std::move(frames);
    return g;
}

// What a frame must show: the file's row `r` comes from `indices` when `shown(r)`, else from the
// frame before, or for a first frame the background colour (transparent when the frame has a
// transparent index).
struct Shown {
    Bytes indices;
    std::function<bool(int)> shown = [](int) { return true; };
    int transparent = -1;
};

struct BrowserCase {
    std::string name;
    std::function<Bytes()> file;
    std::vector<Shown> frames;
};

std::vector<BrowserCase> cases() {
    const Bytes a = noisyIndices(1), b = noisyIndices(2);
    auto stream = [](const Bytes& pixels, LzwEncoding e) { return testing::lzwEncode(pixels, e).bytes; };
    const auto rowsBelow = [](int n) { return std::function<bool(int)>([n](int r) { return r < n; }); };
    std::vector<BrowserCase> out;

    out.push_back({"full code table without a clear code",
                   [=] { return testing::assembleGif(screen({rawFrame(stream(a, encoding(WhenTableFull::Never)))})); },
                   {{a}}});
    out.push_back({"clear code sent long after the table is full",
                   [=] { return testing::assembleGif(screen({rawFrame(stream(a, encoding(WhenTableFull::ClearLater)))})); },
                   {{a}}});
    out.push_back({"code width back from 12 bits at a clear at 4096",
                   [=] { return testing::assembleGif(screen({rawFrame(stream(a, encoding(WhenTableFull::Clear)))})); },
                   {{a}}});
    out.push_back({"end code after 40 of 64 rows",
                   [=] { return testing::assembleGif(screen({rawFrame(stream(firstRows(a, 40), encoding(WhenTableFull::Never)))})); },
                   {{a, rowsBelow(40)}}});
    out.push_back({"data blocks end after 40 rows, transparent index",
                   [=] {
                       return testing::assembleGif(
                           screen({rawFrame(stream(firstRows(a, 40), encoding(WhenTableFull::Never, false)), 0)}));
                   },
                   {{a, rowsBelow(40), 0}}});
    out.push_back({"file ends inside the data of the second frame",
                   [=] {
                       RawGif g = screen({rawFrame(stream(a, encoding(WhenTableFull::Clear))),
                                          rawFrame(stream(firstRows(b, 23), encoding(WhenTableFull::Clear, false)))});
                       g.frames[1].terminated = false;
                       g.trailer = false;
                       return testing::assembleGif(g);
                   },
                   // The second frame's missing rows keep the first frame's (disposal 0 keeps it).
                   {{a}, {b, rowsBelow(23)}}});
    out.push_back({"no trailer after complete frames",
                   [=] {
                       RawGif g = screen({rawFrame(stream(a, encoding(WhenTableFull::Never))),
                                          rawFrame(stream(b, encoding(WhenTableFull::ClearLater)))});
                       g.trailer = false;
                       return testing::assembleGif(g);
                   },
                   {{a}, {b}}});
    out.push_back({"interlaced frame whose data ends after its first pass",
                   [=] {
                       // Stored order: pass 1 holds file rows 0, 8, ..., 56.
                       Bytes stored;
                       for (int r = 0; r < H; r += 8) stored.insert(stored.end(), a.begin() + r * W, a.begin() + (r + 1) * W);
                       RawGifFrame f = rawFrame(stream(stored, encoding(WhenTableFull::Clear)));
                       f.interlaced = true;
                       return testing::assembleGif(screen({f}));
                   },
                   {{a, [](int r) { return r % 8 == 0; }}}});
    return out;
}

TEST(GifAsBrowsersShow, EveryCaseDecodesToTheFramesShown) {
    for (const BrowserCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.file();
        for (std::size_t k = 0; k < c.frames.size(); ++k) {
            const Shown& expected = c.frames[k];
            Picture p;
            p.selectFrame(static_cast<int>(k));
            ASSERT_EQ(p.decodeFromMemory(file), DecodeResult::Ok) << "frame " << k;
            EXPECT_EQ(p.frameCount(), static_cast<int>(c.frames.size()));
            ASSERT_EQ(p.width(), W);
            ASSERT_EQ(p.height(), H);
            int wrong = 0;
            for (int r = 0; r < H; ++r) {
                // A row not shown by frame k shows what frame k - 1 left there.
                const Shown* source = &expected;
                for (std::size_t j = k; j > 0 && !source->shown(r); --j) source = &c.frames[j - 1];
                for (int x = 0; x < W; ++x) {
                    const Bgra got = p.pixelWithAlpha(x, H - 1 - r);
                    const Bgra clear{got.blue, got.green, got.red, 0};  // transparent: any colour
                    Bgra want;
                    if (source->shown(r)) {
                        const int idx = source->indices[static_cast<std::size_t>(r) * W + static_cast<std::size_t>(x)];
                        const Rgba c = PALETTE[idx];
                        want = idx == source->transparent ? clear : Bgra{c.b, c.g, c.r, 255};
                    } else if (source->transparent >= 0) {
                        want = clear;
                    } else {
                        const Rgba c = PALETTE[BACKGROUND];
                        want = Bgra{c.b, c.g, c.r, 255};
                    }
                    if (!(got == want) && ++wrong <= 3)
                        ADD_FAILURE() << "frame " << k << ", file row " << r << ", x " << x;
                }
            }
            EXPECT_EQ(wrong, 0) << "frame " << k;
        }
    }
}

TEST(GifAsBrowsersShow, SixteenColoursWithMinimumCodeSizeEleven) {
    using testing::CODE_SIZE_11_SIDE;
    const Bytes indices = testing::codeSize11Indices();
    const std::vector<Rgba> colours = testing::sixteenColours();
    for (WhenTableFull whenFull : {WhenTableFull::Clear, WhenTableFull::ClearLater, WhenTableFull::Never}) {
        SCOPED_TRACE(static_cast<int>(whenFull));
        LzwEncoding e;
        e.literalWidth = 11;
        e.whenFull = whenFull;
        ASSERT_GE(testing::lzwEncode(indices, e).tableFills, 1);  // the case only counts when it fills
        Picture p;
        ASSERT_EQ(p.decodeFromMemory(testing::codeSize11Gif(whenFull)), DecodeResult::Ok);
        ASSERT_EQ(p.width(), CODE_SIZE_11_SIDE);
        ASSERT_EQ(p.height(), CODE_SIZE_11_SIDE);
        EXPECT_EQ(p.paletteSize(), 16);
        int wrong = 0;
        for (int r = 0; r < CODE_SIZE_11_SIDE; ++r) {
            for (int x = 0; x < CODE_SIZE_11_SIDE; ++x) {
                const int idx = indices[static_cast<std::size_t>(r) * CODE_SIZE_11_SIDE + static_cast<std::size_t>(x)];
                const Rgba c = colours[static_cast<std::size_t>(idx)];
                const int y = CODE_SIZE_11_SIDE - 1 - r;
                if ((p.paletteIndexAt(x, y) != idx || !(p.pixelWithAlpha(x, y) == Bgra{c.b, c.g, c.r, 255})) && ++wrong <= 3)
                    ADD_FAILURE() << "file row " << r << ", x " << x;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(GifAsBrowsersShow, MinimumCodeSizesOneToElevenDecodeOthersDoNot) {
    const Bytes a = noisyIndices(3), b = noisyIndices(4);
    auto frame = [](const Bytes& pixels, int literalWidth, WhenTableFull whenFull) {
        RawGifFrame f = rawFrame({});
        f.literalWidth = literalWidth;
        LzwEncoding e = encoding(whenFull);
        e.literalWidth = literalWidth;
        f.codes = testing::lzwEncode(pixels, e).bytes;
        return f;
    };
    // Width 1 can only name two colours.
    Bytes twoColours = a;
    for (auto& v : twoColours) v &= 1;
    for (int width = 1; width <= 11; ++width) {
        SCOPED_TRACE(width);
        const Bytes& pixels = width == 1 ? twoColours : a;
        Picture p;
        ASSERT_EQ(p.decodeFromMemory(testing::assembleGif(screen({frame(pixels, width, WhenTableFull::Never)}))), DecodeResult::Ok);
        for (int r = 0; r < H; ++r)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(p.paletteIndexAt(x, H - 1 - r), pixels[static_cast<std::size_t>(r) * W + static_cast<std::size_t>(x)]) << r << "," << x;
    }
    // A frame whose code size is outside 1..11 cannot be decoded; the frames around it can, and
    // it still counts, so a caller can show something in its place.
    for (int bad : {0, 12, 255}) {
        SCOPED_TRACE(bad);
        RawGifFrame damaged = frame(b, 2, WhenTableFull::Clear);
        damaged.literalWidth = bad;
        EXPECT_EQ(Picture().decodeFromMemory(testing::assembleGif(screen({damaged}))), DecodeResult::Malformed);
        const Bytes threeFrames =
            testing::assembleGif(screen({frame(a, 11, WhenTableFull::Clear), damaged, frame(b, 5, WhenTableFull::Never)}));
        Picture p;
        ASSERT_EQ(p.decodeFromMemory(threeFrames), DecodeResult::Ok);
        EXPECT_EQ(p.frameCount(), 3);
        EXPECT_EQ(p.paletteIndexAt(0, H - 1), a[0]);
        p.selectFrame(1);
        EXPECT_EQ(p.decodeFromMemory(threeFrames), DecodeResult::Malformed);
    }
}

}  // namespace
}  // namespace zarp::imaging
