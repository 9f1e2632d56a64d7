// GIF decoding: frame selection and count, delays, composition with each disposal method,
// interlacing, local tables, and the rule that exactly the transparent pixels read as the
// transparent index.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixture_writers.h"
#include "imaging/picture.h"

namespace zarp::imaging {
namespace {

using testing::Bytes;
using testing::GifFrameSpec;
using testing::GifSpec;
using testing::Rgba;

constexpr Rgba RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, WHITE{255, 255, 255};
constexpr Bgra bgr(Rgba c, std::uint8_t fourth = 255) { return Bgra{c.b, c.g, c.r, fourth}; }

GifFrameSpec frame(int left, int width, std::vector<std::uint8_t> indices, int disposal = 0, int transparent = -1) {
    GifFrameSpec f;
    f.left = left;
    f.width = width;
    f.height = static_cast<int>(indices.size()) / width;
    f.indices = std::move(indices);
    f.disposal = disposal;
    f.transparent = transparent;
    return f;
}

// A 4x1 screen with the global table red, green, blue, white and white as background.
GifSpec strip(std::vector<GifFrameSpec> frames) {
    GifSpec spec;
    spec.width = 4;
    spec.height = 1;
    spec.globalColours = {RED, GREEN, BLUE, WHITE};
    spec.background = 3;
    spec.frames = std::move(frames);
    return spec;
}

Picture decodeFrame(const Bytes& bytes, int index) {
    Picture p;
    p.selectFrame(index);
    EXPECT_EQ(p.decodeFromMemory(bytes), DecodeResult::Ok) << "frame " << index;
    return p;
}

// Transparent pixels, and only they, carry the transparent index and a fourth byte of 0.
void expectTransparencyInvariant(const Picture& p) {
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            const bool keyed = p.transparentIndex() >= 0 && p.paletteIndexAt(x, y) == p.transparentIndex();
            EXPECT_EQ(keyed, p.pixelWithAlpha(x, y).alpha == 0) << x << "," << y;
            EXPECT_EQ(p.alphaAt(x, y), 0);  // no alpha channel in a GIF
        }
    }
}

std::vector<Bgra> row0(const Picture& p) {
    std::vector<Bgra> out;
    for (int x = 0; x < p.width(); ++x) out.push_back(p.pixelWithAlpha(x, 0));
    return out;
}

TEST(GifFrames, CountDelaysAndSelectionPastTheEnd) {
    GifSpec spec = strip({frame(0, 4, {0, 0, 0, 0}), frame(0, 4, {1, 1, 1, 1}), frame(0, 4, {2, 2, 2, 2})});
    spec.frames[0].delay = 10;
    spec.frames[1].delay = 60;
    spec.frames[2].delay = 50;
    const Bytes bytes = testing::writeGif(spec);
    const int delays[] = {10, 60, 50};
    const Rgba colours[] = {RED, GREEN, BLUE};
    for (int i = 0; i < 3; ++i) {
        Picture p = decodeFrame(bytes, i);
        EXPECT_EQ(p.sourceFormat(), FormatCode::Gif);
        EXPECT_EQ(p.frameCount(), 3);
        EXPECT_EQ(p.frameDelay(), delays[i]);
        EXPECT_EQ(p.selectedFrame(), i);
        EXPECT_TRUE(p.hasPalette());
        EXPECT_EQ(p.paletteSize(), 4);
        EXPECT_EQ(p.pixelWithAlpha(3, 0), bgr(colours[i]));
        EXPECT_EQ(p.paletteIndexAt(3, 0), i);
    }
    for (int beyond : {3, 4, 100, -1}) {
        SCOPED_TRACE(beyond);
        Picture p = decodeFrame(bytes, 0);
        p.selectFrame(beyond);
        EXPECT_EQ(p.decodeFromMemory(bytes), DecodeResult::NoSuchFrame);
        EXPECT_FALSE(p.isValid());
        // The previous frame stays in place so a caller can paint over it.
        EXPECT_EQ(p.width(), 4);
        EXPECT_EQ(p.pixelWithAlpha(0, 0), bgr(RED));
    }
}

