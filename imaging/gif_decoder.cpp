// GIF from memory: the layer's own record reader (gif_records.h) walks the blocks and its own LZW
// decoder (gif_lzw_decoder.h) the image data, so that every stream browsers display is accepted.
// A frame whose data ends early, by an end code, an undefined code or the end of the file, shows
// the rows decoded before that; the rest of its rectangle is not drawn, so it keeps what the
// canvas had (for frame 0 the background, or transparent when the frame has a transparent
// index). A file cut off inside a frame's data has that frame as its last; a missing trailer is
// not an error. Frame k is composed on a canvas the size of the logical screen by drawing frames
// 0..k in order and applying each frame's disposal before the next is drawn: 0 and 1 keep, 2
// clears the frame's rectangle (to transparent when that frame has a transparent index, else to
// the background colour), 3 restores the canvas as it was before the frame. The canvas starts as
// frame 0 would be cleared by disposal 2. Frames after k are skipped without decompression, only
// to count them.
//
// Callers decode frame after frame of the same input; the composition state after a frame is kept
// (GifProgress) together with a copy of the input, so the next frame continues from it instead of
// composing every earlier frame again. The copy is compared byte for byte before it is trusted.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/decoded_frame.h"
#include "imaging/gif_lzw_decoder.h"
#include "imaging/gif_records.h"

namespace zarp::imaging {

namespace {

struct Rect {
    long long left = 0, top = 0, width = 0, height = 0;
};

// A composed screen. Rows bottom first, like the layer's pictures; alpha 0 marks transparent.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Bgra> colour;
    std::vector<std::uint8_t> index;  // the index each opaque pixel was drawn with

    std::size_t at(long long x, long long screenRow) const {
        return static_cast<std::size_t>(height - 1 - screenRow) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
    // Fills the part of `r` that lies on the screen.
    void fill(const Rect& r, Bgra c, std::uint8_t idx) {
        const long long x0 = std::max(0LL, r.left), x1 = std::min<long long>(width, r.left + r.width);
        const long long y0 = std::max(0LL, r.top), y1 = std::min<long long>(height, r.top + r.height);
        for (long long y = y0; y < y1; ++y) {
            for (long long x = x0; x < x1; ++x) {
                colour[at(x, y)] = c;
                index[at(x, y)] = idx;
            }
        }
    }
};

// The row of the frame that the n-th stored line belongs to.
int interlacedRow(int line, int height) {
    static constexpr int start[] = {0, 4, 2, 1};
    static constexpr int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows = start[pass] < height ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (line < rows) return start[pass] + line * step[pass];
        line -= rows;
    }
    return height;  // not reached for line < height
}

}  // namespace

// The composition state after frame `drawn`, before its disposal, for the input in `bytes`.
struct GifProgress {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> frameEnds;  // file offset just after each frame's image data
    int drawn = -1;
    Canvas canvas;
    Canvas saved;                        // canvas before frame `drawn` when its disposal is 3
    GifControl state;                    // of frame `drawn`
    Rect rect;                           // of frame `drawn`

    bool matches(std::span<const std::uint8_t> input) const {
        return drawn >= 0 && input.size() == bytes.size() &&
               (input.empty() || std::memcmp(input.data(), bytes.data(), input.size()) == 0);
    }
};

namespace {

class GifComposer {
public:
    GifComposer(const GifScreen& screen, const DecodeLimits& limits) : limits_(limits) {
        budget_ = MAX_GIF_WORK_FACTOR * limits.maxPixels;
        screenWidth_ = screen.width;
        screenHeight_ = screen.height;
        global_ = screen.global;
        if (screen.backgroundIndex < global_.count) {
            background_ = global_.entries[static_cast<std::size_t>(screen.backgroundIndex)];
            backgroundIndex_ = static_cast<std::uint8_t>(screen.backgroundIndex);
        } else {
            background_ = Bgra{0, 0, 0, 0};  // no usable background colour: clear to transparent
        }
    }

