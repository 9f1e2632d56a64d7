// Embedded video: the stream and frame records (malformed ones refused), key frames per codec, the
// frame a ratio selects and what gets decoded for it (kept frames not decoded again, seeking back
// from the nearest key frame), and the H.263 stream of a test movie decoded through libavcodec.
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/display/character_library.h"
#include "player/display/video_decoder.h"
#include "player/display/video_object.h"
#include "player/display/video_playback.h"
#include "player/format/movie_index.h"
#include "player/format/video_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using player::VideoFrames;
using player::VideoPlayback;
using player::VideoStreamDef;
namespace codec = player::video_codec;

// Bit fields, most significant first, padded with zeros to a byte.
class Bits {
public:
    // Takes the lowest count bits of value, highest of them first, and ignores bits above them. A
    // zero byte is appended when bit_ reaches a byte boundary, so unused low bits of the last byte
    // stay zero. Example: put(1, 17) writes sixteen zeros and a one, giving 00 00 80. Count may be
    // at most 32, since a longer shift of a 32-bit value is undefined.
    Bits& put(std::uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) {
            if (bit_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> (bit_ % 8));
            ++bit_;
        }
        return *this;
    }
    Bytes bytes() const { return bytes_; }

private:
    // The last byte is the one being filled; bit_ counts the bits written so far, not bytes, and
    // bit_ % 8 is the next position in that byte.
    Bytes bytes_;
    std::size_t bit_ = 0;
};

// An H.263 picture header: start code, version 0, temporal reference, picture size, type.
Bytes h263Header(unsigned size, unsigned type, unsigned width = 160, unsigned height = 120) {
    Bits b;
    // With size 2 the type field starts right after 33 bits (17 + 5 + 8 + 3), so it lies inside
    // the fifth byte. Sizes 0 and 1 push it back by 16 and 32 bits for the explicit width and
    // height, so a reader has to decode the size code before it can find the type.
    b.put(1, 17).put(0, 5).put(7, 8).put(size, 3);
    if (size == 0) b.put(width, 8).put(height, 8);
    if (size == 1) b.put(width, 16).put(height, 16);
    b.put(type, 2).put(0, 1).put(4, 5);
    return b.bytes();
}

// Builds the ten-byte record with its 16-bit fields low byte first: 160 becomes A0 00 and the 24
// frames become 18 00.
Bytes streamBody(std::uint16_t id, std::uint16_t frames, std::uint16_t w, std::uint16_t h, std::uint8_t flags,
                 std::uint8_t codecId) {
    return {std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(frames), std::uint8_t(frames >> 8),
            std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(h), std::uint8_t(h >> 8), flags, codecId};
}

TEST(VideoStreamRecord, ReadsEveryField) {
    const auto def = player::parseVideoStream(streamBody(7, 24, 160, 120, 0x0B, codec::Vp6));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->id, 7);
    EXPECT_EQ(def->numFrames, 24);
    EXPECT_EQ(def->width, 160);
    EXPECT_EQ(def->height, 120);
    EXPECT_EQ(def->deblocking, 5);  // 0x0B: deblocking bits 101, smoothing 1
    EXPECT_TRUE(def->smoothing);
    EXPECT_EQ(def->codec, codec::Vp6);
    // 0x02 clears the smoothing bit and leaves 001 above it, so a parser that mixed up the two
    // fields or forgot the shift would fail on one of the checks below.
    const auto plain = player::parseVideoStream(streamBody(7, 24, 160, 120, 0x02, codec::H263));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->smoothing);
    EXPECT_EQ(plain->deblocking, 1);
}

TEST(VideoStreamRecord, RefusesCutOrSizelessStreams) {
    const Bytes whole = streamBody(1, 3, 16, 16, 0, codec::H263);
    // Covers the lengths 0 to 9. At 9 bytes only the codec byte is missing, so even the last field
    // may not be defaulted.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(player::parseVideoStream(std::span(whole).first(size))) << size << " bytes";
    }
    // A zero in one dimension is enough for refusal, so width and height are tested apart with the
    // other one valid.
    EXPECT_FALSE(player::parseVideoStream(streamBody(1, 3, 0, 16, 0, codec::H263)));
    EXPECT_FALSE(player::parseVideoStream(streamBody(1, 3, 16, 0, 0, codec::H263)));
}