TEST(GifFrames, StillGifHasOneFrameAndNoDelay) {
    GifSpec spec = strip({frame(0, 4, {0, 1, 2, 3})});
    spec.frames[0].withControlBlock = false;
    Picture p = decodeFrame(testing::writeGif(spec), 0);
    EXPECT_EQ(p.frameCount(), 1);
    EXPECT_EQ(p.frameDelay(), 0);
    EXPECT_EQ(p.transparentIndex(), -1);
    EXPECT_EQ(row0(p), (std::vector<Bgra>{bgr(RED), bgr(GREEN), bgr(BLUE), bgr(WHITE)}));
}

TEST(GifComposition, EachDisposalMethod) {
    // Frame 0 fills the strip with red, frame 1 draws green at x = 1..2 and is disposed of with
    // the method under test, frame 2 draws blue at x = 3.
    struct Case {
        const char* name;
        int disposal;
        int frame1Transparent;
        std::vector<int> wantIndexKind;  // 0 red, 1 green, 2 blue, 3 white, -1 transparent
    };
    const Case cases[] = {
        {"unspecified keeps", 0, -1, {0, 1, 1, 2}},
        {"do not dispose keeps", 1, -1, {0, 1, 1, 2}},
        {"background without key", 2, -1, {0, 3, 3, 2}},
        {"background with key clears", 2, 3, {0, -1, -1, 2}},
        {"previous restores", 3, -1, {0, 0, 0, 2}},
    };
    const Rgba colours[] = {RED, GREEN, BLUE, WHITE};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = testing::writeGif(strip({frame(0, 4, {0, 0, 0, 0}), frame(1, 2, {1, 1}, c.disposal, c.frame1Transparent),
                                                     frame(3, 1, {2})}));
        Picture p = decodeFrame(bytes, 2);
        ASSERT_EQ(p.width(), 4);
        ASSERT_EQ(p.height(), 1);
        for (int x = 0; x < 4; ++x) {
            const int kind = c.wantIndexKind[static_cast<std::size_t>(x)];
            if (kind < 0) {
                EXPECT_EQ(p.pixelWithAlpha(x, 0).alpha, 0) << x;
                EXPECT_EQ(p.paletteIndexAt(x, 0), p.transparentIndex()) << x;
            } else {
                const Bgra got = p.pixelWithAlpha(x, 0);
                EXPECT_EQ(got, bgr(colours[kind])) << x;
            }
        }
        expectTransparencyInvariant(p);
        // Frame 1 itself is unaffected by its own disposal.
        Picture f1 = decodeFrame(bytes, 1);
        EXPECT_EQ(row0(f1), (std::vector<Bgra>{bgr(RED), bgr(GREEN), bgr(GREEN), bgr(RED)}));
    }
}

TEST(GifComposition, RestorePreviousOnTheFirstFrameGoesBackToTheBackground) {
    const Bytes bytes = testing::writeGif(strip({frame(0, 4, {0, 0, 0, 0}, 3), frame(1, 1, {1})}));
    Picture p = decodeFrame(bytes, 1);
    EXPECT_EQ(row0(p), (std::vector<Bgra>{bgr(WHITE), bgr(GREEN), bgr(WHITE), bgr(WHITE)}));
}

TEST(GifComposition, TransparentIndexOfTheFrame) {
    const Bytes bytes = testing::writeGif(strip({frame(0, 4, {0, 2, 1, 2}, 0, 2)}));
    Picture p = decodeFrame(bytes, 0);
    EXPECT_EQ(p.transparentIndex(), 2);
    EXPECT_EQ(p.palette()[2].alpha, 0);
    EXPECT_EQ(p.palette()[0].alpha, 255);
    EXPECT_EQ(p.pixelWithAlpha(0, 0), bgr(RED));
    EXPECT_EQ(p.pixelWithAlpha(1, 0).alpha, 0);
    EXPECT_EQ(p.paletteIndexAt(1, 0), 2);
    EXPECT_EQ(p.paletteIndexAt(3, 0), 2);
    expectTransparencyInvariant(p);
}

