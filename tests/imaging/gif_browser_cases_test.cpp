// GIFs that browsers display although giflib refuses them or stops early, written by the test
// around LZW streams it chooses, and the frames they must decode to. A frame whose data ends
// early shows its whole rows decoded so far; the rest of its rectangle is not drawn (for a first
// frame: the background colour, or transparent when the frame has a transparent index).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixture_writers.h"
#include "gif_stream_writer.h"
#include "imaging/picture.h"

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

}  // namespace
}  // namespace zarp::imaging