TEST(VideoFrameRecord, NeedsStreamFrameAndData) {
    // Both numbers are stored low byte first: 05 00 is stream 5, and 02 01 is frame 0x0102. The
    // two differing bytes of the frame number would expose a swapped order.
    const Bytes tagBody{0x05, 0x00, 0x02, 0x01, 0xAA, 0xBB};
    const auto frame = player::parseVideoFrame(tagBody);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->streamId, 5);
    EXPECT_EQ(frame->frameNum, 0x102);
    EXPECT_EQ(Bytes(frame->data.begin(), frame->data.end()), (Bytes{0xAA, 0xBB}));
    // Size 4 is the edge case: stream and frame number are complete but no data byte follows, and
    // that is refused as well.
    for (std::size_t size = 0; size <= 4; ++size) {
        EXPECT_FALSE(player::parseVideoFrame(std::span(tagBody).first(size))) << size << " bytes";
    }
}

// A screen video picture of 32x16 in 16x16 blocks (two blocks), each block's size given.
Bytes screenFrame(std::uint8_t codecId, std::initializer_list<std::uint16_t> blockSizes, bool cut = false) {
    Bits b;
    // The four fields fill exactly 32 bits, so the header is four bytes with no padding. A block
    // size field of 0 stands for 16 pixels, as the format counts in steps of 16 starting at 16.
    b.put(0, 4).put(32, 12).put(0, 4).put(16, 12);
    Bytes out = b.bytes();
    // Version 2 has one more header byte before the blocks, which moves the block data by one.
    if (codecId == codec::ScreenVideo2) out.push_back(0);
    for (std::uint16_t size : blockSizes) {
        // Block sizes are stored high byte first, unlike the numbers in the stream and frame
        // records. Size 0 leaves just these two bytes, which marks a block kept from the previous
        // frame.
        out.push_back(std::uint8_t(size >> 8));
        out.push_back(std::uint8_t(size));
        out.insert(out.end(), size, 0);  // a block format byte of 0, then data
    }
    // Removes a byte of the last block but leaves its stated size, so that size now reaches past
    // the end of the data.
    if (cut) out.pop_back();
    return out;
}

// Runs the key frame test on smallest possible headers. The frame number matters for screen video:
// the sizes {4, 0} count as a key at frame 0, where there is nothing earlier to keep, but not at
// frame 5. For VP6 with alpha, a three-byte offset comes first and the colour frame after it
// decides: in 00 00 01 00 80 the colour byte 00 makes it a key although the alpha byte 80 does
// not.
TEST(VideoKeyFrames, PerCodec) {
    struct Case {
        const char* what;
        std::uint8_t codec;
        std::uint16_t frame;
        Bytes data;
        bool key;
    };
    const Case cases[] = {
        {"h263 key, standard size", codec::H263, 3, h263Header(2, 0), true},
        {"h263 inter", codec::H263, 3, h263Header(2, 1), false},
        {"h263 disposable inter", codec::H263, 3, h263Header(2, 2), false},
        {"h263 key, 8-bit size", codec::H263, 3, h263Header(0, 0), true},
        {"h263 inter, 8-bit size", codec::H263, 3, h263Header(0, 1), false},
        {"h263 key, 16-bit size", codec::H263, 3, h263Header(1, 0), true},
        {"h263 inter, 16-bit size", codec::H263, 3, h263Header(1, 1), false},
        {"h263 without start code", codec::H263, 0, Bits().put(3, 17).put(0, 18).bytes(), false},
        {"h263 cut before its type", codec::H263, 0, Bytes{0x00, 0x00, 0x80, 0x00}, false},
        {"vp6 key", codec::Vp6, 4, Bytes{0x00, 0x46}, true},
        {"vp6 inter", codec::Vp6, 4, Bytes{0x80, 0x46}, false},
        {"vp6 alpha key", codec::Vp6Alpha, 4, Bytes{0x00, 0x00, 0x01, 0x00, 0x80}, true},
        {"vp6 alpha inter", codec::Vp6Alpha, 4, Bytes{0x00, 0x00, 0x01, 0x80, 0x00}, false},
        {"vp6 alpha without colour frame", codec::Vp6Alpha, 4, Bytes{0x00, 0x00, 0x01}, false},
        {"screen frame 0 with a kept block", codec::ScreenVideo, 0, screenFrame(codec::ScreenVideo, {4, 0}), true},
        {"screen frame, all blocks", codec::ScreenVideo, 5, screenFrame(codec::ScreenVideo, {4, 3}), true},
        {"screen frame, a kept block", codec::ScreenVideo, 5, screenFrame(codec::ScreenVideo, {4, 0}), false},
        {"screen frame, one block only", codec::ScreenVideo, 5, screenFrame(codec::ScreenVideo, {4}), false},
        {"screen frame, last block cut", codec::ScreenVideo, 5, screenFrame(codec::ScreenVideo, {4, 3}, true), false},
        {"screen v2 frame, all blocks", codec::ScreenVideo2, 5, screenFrame(codec::ScreenVideo2, {4, 3}), true},
        {"screen v2 frame, a kept block", codec::ScreenVideo2, 5, screenFrame(codec::ScreenVideo2, {0, 3}), false},
        {"unknown codec", 9, 0, Bytes{0x00}, false},
    };
    for (const Case& c : cases) {
        // The row's text is printed on failure, since the loop would otherwise not tell which case
        // broke.
        EXPECT_EQ(player::isVideoKeyFrame(c.codec, c.frame, c.data), c.key) << c.what;
    }
    // A screen video v2 difference block leans on the previous frame.
    Bytes diff = screenFrame(codec::ScreenVideo2, {4, 3});
    // Index 7 comes from four header bytes, one version 2 byte and the two size bytes of the first
    // block. Both blocks are present here, so the format byte alone has to turn the answer to
    // false.
    diff[7] = 0x04;  // the first block's format byte: difference blocks
    EXPECT_FALSE(player::isVideoKeyFrame(codec::ScreenVideo2, 5, diff));
}