TEST(GifComposition, OpaquePixelSharingTheKeyValueIsMovedOffIt) {
    // Frame 0 paints blue through global index 2. Frame 1 uses a local table in which index 2 is
    // its transparent key and index 5 is the same blue; its key pixels leave frame 0's blue.
    GifFrameSpec second = frame(2, 2, {1, 2}, 0, 2);
    second.localColours = {RED, GREEN, WHITE, WHITE, WHITE, BLUE, WHITE, WHITE};
    const Bytes bytes = testing::writeGif(strip({frame(0, 4, {2, 2, 0, 2}), second}));
    Picture p = decodeFrame(bytes, 1);
    EXPECT_EQ(p.transparentIndex(), 2);
    EXPECT_EQ(row0(p), (std::vector<Bgra>{bgr(BLUE), bgr(BLUE), bgr(GREEN), bgr(BLUE)}));
    EXPECT_EQ(p.paletteIndexAt(0, 0), 5);
    EXPECT_EQ(p.paletteIndexAt(3, 0), 5);
    expectTransparencyInvariant(p);
}

TEST(GifComposition, KeyRulesHoldOnWideScreensWithTails) {
    // 7x3 and 9x1 screens: frame 0 paints blue (global index 2) with some pixels left transparent
    // through its key 3; frame 1's local table keys index 2, so every blue pixel collides.
    for (auto [w, h] : {std::pair{7, 3}, {9, 1}}) {
        SCOPED_TRACE(w);
        GifSpec spec;
        spec.width = w;
        spec.height = h;
        spec.globalColours = {RED, GREEN, BLUE, WHITE};
        std::vector<std::uint8_t> first;
        for (int i = 0; i < w * h; ++i) first.push_back(i % 5 == 1 ? 3 : 2);
        GifFrameSpec f0 = frame(0, w, first, 0, 3);
        GifFrameSpec f1 = frame(0, 1, {1}, 0, 2);
        f1.localColours = {RED, GREEN, WHITE, WHITE, WHITE, BLUE, WHITE, WHITE};
        spec.frames = {f0, f1};
        Picture p = decodeFrame(testing::writeGif(spec), 1);
        EXPECT_EQ(p.transparentIndex(), 2);
        expectTransparencyInvariant(p);
        for (int i = 0; i < w * h; ++i) {
            const int x = i % w, y = h - 1 - i / w;
            if (i == 0) {
                EXPECT_EQ(p.pixelWithAlpha(x, y), bgr(GREEN));
            } else if (i % 5 == 1) {
                EXPECT_EQ(p.pixelWithAlpha(x, y).alpha, 0) << i;
            } else {
                EXPECT_EQ(p.pixelWithAlpha(x, y), bgr(BLUE)) << i;
                EXPECT_EQ(p.paletteIndexAt(x, y), 5) << i;
            }
        }
    }
}

TEST(GifComposition, TransparencyInheritedFromEarlierFramesGetsAKey) {
    GifFrameSpec second = frame(1, 3, {1, 1, 1});
    second.withControlBlock = false;
    const Bytes bytes = testing::writeGif(strip({frame(0, 4, {3, 0, 0, 0}, 0, 3), second}));
    Picture p = decodeFrame(bytes, 1);
    ASSERT_GE(p.transparentIndex(), 0);
    EXPECT_NE(p.transparentIndex(), 1);
    EXPECT_EQ(p.pixelWithAlpha(0, 0).alpha, 0);
    EXPECT_EQ(p.pixelWithAlpha(1, 0), bgr(GREEN));
    expectTransparencyInvariant(p);
}