    // Takes over (and later hands back) the state of an earlier decode of the same input.
    void resume(GifProgress& progress) {
        canvas_ = std::move(progress.canvas);
        saved_ = std::move(progress.saved);
        previous_ = progress.state;
        previousRect_ = progress.rect;
        drawn_ = progress.drawn;
    }
    void keep(GifProgress& progress) {
        progress.canvas = std::move(canvas_);
        progress.saved = std::move(saved_);
        progress.state = previous_;
        progress.rect = previousRect_;
        progress.drawn = drawn_;
    }
    int drawn() const { return drawn_; }

    // Composes `image`, whose descriptor `reader` has just read, as frame drawn() + 1.
    DecodeResult drawNext(GifRecordReader& reader, const GifImage& image);
    void emit(DecodedFrame& out) const;

private:
    bool spend(std::size_t pixels) {
        if (pixels > budget_ - work_) return false;
        work_ += pixels;
        return true;
    }
    Bgra clearColour(const GifControl& f) const { return f.transparent >= 0 ? Bgra{0, 0, 0, 0} : background_; }
    DecodeResult drawFrame(GifRecordReader& reader, const GifImage& image, const Rect& rect, const GifColourTable& table);

    DecodeLimits limits_;
    std::size_t budget_ = 0;
    std::size_t work_ = 0;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    GifColourTable global_;
    Bgra background_{};
    std::uint8_t backgroundIndex_ = 0;
    Canvas canvas_;
    Canvas saved_;  // canvas before the last frame drawn, when its disposal is 3
    GifControl previous_;
    Rect previousRect_;
    GifColourTable table_;  // of the last frame drawn
    int drawn_ = -1;
    GifLzwDecoder lzw_;
    std::vector<std::uint8_t> imageData_;   // the frame's sub-blocks joined
    std::vector<std::uint8_t> frameIndices_;  // the frame's indices in stored row order
};

DecodeResult GifComposer::drawNext(GifRecordReader& reader, const GifImage& image) {
    const GifControl& state = image.control;
    const Rect rect{image.left, image.top, image.width, image.height};
    const bool hasLocal = image.local.count > 0;
    if (!hasLocal && global_.count == 0) return DecodeResult::Malformed;
    if (static_cast<unsigned long long>(rect.width) * static_cast<unsigned long long>(rect.height) > limits_.maxPixels)
        return DecodeResult::TooLarge;

    if (drawn_ < 0) {
        const std::size_t pixels = static_cast<std::size_t>(screenWidth_) * static_cast<std::size_t>(screenHeight_);
        if (!spend(pixels)) return DecodeResult::TooLarge;
        canvas_.width = screenWidth_;
        canvas_.height = screenHeight_;
        canvas_.colour.assign(pixels, clearColour(state));
        canvas_.index.assign(pixels, state.transparent >= 0 ? static_cast<std::uint8_t>(state.transparent) : backgroundIndex_);
    } else if (previous_.disposal == GIF_DISPOSE_BACKGROUND) {
        if (!spend(static_cast<std::size_t>(previousRect_.width * previousRect_.height))) return DecodeResult::TooLarge;
        const std::uint8_t idx = previous_.transparent >= 0 ? static_cast<std::uint8_t>(previous_.transparent) : backgroundIndex_;
        canvas_.fill(previousRect_, clearColour(previous_), idx);
    } else if (previous_.disposal == GIF_DISPOSE_PREVIOUS) {
        if (!spend(canvas_.colour.size())) return DecodeResult::TooLarge;
        canvas_.colour = saved_.colour;
        canvas_.index = saved_.index;
    }
    if (state.disposal == GIF_DISPOSE_PREVIOUS) {
        if (!spend(canvas_.colour.size())) return DecodeResult::TooLarge;
        saved_ = canvas_;
    }
    if (!spend(static_cast<std::size_t>(rect.width * rect.height))) return DecodeResult::TooLarge;
    const GifColourTable& table = hasLocal ? image.local : global_;
    if (DecodeResult r = drawFrame(reader, image, rect, table); r != DecodeResult::Ok) return r;
    table_ = table;
    previous_ = state;
    previousRect_ = rect;
    ++drawn_;
    return DecodeResult::Ok;
}

DecodeResult GifComposer::drawFrame(GifRecordReader& reader, const GifImage& image, const Rect& rect,
                                    const GifColourTable& table) {
    const GifControl& state = image.control;
    imageData_.clear();
    reader.readImageData(imageData_);
    const int w = static_cast<int>(rect.width), h = static_cast<int>(rect.height);
    if (w == 0 || h == 0) return DecodeResult::Ok;
    frameIndices_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const LzwResult decoded = lzw_.decode(image.minCodeSize, imageData_, frameIndices_);
    if (decoded.outcome == LzwOutcome::BadCodeSize) return DecodeResult::Malformed;
    // Only whole rows are drawn, as browsers show a frame whose data ends early.
    const int rows = static_cast<int>(decoded.produced / static_cast<std::size_t>(w));
    const bool interlaced = image.interlaced;
    const long long x0 = std::max(0LL, -rect.left);
    const long long x1 = std::min<long long>(w, canvas_.width - rect.left);
    for (int n = 0; n < rows; ++n) {
        const std::uint8_t* line = frameIndices_.data() + static_cast<std::size_t>(n) * static_cast<std::size_t>(w);
        const long long screenRow = rect.top + (interlaced ? interlacedRow(n, h) : n);
        if (screenRow < 0 || screenRow >= canvas_.height || x0 >= x1) continue;
        const std::size_t base = canvas_.at(rect.left, screenRow);
        for (long long x = x0; x < x1; ++x) {
            const int idx = line[static_cast<std::size_t>(x)];
            if (idx == state.transparent) continue;
            canvas_.colour[base + static_cast<std::size_t>(x)] = table.entries[static_cast<std::size_t>(idx)];
            canvas_.index[base + static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(idx);
        }
    }
    return DecodeResult::Ok;
}

// Turns the composed canvas into the layer's palette picture. A transparent pixel reads as the
// transparent index and no opaque pixel does: an opaque pixel drawn through another frame's
// table with the same index value is moved to another index (its colour stays exact).
void GifComposer::emit(DecodedFrame& out) const {
    const GifControl& state = previous_;
    const GifColourTable& table = table_;
    out.width = canvas_.width;
    out.height = canvas_.height;
    out.hasPalette = true;
    out.palette = table.entries;
    out.paletteSize = table.count;
    out.frameDelay = state.delay;

    int t = state.transparent;
    const std::size_t n = canvas_.colour.size();
    if (t < 0) {
        const bool anyTransparent =
            std::any_of(canvas_.colour.begin(), canvas_.colour.end(), [](const Bgra& c) { return c.alpha == 0; });
        if (anyTransparent) {
            // Transparency inherited from earlier frames: the least used index becomes the key.
            std::array<std::size_t, PALETTE_SIZE> uses{};
            for (std::size_t i = 0; i < n; ++i)
                if (canvas_.colour[i].alpha != 0) ++uses[canvas_.index[i]];
            t = static_cast<int>(std::min_element(uses.begin(), uses.end()) - uses.begin());
        }
    }
    out.pixels.assign(canvas_.colour.begin(), canvas_.colour.end());
    out.indices.assign(canvas_.index.begin(), canvas_.index.end());
    if (t < 0) return;

    out.transparentIndex = t;
    out.palette[static_cast<std::size_t>(t)].alpha = 0;
    const Bgra key = out.palette[static_cast<std::size_t>(t)];
    const auto keyIndex = static_cast<std::uint8_t>(t);
    // An index for opaque pixels that collide with the key: one of the same colour if the table
    // has it, else any other index. Neighbouring pixels tend to share a colour, so the last
    // answer is remembered.
    Bgra lastColour{};
    std::uint8_t lastIndex = 0;
    bool haveLast = false;
    auto substitute = [&](Bgra colour) {
        if (haveLast && colour == lastColour) return lastIndex;
        std::uint8_t found = static_cast<std::uint8_t>(t == 0 ? 1 : 0);
        for (int i = 0; i < table.count; ++i) {
            if (i != t && table.entries[static_cast<std::size_t>(i)] == colour) {
                found = static_cast<std::uint8_t>(i);
                break;
            }
        }
        lastColour = colour;
        lastIndex = found;
        haveLast = true;
        return found;
    };
    Bgra* pixels = out.pixels.data();
    std::uint8_t* indices = out.indices.data();
    auto fix = [&](std::size_t i) {
        if (pixels[i].alpha == 0) {
            pixels[i] = key;
            indices[i] = keyIndex;
        } else if (indices[i] == keyIndex) {
            indices[i] = substitute(pixels[i]);
        }
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    // Most pixels are opaque and use another index: skip them four at a time.
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    const __m128i keys = _mm_set1_epi8(static_cast<char>(keyIndex));
    for (; i + 4 <= n; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        const int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(four, alphaBytes), zero));
        std::uint32_t idx;
        std::memcpy(&idx, indices + i, sizeof idx);
        const int keyed = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_cvtsi32_si128(static_cast<int>(idx)), keys)) & 0xF;
        if (clear == 0 && keyed == 0) continue;
        for (std::size_t k = i; k < i + 4; ++k) fix(k);
    }