// A VP6 key frame header of profile 0 (version 6; a 16-bit offset follows) and the given
// macroblock counts.
Bytes vp6Key(std::uint8_t rows, std::uint8_t columns) { return {0x00, 0x30, 0x00, 0x10, rows, columns, rows, columns}; }

// The adjustment byte holds what the coded size has over the stream size, columns in the high four
// bits and rows in the low four. With 16-pixel macroblocks, 160 - 150 = 10 (A) and 128 - 120 = 8
// give 0xA8. Each excess must lie between 0 and 15 to fit its half.
TEST(VideoVp6, AdjustmentByteFromMacroblocks) {
    VideoStreamDef def;
    def.codec = codec::Vp6;
    def.width = 150;
    def.height = 120;
    // 10 columns, 8 rows: 160 x 128 coded, 10 and 8 over.
    EXPECT_EQ(player::vp6Adjustment(def, vp6Key(8, 10)), std::optional<std::uint8_t>(0xA8));
    // Seven rows code 7 * 16 = 112 lines, fewer than the 120 the stream needs.
    EXPECT_FALSE(player::vp6Adjustment(def, vp6Key(7, 10)));  // too small for the stream
    // Profile 3 without separated coefficients has no offset: the counts follow at once.
    EXPECT_EQ(player::vp6Adjustment(def, Bytes{0x00, 0x36, 8, 10, 8, 10}), std::optional<std::uint8_t>(0xA8));
    // Separated coefficients bring the offset back in profile 3.
    EXPECT_EQ(player::vp6Adjustment(def, Bytes{0x01, 0x36, 0x00, 0x10, 8, 10, 8, 10}), std::optional<std::uint8_t>(0xA8));
    EXPECT_FALSE(player::vp6Adjustment(def, vp6Key(9, 11)));  // 26 columns over: not a fit
    Bytes inter = vp6Key(8, 10);
    // The top bit of the first byte marks an inter frame, from which no adjustment is derived even
    // though the rest of the bytes are unchanged.
    inter[0] = 0x80;
    EXPECT_FALSE(player::vp6Adjustment(def, inter));
    const Bytes cut = vp6Key(8, 10);
    // Five bytes end after the row count at index 4, so the column count cannot be read.
    EXPECT_FALSE(player::vp6Adjustment(def, std::span(cut).first(5)));

    // The same frame is tried bare and with the byte in front. Only the second form may be
    // reported as carrying it; a wrong yes would make a caller drop the first byte of a real
    // header.
    EXPECT_FALSE(player::vp6CarriesAdjustmentByte(def, vp6Key(8, 10)));
    Bytes prefixed = vp6Key(8, 10);
    prefixed.insert(prefixed.begin(), 0xA8);
    EXPECT_TRUE(player::vp6CarriesAdjustmentByte(def, prefixed));
    // The data is unchanged here, so the answer has to depend on the stream's codec and not on the
    // bytes alone.
    def.codec = codec::H263;
    EXPECT_FALSE(player::vp6CarriesAdjustmentByte(def, prefixed));
}