TEST(GifComposition, FrameWithoutTransparencyOverKeyedCanvasIsOpaque) {
    // Once every pixel has been painted over, no key is invented.
    GifFrameSpec second = frame(0, 4, {1, 1, 1, 1});
    second.withControlBlock = false;
    const Bytes bytes = testing::writeGif(strip({frame(0, 4, {3, 3, 0, 0}, 0, 3), second}));
    Picture p = decodeFrame(bytes, 1);
    EXPECT_EQ(p.transparentIndex(), -1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(p.pixelWithAlpha(x, 0), bgr(GREEN));
}

TEST(GifComposition, InterlacedFrameAndLocalTableRowsBottomFirst) {
    GifSpec spec;
    spec.width = 2;
    spec.height = 11;
    spec.globalColours = {WHITE, WHITE};
    GifFrameSpec f;
    f.width = 2;
    f.height = 11;
    f.interlaced = true;
    f.localColours = {RED, GREEN, BLUE, WHITE};
    for (int row = 0; row < 11; ++row) f.indices.insert(f.indices.end(), {static_cast<std::uint8_t>(row % 4), 0});
    spec.frames = {f};
    Picture p = decodeFrame(testing::writeGif(spec), 0);
    const Rgba colours[] = {RED, GREEN, BLUE, WHITE};
    for (int row = 0; row < 11; ++row) {
        EXPECT_EQ(p.pixelWithAlpha(0, 10 - row), bgr(colours[row % 4])) << row;
        EXPECT_EQ(p.paletteIndexAt(0, 10 - row), row % 4) << row;
        EXPECT_EQ(p.pixelWithAlpha(1, 10 - row), bgr(RED)) << row;
    }
}

TEST(GifComposition, FrameReachingPastTheScreenIsClipped) {
    GifSpec spec = strip({frame(0, 4, {0, 0, 0, 0})});
    GifFrameSpec wide = frame(2, 5, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2});
    spec.frames.push_back(wide);
    Picture p = decodeFrame(testing::writeGif(spec), 1);
    EXPECT_EQ(p.width(), 4);
    EXPECT_EQ(p.height(), 1);
    EXPECT_EQ(row0(p), (std::vector<Bgra>{bgr(RED), bgr(RED), bgr(GREEN), bgr(GREEN)}));
}

void expectSamePicture(const Picture& a, const Picture& b) {
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    EXPECT_EQ(a.frameCount(), b.frameCount());
    EXPECT_EQ(a.frameDelay(), b.frameDelay());
    EXPECT_EQ(a.transparentIndex(), b.transparentIndex());
    EXPECT_EQ(a.paletteSize(), b.paletteSize());
    EXPECT_TRUE(std::equal(a.palette().begin(), a.palette().end(), b.palette().begin()));
    EXPECT_TRUE(std::equal(a.pixels().begin(), a.pixels().end(), b.pixels().begin(), b.pixels().end()));
    EXPECT_TRUE(std::equal(a.paletteIndices().begin(), a.paletteIndices().end(), b.paletteIndices().begin(),
                           b.paletteIndices().end()));
}

// Frame by frame in one picture (the converter's order), and out of order, every decode equals
// a fresh decode of that frame alone.
TEST(GifContinuation, RepeatedDecodesMatchFreshDecodes) {
    std::vector<GifFrameSpec> frames = {frame(0, 4, {0, 0, 0, 0}, 3), frame(1, 2, {1, 1}, 2, 3), frame(3, 1, {2}, 1),
                                        frame(0, 2, {3, 2}, 3, 2), frame(2, 2, {1, 0}, 2), frame(0, 4, {0, 3, 3, 1}, 0, 3)};
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i].delay = static_cast<int>(i * 10);
    const Bytes bytes = testing::writeGif(strip(frames));
    std::vector<Picture> fresh;
    for (int i = 0; i < 6; ++i) fresh.push_back(decodeFrame(bytes, i));

    const std::vector<int> orders[] = {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {1, 3, 2, 5, 0, 0, 4}, {2, 2, 5}};
    for (const auto& order : orders) {
        Picture p;
        for (int i : order) {
            SCOPED_TRACE(i);
            p.selectFrame(i);
            ASSERT_EQ(p.decodeFromMemory(bytes), DecodeResult::Ok);
            expectSamePicture(p, fresh[static_cast<std::size_t>(i)]);
            p.setPixelRgb(0, 0, 0x00123456u);  // writes into the picture never reach later frames
        }
        p.selectFrame(6);
        EXPECT_EQ(p.decodeFromMemory(bytes), DecodeResult::NoSuchFrame);
    }
}

