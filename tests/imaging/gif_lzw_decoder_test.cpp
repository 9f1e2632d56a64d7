// The GIF LZW decoder on its own: round trips through the test encoder at every literal width
// (1 to 11) and with every way of handling a full code table, where it stops on short or damaged
// data, that nothing it writes escapes the literal range, and identical indices to giflib on
// every frame both accept (the made and real GIFs, the fuzz seeds and generated files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gif_lib.h>

#include "fixture_writers.h"
#include "gif_stream_writer.h"
#include "imaging/gif_lzw_decoder.h"
#include "picture_cases.h"

namespace zarp::imaging {
namespace {

using testing::Bytes;
using testing::LzwEncoding;
using testing::WhenTableFull;

// A fixed pseudo-random sequence, so every run sees the same data.
class Numbers {
public:
    explicit Numbers(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

private:
    std::uint32_t state_;
};

// Runs of random length and value, so that both short and long strings enter the table.
Bytes somePixels(std::size_t count, int literalWidth, std::uint32_t seed) {
    Numbers numbers(seed);
    Bytes out;
    while (out.size() < count) {
        const auto value = static_cast<std::uint8_t>(numbers.next() & ((1u << literalWidth) - 1));
        const std::size_t run = numbers.next() % 4 == 0 ? numbers.next() % 40 : 1;
        for (std::size_t i = 0; i <= run && out.size() < count; ++i) out.push_back(value);
    }
    return out;
}

LzwResult decode(int literalWidth, const Bytes& codes, Bytes& out) {
    GifLzwDecoder decoder;
    return decoder.decode(literalWidth, codes, out);
}

TEST(GifLzwDecoder, RoundTripsEveryWidthAndFullTableHandling) {
    const struct {
        const char* name;
        WhenTableFull whenFull;
    } policies[] = {{"clear at 4096", WhenTableFull::Clear},
                    {"clear deferred 300 codes", WhenTableFull::ClearLater},
                    {"never cleared", WhenTableFull::Never}};
    GifLzwDecoder decoder;  // reused: nothing may leak from one stream into the next
    for (const auto& policy : policies) {
        for (int width = 1; width <= GifLzwDecoder::MAX_LITERAL_WIDTH; ++width) {
            const Bytes pixels = somePixels(200000, width, static_cast<std::uint32_t>(width));
            LzwEncoding encoding;
            encoding.literalWidth = width;
            encoding.whenFull = policy.whenFull;
            encoding.codesBeforeClear = 300;
            const testing::LzwStream stream = testing::lzwEncode(pixels, encoding);
            ASSERT_GE(stream.tableFills, 1) << policy.name << ", width " << width << ": the table never filled";
            Bytes out(pixels.size());
            const LzwResult r = decoder.decode(width, stream.bytes, out);
            EXPECT_EQ(r.outcome, LzwOutcome::Complete) << policy.name << ", width " << width;
            EXPECT_EQ(r.produced, pixels.size()) << policy.name << ", width " << width;
            EXPECT_TRUE(out == pixels) << policy.name << ", width " << width;
        }
    }
}

TEST(GifLzwDecoder, StopsWhereTheDataStops) {
    const Bytes pixels = somePixels(5000, 4, 7);
    LzwEncoding encoding;
    encoding.literalWidth = 4;

    // The end code after 1234 indices of a 5000-index frame.
    const Bytes head(pixels.begin(), pixels.begin() + 1234);
    Bytes out(pixels.size(), 0xEE);
    LzwResult r = decode(4, testing::lzwEncode(head, encoding).bytes, out);
    EXPECT_EQ(r.outcome, LzwOutcome::EndedEarly);
    EXPECT_EQ(r.produced, 1234u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));
    EXPECT_EQ(out[1234], 0xEE);  // nothing written past what was decoded

    // The codes run out without an end code: everything their whole codes held.
    encoding.endCode = false;
    r = decode(4, testing::lzwEncode(head, encoding).bytes, out);
    EXPECT_EQ(r.outcome, LzwOutcome::EndedEarly);
    EXPECT_GE(r.produced, 1234u);
    EXPECT_LE(r.produced, 1234u + 1);  // the last byte's spare bits may make one more literal code
    EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));

    // A frame smaller than the data: filled exactly, the rest ignored.
    encoding.endCode = true;
    Bytes small(999);
    r = decode(4, testing::lzwEncode(pixels, encoding).bytes, small);
    EXPECT_EQ(r.outcome, LzwOutcome::Complete);
    EXPECT_EQ(r.produced, small.size());
    EXPECT_TRUE(std::equal(small.begin(), small.end(), pixels.begin()));
}