#endif
    for (; i < n; ++i) fix(i);
}

// Decodes from the start: composes frames 0..target, then skips the rest to count them and to
// note where each frame's data ends.
DecodeResult decodeFromStart(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedFrame& out,
                             GifProgress& progress) {
    const std::optional<GifScreen> screen = readGifScreen(bytes);
    if (!screen) return DecodeResult::Malformed;
    if (!sizeAllowed(screen->width, screen->height, limits.maxPixels)) {
        return screen->width <= 0 || screen->height <= 0 ? DecodeResult::Malformed : DecodeResult::TooLarge;
    }
    progress.frameEnds.clear();
    GifComposer composer(*screen, limits);
    GifRecordReader reader(bytes, screen->recordsStart);
    const int target = limits.frame;
    GifImage image;
    while (reader.nextImage(image)) {
        const int index = static_cast<int>(progress.frameEnds.size());
        if (index >= MAX_GIF_FRAMES) return DecodeResult::TooLarge;
        if (index > target) {
            reader.skipImageData();
        } else {
            if (DecodeResult r = composer.drawNext(reader, image); r != DecodeResult::Ok) return r;
            if (index == target) composer.emit(out);
        }
        progress.frameEnds.push_back(reader.position());
    }
    const int frames = static_cast<int>(progress.frameEnds.size());
    if (frames == 0) return DecodeResult::Malformed;
    if (target >= frames) return DecodeResult::NoSuchFrame;
    out.frameCount = frames;
    composer.keep(progress);
    return DecodeResult::Ok;
}