TEST(GifContinuation, ChangedBytesAreDecodedAfresh) {
    // Same length, same buffer: only the content tells the two inputs apart.
    Bytes bytes = testing::writeGif(strip({frame(0, 4, {0, 0, 0, 0}), frame(0, 4, {1, 1, 1, 1}), frame(0, 4, {2, 2, 2, 2})}));
    const Bytes other = testing::writeGif(strip({frame(0, 4, {3, 3, 3, 3}), frame(0, 4, {2, 2, 2, 2}), frame(0, 4, {1, 1, 1, 1})}));
    ASSERT_EQ(bytes.size(), other.size());
    Picture p;
    p.selectFrame(0);
    ASSERT_EQ(p.decodeFromMemory(bytes), DecodeResult::Ok);
    std::copy(other.begin(), other.end(), bytes.begin());
    p.selectFrame(1);
    ASSERT_EQ(p.decodeFromMemory(bytes), DecodeResult::Ok);
    EXPECT_EQ(p.pixelWithAlpha(0, 0), bgr(BLUE));
    p.selectFrame(2);
    ASSERT_EQ(p.decodeFromMemory(bytes), DecodeResult::Ok);
    EXPECT_EQ(p.pixelWithAlpha(0, 0), bgr(GREEN));
}

TEST(GifContinuation, ShortLaterFrameDecodesAlikeInEitherOrder) {
    Bytes bytes = testing::writeGif(strip({frame(0, 4, {0, 0, 0, 0}), frame(0, 4, {1, 2, 3, 1}), frame(0, 4, {2, 2, 2, 2})}));
    // Frame 1's descriptor follows its graphic control block (which ends in 0x00); raising its
    // height from 1 to 4 leaves its pixel data short: its first row is shown, the rest (off the
    // screen here) is not drawn, and the frames after it are unaffected.
    std::size_t descriptor = 0;
    int seen = 0;
    for (std::size_t i = 13 + 3 * 4; i < bytes.size(); ++i) {
        if (bytes[i] == 0x2C && bytes[i - 1] == 0x00 && ++seen == 2) {
            descriptor = i;
            break;
        }
    }
    ASSERT_NE(descriptor, 0u);
    bytes[descriptor + 7] = 4;

    Picture fresh = decodeFrame(bytes, 2);
    EXPECT_EQ(fresh.frameCount(), 3);
    EXPECT_EQ(row0(fresh), std::vector<Bgra>(4, bgr(BLUE)));
    Picture stepwise;
    ASSERT_EQ(stepwise.decodeFromMemory(bytes), DecodeResult::Ok);
    stepwise.selectFrame(1);
    ASSERT_EQ(stepwise.decodeFromMemory(bytes), DecodeResult::Ok);
    EXPECT_EQ(row0(stepwise), (std::vector<Bgra>{bgr(GREEN), bgr(BLUE), bgr(WHITE), bgr(GREEN)}));
    stepwise.selectFrame(2);
    ASSERT_EQ(stepwise.decodeFromMemory(bytes), DecodeResult::Ok);
    EXPECT_EQ(row0(stepwise), row0(fresh));
}