TEST(GifLzwDecoder, RefusesWhatCannotBeDecoded) {
    Bytes out(16, 0xEE);
    const struct {
        const char* name;
        int literalWidth;
        Bytes codes;
        LzwOutcome outcome;
        std::size_t produced;
    } cases[] = {
        {"literal width 0", 0, {0x04, 0x00}, LzwOutcome::BadCodeSize, 0},
        {"literal width 12", 12, {0x00, 0x02}, LzwOutcome::BadCodeSize, 0},
        {"no data", 2, {}, LzwOutcome::EndedEarly, 0},
        // Width 3 codes, lowest bits first: clear (4), 1, then 7, which is not defined yet.
        {"undefined code", 2, {0xCC, 0x01}, LzwOutcome::EndedEarly, 1},
        // clear, then 6 as the first code after it, where only literals exist.
        {"entry code right after a clear", 2, {0x34, 0x00}, LzwOutcome::EndedEarly, 0},
        // clear, 1, 1, end (5).
        {"end code", 2, {0x4C, 0x0A}, LzwOutcome::EndedEarly, 2},
    };
    for (const auto& c : cases) {
        const LzwResult r = decode(c.literalWidth, c.codes, out);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.produced, c.produced) << c.name;
    }
}

TEST(GifLzwDecoder, LiteralAboveTheByteRangeKeepsItsLowBits) {
    // Width 9, so 10-bit codes: clear (512), the literal 261, end (513).
    Bytes out(4, 0xEE);
    const LzwResult r = decode(9, {0x00, 0x16, 0x14, 0x20}, out);
    EXPECT_EQ(r.outcome, LzwOutcome::EndedEarly);
    ASSERT_EQ(r.produced, 1u);
    EXPECT_EQ(out[0], 261 & 0xFF);
}

TEST(GifLzwDecoder, AnyBytesStayInsideTheLiteralRange) {
    Numbers numbers(99);
    GifLzwDecoder decoder;
    for (int round = 0; round < 2000; ++round) {
        const int width = 1 + round % GifLzwDecoder::MAX_LITERAL_WIDTH;
        Bytes codes(numbers.next() % 600);
        for (auto& b : codes) b = static_cast<std::uint8_t>(numbers.next());
        Bytes out(numbers.next() % 3000, 0);
        const LzwResult r = decoder.decode(width, codes, out);
        ASSERT_NE(r.outcome, LzwOutcome::BadCodeSize);
        ASSERT_LE(r.produced, out.size());
        ASSERT_EQ(r.outcome == LzwOutcome::Complete, r.produced == out.size()) << round;
        for (std::size_t i = 0; i < r.produced; ++i) ASSERT_LT(out[i], 1u << std::min(width, 8)) << round << " at " << i;
        Bytes again(out.size(), 0);
        const LzwResult second = decoder.decode(width, codes, again);
        ASSERT_EQ(second.produced, r.produced);
        ASSERT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.produced), again.begin()));
    }
}

// --- against giflib ---

struct MemoryInput {
    const Bytes* bytes;
    std::size_t pos = 0;
};

int readMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(length), in->bytes->size() - in->pos);
    std::copy_n(in->bytes->data() + in->pos, n, out);
    in->pos += n;
    return static_cast<int>(n);
}

constexpr std::size_t MAX_COMPARED_PIXELS = std::size_t{1} << 22;