// Continues an earlier decode of the same bytes that stopped at a frame before the target.
DecodeResult decodeFromProgress(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedFrame& out,
                                GifProgress& progress) {
    const std::optional<GifScreen> screen = readGifScreen(bytes);
    if (!screen) return DecodeResult::Malformed;
    GifComposer composer(*screen, limits);
    composer.resume(progress);
    GifRecordReader reader(bytes, progress.frameEnds[static_cast<std::size_t>(progress.drawn)]);
    GifImage image;
    while (composer.drawn() < limits.frame) {
        if (!reader.nextImage(image)) return DecodeResult::Malformed;
        if (DecodeResult r = composer.drawNext(reader, image); r != DecodeResult::Ok) return r;
    }
    composer.emit(out);
    out.frameCount = static_cast<int>(progress.frameEnds.size());
    composer.keep(progress);
    return DecodeResult::Ok;
}

}  // namespace

DecodeResult decodeGif(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedFrame& out) {
    if (!looksLikeGif(bytes)) return DecodeResult::Malformed;
    std::shared_ptr<GifProgress>* slot = limits.gifProgress;
    if (slot != nullptr && *slot && (*slot)->matches(bytes)) {
        GifProgress& progress = **slot;
        if (limits.frame >= static_cast<int>(progress.frameEnds.size())) return DecodeResult::NoSuchFrame;
        if (limits.frame > progress.drawn) {
            DecodeResult r = decodeFromProgress(bytes, limits, out, progress);
            if (r != DecodeResult::Ok) slot->reset();  // the state is half-updated
            return r;
        }
    }
    auto progress = std::make_shared<GifProgress>();
    DecodeResult r = decodeFromStart(bytes, limits, out, *progress);
    if (slot != nullptr) {
        if (r == DecodeResult::Ok) {
            progress->bytes.assign(bytes.begin(), bytes.end());
            *slot = std::move(progress);
        } else {
            slot->reset();
        }
    }
    return r;
}

}  // namespace zarp::imaging