TEST(VideoVp6, AlphaOffsetByteOrder) {
    struct Case {
        Bytes data;
        bool little;
    };
    // The ten bytes after the offset set the limit for it. 06 00 00 read big-endian is 393216, far
    // above 10, while little-endian it is 6. 06 00 06 reads the same both ways and is too large,
    // so it stays big-endian, and 00 00 0A shows that an offset equal to the rest still fits.
    Bytes tail(10, 0);
    auto with = [&](Bytes head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Case cases[] = {
        {with({0x00, 0x00, 0x06}), false},  // 6 big-endian fits
        {with({0x06, 0x00, 0x00}), true},   // only 6 little-endian fits
        {with({0x06, 0x00, 0x06}), false},  // neither fits: left as stored
        {with({0x00, 0x00, 0x0A}), false},  // exactly the rest
        {Bytes{0x01, 0x00}, false},         // no offset at all
    };
    for (const Case& c : cases) EXPECT_EQ(player::vp6AlphaOffsetIsLittleEndian(c.data), c.little);
}

// Records what it is fed: each frame's last byte names it. Its picture is one pixel holding the
// name of the last frame fed since the restart.
struct FeedLog {
    // Includes broken frames too, because the name is logged before the decoder decides whether to
    // fail.
    std::vector<int> fed;
    int restarts = 0;
    std::vector<int> brokenFrames;
};

class FakeDecoder final : public player::FrameDecoder {
public:
    // Keeps a reference to the log, not a copy, so the log must outlive the decoder and the
    // playback that owns it. The tests declare the log first for that reason.
    explicit FakeDecoder(FeedLog& log) : log_(log) {}
    void restart() override {
        ++log_.restarts;
        // Forgetting the name means there is no picture until another frame is fed, so a seek that
        // restarted without feeding would show up as an empty result.
        last_.reset();
    }
    bool feed(std::span<const std::uint8_t> data) override {
        // Needs at least one byte of data; FakeStream appends the name to a full header, so this
        // holds.
        const int name = data.back();
        log_.fed.push_back(name);
        // A broken frame returns before last_ is set, which leaves the earlier frame's picture in
        // place.
        if (std::find(log_.brokenFrames.begin(), log_.brokenFrames.end(), name) != log_.brokenFrames.end()) return false;
        last_ = name;
        return true;
    }
    std::optional<player::Bitmap> picture(std::size_t maxPixels, bool* overBudget) override {
        // The missing picture is checked before the limit, so overBudget is set only when a
        // picture exists and cannot be afforded.
        if (!last_) return std::nullopt;
        if (maxPixels < 1) {
            *overBudget = true;
            return std::nullopt;
        }
        return player::Bitmap{1, 1, {std::uint32_t(*last_)}};
    }

private:
    FeedLog& log_;
    std::optional<int> last_;
};

// An H.263 stream whose frames are named by their number; `keys` are key frames, others inter.
struct FakeStream {
    // Owns the bytes that the spans in frames are made from, so it is filled first and its vectors
    // should stay unchanged while frames is in use.
    std::map<std::uint16_t, Bytes> storage;
    VideoFrames frames;
    FakeStream(std::initializer_list<int> numbers, std::initializer_list<int> keys) {
        for (int n : numbers) {
            // Type 0 in the header makes a key frame and type 1 an inter frame, so playback has to
            // find the keys by parsing, not from a list. The name goes in one byte, so frame
            // numbers above 255 would no longer match their names.
            Bytes data = h263Header(2, std::find(keys.begin(), keys.end(), n) != keys.end() ? 0 : 1);
            data.push_back(std::uint8_t(n));
            storage[std::uint16_t(n)] = data;
        }
        // A second loop, run once storage is complete: a number given twice would replace its
        // vector in the first loop, and a span taken earlier would then dangle.
        for (auto& [n, data] : storage) frames.emplace(n, std::span<const std::uint8_t>(data));
    }
};

VideoStreamDef h263Def() {
    VideoStreamDef def;
    def.codec = codec::H263;
    def.width = 16;
    def.height = 16;
    return def;
}

// Turns the fake picture back into the name of its frame; no picture becomes an empty optional,
// which keeps it apart from frame 0, whose pixel is also 0.
std::optional<std::uint32_t> shown(VideoPlayback& playback, std::uint16_t ratio) {
    const player::Bitmap* picture = playback.show(ratio);
    if (!picture) return std::nullopt;
    return picture->pixels.at(0);
}

TEST(VideoPlayback, RatioSelectsAndSeeks) {
    // Expected outcome of one show call. The steps of a case share one playback, so what a step
    // feeds depends on the steps before it.
    struct Step {
        std::uint16_t ratio;
        std::optional<std::uint32_t> picture;
        std::vector<int> fed;  // frames decoded for this step, in order
        int restarts;          // restarts during this step
    };
    struct Case {
        const char* what;
        // The lists are views of arrays that live as long as cases, because Case is an aggregate
        // filled straight from braces. Giving it a constructor that stores these lists would leave
        // them dangling.
        std::initializer_list<int> frames, keys;
        std::vector<Step> steps;
    };
    // Expected rule: take the latest frame at or before the ratio, then go on from the decoded
    // position unless the target lies behind it or a key frame lies between. After frame 1 with
    // keys 0 and 4, ratio 6 restarts and feeds 4, 5, 6 and skips 2 and 3. With frames 0, 1, 3, 4,
    // ratio 2 selects frame 1 and ratio 9 selects frame 4.
    const Case cases[] = {
        {"forward one at a time", {0, 1, 2, 3}, {0},
         {{0, 0u, {0}, 1}, {1, 1u, {1}, 0}, {2, 2u, {2}, 0}, {3, 3u, {3}, 0}}},
        {"a shown frame is not decoded again", {0, 1, 2}, {0}, {{1, 1u, {0, 1}, 1}, {1, 1u, {}, 0}, {1, 1u, {}, 0}}},
        {"jump ahead decodes the frames between", {0, 1, 2, 3, 4, 5}, {0}, {{1, 1u, {0, 1}, 1}, {5, 5u, {2, 3, 4, 5}, 0}}},
        {"jump ahead past a key frame starts there", {0, 1, 2, 3, 4, 5, 6}, {0, 4},
         {{1, 1u, {0, 1}, 1}, {6, 6u, {4, 5, 6}, 1}}},
        {"going back restarts at the nearest key frame", {0, 1, 2, 3, 4, 5}, {0, 2, 4},
         {{5, 5u, {4, 5}, 1}, {3, 3u, {2, 3}, 1}, {2, 2u, {2}, 1}, {1, 1u, {0, 1}, 1}}},
        {"going back without key frames restarts at the first frame", {3, 4, 5, 6}, {},
         {{6, 6u, {3, 4, 5, 6}, 1}, {4, 4u, {3, 4}, 1}}},
        {"a missing frame shows the latest before it", {0, 1, 3, 4}, {0},
         {{2, 1u, {0, 1}, 1}, {2, 1u, {}, 0}, {3, 3u, {3}, 0}, {9, 4u, {4}, 0}}},
        {"a ratio before the first frame shows nothing", {2, 3}, {2}, {{1, std::nullopt, {}, 0}, {2, 2u, {2}, 1}}},
    };
    for (const Case& c : cases) {
        FakeStream stream(c.frames, c.keys);
        FeedLog log;
        player::MemoryBudget budget(1 << 20);
        VideoPlayback playback(h263Def(), stream.frames, std::make_unique<FakeDecoder>(log), budget);
        for (const Step& step : c.steps) {
            // Emptied so that fed holds this step's frames alone; restarts keeps running and is
            // compared by difference.
            log.fed.clear();
            const int restartsBefore = log.restarts;
            // This call does the decoding, so it must come before the two checks on the log.
            EXPECT_EQ(shown(playback, step.ratio), step.picture) << c.what << ", ratio " << step.ratio;
            EXPECT_EQ(log.fed, step.fed) << c.what << ", ratio " << step.ratio;
            EXPECT_EQ(log.restarts - restartsBefore, step.restarts) << c.what << ", ratio " << step.ratio;
        }
    }
}

TEST(VideoPlayback, KeyFramesFoundByCodec) {
    FakeStream stream({0, 1, 2, 3}, {0, 2});
    FeedLog log;
    player::MemoryBudget budget(1 << 20);
    VideoPlayback playback(h263Def(), stream.frames, std::make_unique<FakeDecoder>(log), budget);
    // Known right after construction, before any show call has fed the decoder.
    EXPECT_EQ(playback.keyFrames(), (std::set<std::uint16_t>{0, 2}));
}

TEST(VideoPlayback, BrokenFrameKeepsTheLastPicture) {
    FakeStream stream({0, 1, 2}, {0});
    FeedLog log;
    log.brokenFrames = {2};
    player::MemoryBudget budget(1 << 20);
    VideoPlayback playback(h263Def(), stream.frames, std::make_unique<FakeDecoder>(log), budget);
    EXPECT_EQ(shown(playback, 1), 1u);
    // Frame 2 is fed and fails, so the picture of frame 1 stays on show.
    EXPECT_EQ(shown(playback, 2), 1u);
    log.fed.clear();
    EXPECT_EQ(shown(playback, 2), 1u);
    // The failed frame still counts as reached. Otherwise each redraw at the same ratio would feed
    // it again.
    EXPECT_TRUE(log.fed.empty());
}

TEST(VideoPlayback, PictureChargedToTheBudget) {
    FakeStream stream({0, 1}, {0});
    FeedLog log;
    player::MemoryBudget budget(1 << 20);
    {
        // Lives in its own block so that its destructor runs before the check that the budget is
        // back at zero.
        VideoPlayback playback(h263Def(), stream.frames, std::make_unique<FakeDecoder>(log), budget);
        EXPECT_EQ(budget.used(), 0u);
        EXPECT_EQ(shown(playback, 0), 0u);
        // One pixel of four bytes. Nothing was charged before the first show.
        EXPECT_EQ(budget.used(), 4u);
        EXPECT_EQ(shown(playback, 1), 1u);
        EXPECT_EQ(budget.used(), 4u);  // the new picture replaces the old one
    }
    EXPECT_EQ(budget.used(), 0u);

    // Two bytes cannot hold a four-byte pixel, so the picture is refused, the refusal is recorded
    // in the budget and no partial charge remains.
    player::MemoryBudget full(2);
    VideoPlayback refused(h263Def(), stream.frames, std::make_unique<FakeDecoder>(log), full);
    EXPECT_EQ(shown(refused, 0), std::nullopt);
    EXPECT_TRUE(full.takeRefusal());
    EXPECT_EQ(full.used(), 0u);
}

TEST(VideoPlayback, NoDecoderShowsNothing) {
    FakeStream stream({0}, {0});
    player::MemoryBudget budget(1 << 20);
    // Frame 0 exists and is a key frame, so the null result comes from the absent decoder alone. A
    // stream whose codec has no decoder ends up in this state.
    VideoPlayback playback(h263Def(), stream.frames, nullptr, budget);
    EXPECT_EQ(playback.show(0), nullptr);
}

TEST(VideoDecoder, UnknownCodecHasNoDecoder) {
    VideoStreamDef def = h263Def();
    def.codec = 1;
    EXPECT_EQ(player::makeVideoDecoder(def, Bytes{0}), nullptr);
    def.codec = 7;
    EXPECT_EQ(player::makeVideoDecoder(def, Bytes{0}), nullptr);
}

std::unique_ptr<player::Movie> loadTestMovie(const std::string& name) {
    // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
    // cannot be opened yields an empty vector, and the callers then check the loaded movie.
    std::ifstream in(std::string(VIDEO_MOVIE_DIR) + "/" + name, std::ios::binary);
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return player::loadMovie(bytes, player::MAX_MOVIE_INDEX_BYTES);
}

// The one video stream of a test movie, with its decoder.
struct MovieStream {
    VideoStreamDef def;
    // Points into the movie's own frame table, so the movie must outlive this. Null when the movie
    // holds no stream or no frames for it.
    const VideoFrames* frames = nullptr;
};

MovieStream onlyStream(const player::Movie& movie) {
    MovieStream out;
    for (const auto& [id, view] : movie.dictionary) {
        if (view.code != player::tag::DefineVideoStream) continue;
        const auto def = player::parseVideoStream(view.body);
        // EXPECT with an explicit skip is used because the ASSERT macros return void and cannot be
        // used in a function with a result.
        EXPECT_TRUE(def);
        if (!def) continue;
        out.def = *def;
        const auto found = movie.videoFrames.find(id);
        EXPECT_NE(found, movie.videoFrames.end());
        if (found != movie.videoFrames.end()) out.frames = &found->second;
    }
    return out;
}

TEST(VideoDecoder, H263MovieDecodesAndSeeksBackToTheSamePicture) {
    const auto movie = loadTestMovie("h263-scaled2x.swf");
    ASSERT_TRUE(movie);
    const MovieStream stream = onlyStream(*movie);
    ASSERT_TRUE(stream.frames);
    EXPECT_EQ(stream.def.codec, codec::H263);
    EXPECT_EQ(stream.def.width, 160);
    EXPECT_EQ(stream.def.height, 120);
    ASSERT_EQ(stream.frames->size(), stream.def.numFrames);
    ASSERT_GE(stream.frames->size(), 12u);

    player::MemoryBudget budget(64 << 20);
    // The decoder is made from the first stored frame as well as the stream record, so the frames
    // are checked to be non-empty above.
    auto decoder = player::makeVideoDecoder(stream.def, stream.frames->begin()->second);
    ASSERT_TRUE(decoder);
    VideoPlayback playback(stream.def, *stream.frames, std::move(decoder), budget);
    // The encoder put a key frame every 12 frames.
    EXPECT_EQ(playback.keyFrames(), (std::set<std::uint16_t>{0, 12}));

    std::vector<player::Bitmap> forward;
    for (std::uint16_t n = 0; n < stream.frames->size(); ++n) {
        const player::Bitmap* picture = playback.show(n);
        ASSERT_TRUE(picture) << "frame " << n;
        EXPECT_EQ(picture->width, 160);
        EXPECT_EQ(picture->height, 120);
        // Copies the picture, because the pointer from show refers to what the playback currently
        // holds and the next call replaces it.
        forward.push_back(*picture);
    }
    // 76800 bytes, a single picture, even after all frames were shown: old pictures are released,
    // and the copies in forward are not charged.
    EXPECT_EQ(budget.used(), 160u * 120u * 4u);
    EXPECT_NE(forward[5].pixels, forward[6].pixels);  // the pattern moves: frames tell apart
    // Going back, from the key frame after it and from the one before it: the same pictures.
    for (std::uint16_t n : {14, 5, 12, 0, 23}) {
        // Playback stands at frame 23 when this starts. Frame 14 is then rebuilt from key frame 12
        // and frame 5 from key frame 0, while 12 and 0 are keys themselves; the final 23 goes
        // forward again.
        const player::Bitmap* back = playback.show(n);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixels, forward[n].pixels) << "frame " << n;
        EXPECT_EQ(playback.decodedFrame(), std::optional<std::uint16_t>(n));
    }
    // The test pattern's top-left bar is black and opaque.
    EXPECT_EQ(forward[0].pixels[30 * 160 + 6] | 0x00030303u, 0xFF030303u);
}