TEST(GifDamage, TruncationShowsWhatWasDecoded) {
    const Bytes bytes = testing::writeGif(strip({frame(0, 4, {0, 1, 2, 3}), frame(0, 4, {1, 1, 1, 1})}));
    const std::vector<Bgra> first{bgr(RED), bgr(GREEN), bgr(BLUE), bgr(WHITE)};
    const std::vector<Bgra> second(4, bgr(GREEN));
    const std::vector<Bgra> background(4, bgr(WHITE));
    // Cutting inside the last frame's data keeps it as a frame: before its row is complete it
    // draws nothing, so frame 0 shows through (disposal 0 keeps it). The cut leaves the
    // descriptor, the literal width, the first block's length and one byte of codes.
    std::size_t descriptor = 0;
    int seen = 0;
    for (std::size_t i = 13 + 3 * 4; i < bytes.size(); ++i) {
        if (bytes[i] == 0x2C && bytes[i - 1] == 0x00 && ++seen == 2) {
            descriptor = i;
            break;
        }
    }
    ASSERT_NE(descriptor, 0u);
    const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(descriptor + 10 + 3));
    Picture p = decodeFrame(cut, 0);
    EXPECT_EQ(p.frameCount(), 2);
    EXPECT_EQ(row0(p), first);
    p.selectFrame(1);
    ASSERT_EQ(p.decodeFromMemory(cut), DecodeResult::Ok);
    EXPECT_EQ(row0(p), first);
    // Every cut either fails or shows, per frame, the whole row or nothing drawn; none reads
    // past the data. Once the first frame's descriptor is whole, the cut decodes.
    int decoded = 0;
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        Picture q;
        if (q.decodeFromMemory(part) != DecodeResult::Ok) {
            EXPECT_EQ(decoded, 0) << "a longer cut failed at " << n;
            continue;
        }
        ++decoded;
        const std::vector<Bgra> row = row0(q);
        EXPECT_TRUE(row == first || row == background) << n;
        if (q.frameCount() == 2) {
            EXPECT_EQ(row, first) << n;
            q.selectFrame(1);
            ASSERT_EQ(q.decodeFromMemory(part), DecodeResult::Ok) << n;
            EXPECT_TRUE(row0(q) == second || row0(q) == first) << n;
        }
    }
    EXPECT_GT(decoded, 10);
    // The whole file with its trailer cut off is the whole picture.
    const Bytes noTrailer(bytes.begin(), bytes.end() - 1);
    Picture whole;
    whole.selectFrame(1);
    ASSERT_EQ(whole.decodeFromMemory(noTrailer), DecodeResult::Ok);
    EXPECT_EQ(whole.frameCount(), 2);
    EXPECT_EQ(row0(whole), second);
}

TEST(GifLimits, FrameCountIsBounded) {
    std::vector<GifFrameSpec> frames(static_cast<std::size_t>(MAX_GIF_FRAMES), frame(0, 1, {1}));
    Bytes bytes = testing::writeGif(strip(frames));
    Picture p;
    ASSERT_EQ(p.decodeFromMemory(bytes), DecodeResult::Ok);
    EXPECT_EQ(p.frameCount(), MAX_GIF_FRAMES);
    frames.push_back(frame(0, 1, {2}));
    bytes = testing::writeGif(strip(frames));
    EXPECT_EQ(p.decodeFromMemory(bytes), DecodeResult::TooLarge);
}

TEST(GifLimits, ScreenAndCompositionWorkAreBounded) {
    GifSpec big = strip({frame(0, 4, {0, 0, 0, 0})});
    big.width = 4;
    big.height = 1;
    Picture p;
    p.setMaxPixels(3);
    EXPECT_EQ(p.decodeFromMemory(testing::writeGif(big)), DecodeResult::TooLarge);

    // 40 full-screen frames of 4 pixels with a budget of MAX_GIF_WORK_FACTOR * 4 pixel writes.
    std::vector<GifFrameSpec> frames;
    for (int i = 0; i < 40; ++i) frames.push_back(frame(0, 4, {1, 1, 1, 1}));
    const Bytes many = testing::writeGif(strip(frames));
    Picture q;
    q.setMaxPixels(4);
    q.selectFrame(2);
    EXPECT_EQ(q.decodeFromMemory(many), DecodeResult::Ok);
    EXPECT_EQ(q.frameCount(), 40);
    q.selectFrame(39);
    EXPECT_EQ(q.decodeFromMemory(many), DecodeResult::TooLarge);
    q.setMaxPixels(DEFAULT_MAX_PIXELS);
    EXPECT_EQ(q.decodeFromMemory(many), DecodeResult::Ok);

    // Frame after frame, each decode continues from the one before and stays within the budget.
    Picture r;
    r.setMaxPixels(4);
    for (int i = 0; i < 40; ++i) {
        r.selectFrame(i);
        ASSERT_EQ(r.decodeFromMemory(many), DecodeResult::Ok) << i;
    }
}

}  // namespace
}  // namespace zarp::imaging