// Every frame's indices in stored row order, up to the first thing giflib refuses. With
// `ours`, giflib only reads the records and hands over the raw image data, and our decoder
// decodes it; otherwise giflib decodes it. A frame ours stops early in (at a code not yet
// defined, which giflib decodes to something anyway) holds what ours decoded before.
std::vector<Bytes> framesOf(const Bytes& file, bool ours) {
    std::vector<Bytes> frames;
    MemoryInput input{&file};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, readMemory, &error);
    if (gif == nullptr) return frames;
    GifLzwDecoder decoder;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) break;
            while (ext != nullptr)
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) break;
            if (ext != nullptr) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR) break;
        const auto pixels = static_cast<std::size_t>(gif->Image.Width) * static_cast<std::size_t>(gif->Image.Height);
        if (pixels == 0 || pixels > MAX_COMPARED_PIXELS) break;
        Bytes frame(pixels);
        if (!ours) {
            if (DGifGetLine(gif, frame.data(), static_cast<int>(pixels)) == GIF_ERROR) break;
            frames.push_back(std::move(frame));
            continue;
        }
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) break;
        Bytes codes;
        bool damaged = false;
        while (block != nullptr) {
            codes.insert(codes.end(), block + 1, block + 1 + block[0]);
            if (DGifGetCodeNext(gif, &block) == GIF_ERROR) {
                damaged = true;
                break;
            }
        }
        if (damaged) break;
        frame.resize(decoder.decode(codeSize, codes, frame).produced);
        frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    return frames;
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool isGif(const Bytes& b) { return b.size() >= 6 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8'; }

// GIFs written by giflib's encoder and by the test encoder (clearing as giflib does, later, or
// never), over sizes, table sizes and interlacing.
std::vector<std::pair<std::string, Bytes>> generatedGifs() {
    std::vector<std::pair<std::string, Bytes>> out;
    const int sizes[][2] = {{1, 1}, {7, 3}, {64, 64}, {200, 150}, {300, 300}};
    std::uint32_t seed = 1;
    for (const auto& size : sizes) {
        for (int bits : {1, 2, 4, 8}) {
            for (bool interlaced : {false, true}) {
                const int w = size[0], h = size[1];
                testing::GifSpec spec;
                spec.width = w;
                spec.height = h;
                for (int i = 0; i < (1 << bits); ++i)
                    spec.globalColours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7});
                testing::GifFrameSpec f;
                f.width = w;
                f.height = h;
                f.interlaced = interlaced;
                f.indices = somePixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), bits, ++seed);
                spec.frames.push_back(f);
                const std::string name = std::to_string(w) + "x" + std::to_string(h) + "/" + std::to_string(bits) +
                                         (interlaced ? "/interlaced" : "");
                out.emplace_back("giflib " + name, testing::writeGif(spec));

                testing::RawGif raw;
                raw.width = w;
                raw.height = h;
                raw.globalColours = spec.globalColours;
                const int literalWidth = bits < 2 ? 2 : bits;
                for (WhenTableFull whenFull : {WhenTableFull::Clear, WhenTableFull::ClearLater, WhenTableFull::Never}) {
                    testing::RawGifFrame rf;
                    rf.width = w;
                    rf.height = h;
                    rf.literalWidth = literalWidth;
                    rf.interlaced = interlaced;
                    LzwEncoding encoding;
                    encoding.literalWidth = literalWidth;
                    encoding.whenFull = whenFull;
                    rf.codes = testing::lzwEncode(f.indices, encoding).bytes;
                    raw.frames = {rf};
                    out.emplace_back("test encoder " + name + "/full table " + std::to_string(static_cast<int>(whenFull)),
                                     testing::assembleGif(raw));
                }
            }
        }
    }
    return out;
}

TEST(GifLzwDecoder, MatchesGiflibOnEveryFrameBothAccept) {
    std::vector<std::pair<std::string, Bytes>> files = generatedGifs();
    const int generated = static_cast<int>(files.size());
    files.emplace_back("made animated transparent", testing::animatedTransparentGif());
    files.emplace_back("made keep disposal", testing::keepDisposalGif());
    files.emplace_back("made transparent still", testing::transparentStillGif());
    // The real GIFs, the samples, and every GIF among the fuzz seeds (campaigns add to them).
    int fromFolders = 0;
    for (const char* folder : {"fixtures", "../../samples/pictures", "../../fuzz/imaging/seeds", "../../fuzz/converter/seeds"}) {
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            Bytes bytes = readFile(entry.path());
            if (isGif(bytes)) {
                files.emplace_back(entry.path().string(), std::move(bytes));
                ++fromFolders;
            }
        }
    }
    int compared = 0, stoppedEarly = 0;
    for (const auto& [name, bytes] : files) {
        const std::vector<Bytes> theirs = framesOf(bytes, false);
        const std::vector<Bytes> mine = framesOf(bytes, true);
        ASSERT_GE(mine.size(), theirs.size()) << name;  // giflib reads the same records for both
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            // Where ours stops early it refuses the rest of the frame: what came before must agree.
            ASSERT_LE(mine[i].size(), theirs[i].size()) << name << ", frame " << i;
            EXPECT_TRUE(std::equal(mine[i].begin(), mine[i].end(), theirs[i].begin()))
                << name << ", frame " << i << ": " << mine[i].size() << " of " << theirs[i].size() << " indices";
            if (mine[i].size() < theirs[i].size()) ++stoppedEarly;
            ++compared;
        }
    }
    EXPECT_GE(fromFolders, 5);
    std::printf("compared %d frames of %zu files; ours stopped early in %d\n", compared, files.size(), stoppedEarly);
    EXPECT_LE(stoppedEarly * 10, compared);  // damaged frames stay the exception
    EXPECT_GE(compared, generated + 20);  // every generated file, and the other GIFs' frames
}

}  // namespace
}  // namespace zarp::imaging