TEST(VideoCharacter, EachObjectDecodesForItselfWithinTheBudget) {
    const auto movie = loadTestMovie("h263-offset.swf");
    ASSERT_TRUE(movie);
    const MovieStream stream = onlyStream(*movie);
    player::MemoryBudget budget(64 << 20);
    player::CharacterLibrary library(*movie, budget);
    player::Character* character = library.find(stream.def.id);
    ASSERT_TRUE(character);
    const auto* video = std::get_if<player::VideoChar>(character);
    ASSERT_TRUE(video);
    // Compares addresses: the library's character refers to the movie's frame table and does not
    // copy it.
    ASSERT_EQ(video->frames, stream.frames);
    // Baseline taken after the library is set up, so the later sums cover the instances alone.
    const std::size_t held = budget.used();
    const std::size_t picture = 160u * 120u * 4u;

    // Two placements at different frames keep their own positions: neither undoes the other.
    std::unique_ptr<player::VideoInstance> first, second;
    // The unique_ptr is passed empty and is filled by the call; it carries the decoding position
    // from one call to the next for this one object.
    ASSERT_TRUE(player::videoPicture(first, stream.def.id, *video, 3, budget));
    ASSERT_TRUE(player::videoPicture(second, stream.def.id, *video, 9, budget));
    ASSERT_TRUE(first->playback && second->playback);
    EXPECT_EQ(first->playback->decodedFrame(), std::optional<std::uint16_t>(3));
    EXPECT_EQ(second->playback->decodedFrame(), std::optional<std::uint16_t>(9));
    // Two instances at 2 * 76800 bytes each make 307200 above the baseline.
    EXPECT_EQ(budget.used(), held + 2 * (picture + picture));  // each: decoder pictures and its own
    const player::Bitmap* again = player::videoPicture(first, stream.def.id, *video, 3, budget);
    // Asking for the same frame twice must return the same bitmap, not a rebuilt one.
    EXPECT_EQ(again, player::videoPicture(first, stream.def.id, *video, 3, budget));
    first.reset();
    second.reset();
    EXPECT_EQ(budget.used(), held);

    // An object that now places another character gets fresh state.
    std::unique_ptr<player::VideoInstance> moved;
    player::videoPicture(moved, stream.def.id, *video, 2, budget);
    player::VideoInstance* before = moved.get();
    // Video and ratio stay the same and just the id differs, so the id alone must be enough to
    // discard the old state.
    player::videoPicture(moved, static_cast<std::uint16_t>(stream.def.id + 1), *video, 2, budget);
    EXPECT_NE(moved.get(), before);
    EXPECT_EQ(moved->characterId, stream.def.id + 1);

    // Too little memory for the decoder: nothing shows, the refusal is reported, nothing is held.
    player::MemoryBudget small(picture / 2);
    std::unique_ptr<player::VideoInstance> poor;
    EXPECT_EQ(player::videoPicture(poor, stream.def.id, *video, 0, small), nullptr);
    EXPECT_TRUE(small.takeRefusal());
    // A second try at another ratio must fail the same way, without leaving a charge behind.
    EXPECT_EQ(player::videoPicture(poor, stream.def.id, *video, 1, small), nullptr);
    EXPECT_EQ(small.used(), 0u);
}

// A screen video frame of 32x16 in two 16x16 blocks; each block is one colour in its top half and
// one in its bottom half (0xRRGGBB), or absent (kept from the previous frame).
struct ScreenBlock {
    std::uint32_t top, bottom;
    // When false, the colours are ignored and the block is written with size 0.
    bool present = true;
};

Bytes screenVideoFrame(const ScreenBlock& left, const ScreenBlock& right) {
    Bits header;
    header.put(0, 4).put(32, 12).put(0, 4).put(16, 12);
    Bytes out = header.bytes();
    for (const ScreenBlock* block : {&left, &right}) {
        if (!block->present) {
            out.push_back(0);
            out.push_back(0);
            continue;
        }
        // Collects 16 * 16 * 3 = 768 bytes, blue first: 0xFF0000 is stored as 00 00 FF.
        Bytes pixels;
        for (int row = 0; row < 16; ++row) {  // stored from the bottom row up
            const std::uint32_t rgb = row < 8 ? block->bottom : block->top;
            for (int x = 0; x < 16; ++x) {
                pixels.push_back(std::uint8_t(rgb));
                pixels.push_back(std::uint8_t(rgb >> 8));
                pixels.push_back(std::uint8_t(rgb >> 16));
            }
        }
        // Starts as the capacity compress may fill and comes back as the length it really used,
        // hence the resize afterwards. The bound is what guarantees that the buffer is large
        // enough.
        uLongf size = compressBound(uLong(pixels.size()));
        Bytes packed(size);
        EXPECT_EQ(compress(packed.data(), &size, pixels.data(), uLong(pixels.size())), Z_OK);
        packed.resize(size);
        // The stored size is that of the packed data, high byte first, and has to fit in 16 bits.
        out.push_back(std::uint8_t(size >> 8));
        out.push_back(std::uint8_t(size));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

TEST(VideoDecoder, ScreenVideoBlocksUprightAndKeptAcrossFrames) {
    constexpr std::uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF;
    const Bytes first = screenVideoFrame({GREEN, RED}, {BLUE, BLUE});
    const Bytes second = screenVideoFrame({0, 0, false}, {WHITE, WHITE});
    VideoFrames frames{{0, first}, {1, second}};
    VideoStreamDef def;
    def.codec = codec::ScreenVideo;
    def.width = 32;
    def.height = 16;
    player::MemoryBudget budget(1 << 20);
    auto decoder = player::makeVideoDecoder(def, first);
    ASSERT_TRUE(decoder);
    VideoPlayback playback(def, frames, std::move(decoder), budget);
    // Frame 1 has an absent left block, so it cannot stand alone. Showing it after a step back
    // therefore needs frame 0 decoded first.
    EXPECT_EQ(playback.keyFrames(), (std::set<std::uint16_t>{0}));

    // The row length of 32 is fixed here, so the width is asserted before any lookup.
    auto at = [](const player::Bitmap* picture, int x, int y) { return picture->pixels.at(std::size_t(y) * 32 + x); };
    struct Step {
        std::uint16_t ratio;
        std::uint32_t topLeft, bottomLeft, right;
    };
    // Frame 1 keeps the left block of frame 0; going back to 0 and on to 1 again gives the same.
    for (const Step& step : {Step{0, GREEN, RED, BLUE}, Step{1, GREEN, RED, WHITE}, Step{0, GREEN, RED, BLUE},
                             Step{1, GREEN, RED, WHITE}}) {
        const player::Bitmap* picture = playback.show(step.ratio);
        ASSERT_TRUE(picture) << "frame " << step.ratio;
        ASSERT_EQ(picture->width, 32);
        ASSERT_EQ(picture->height, 16);
        // Row 2 lies in the top half and row 13 in the bottom half of the left block. Were the
        // stored bottom-up rows not turned over, green and red would change places. Column 25
        // falls in the right block, which starts at 16.
        EXPECT_EQ(at(picture, 3, 2), 0xFF000000u | step.topLeft) << "frame " << step.ratio;
        EXPECT_EQ(at(picture, 3, 13), 0xFF000000u | step.bottomLeft) << "frame " << step.ratio;
        EXPECT_EQ(at(picture, 25, 8), 0xFF000000u | step.right) << "frame " << step.ratio;
    }
}

TEST(VideoDecoder, CodedPictureFarBeyondTheStreamSizeIsRefused) {
    // The stream is charged for its own size; a frame may not make the decoder allocate far more.
    VideoStreamDef def = h263Def();
    // Size code 1 is used because 8000 does not fit in eight bits. The picture would have 64
    // million pixels against the stream's 256.
    Bytes huge = h263Header(1, 0, 8000, 8000);
    // Adds a body, so the data does not simply end with the header.
    huge.resize(huge.size() + 256, 0);
    auto decoder = player::makeVideoDecoder(def, huge);
    // Creating the decoder still succeeds; the refusal comes when the frame is fed.
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(decoder->feed(huge));
    bool overBudget = false;
    // The limit of 2^30 pixels is above 64 million, so a missing picture cannot be put down to the
    // limit passed here.
    EXPECT_FALSE(decoder->picture(std::size_t{1} << 30, &overBudget));
}

TEST(VideoDecoder, GarbageFramesProduceNoPicture) {
    VideoStreamDef def = h263Def();
    // 0xA5 begins with a one bit, whereas an H.263 start code begins with sixteen zeros, so the
    // very first field is wrong.
    const Bytes garbage(64, 0xA5);
    auto decoder = player::makeVideoDecoder(def, garbage);
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(decoder->feed(garbage));
    bool overBudget = false;
    EXPECT_FALSE(decoder->picture(1 << 20, &overBudget));
    // Undecodable data must not be reported as a lack of memory: callers tell the two apart by
    // this flag.
    EXPECT_FALSE(overBudget);
}

}  // namespace
