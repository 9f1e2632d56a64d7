// GIF through giflib, from memory. Frame k is composed on a canvas the size of the logical screen
// by drawing frames 0..k in order and applying each frame's disposal before the next is drawn:
// 0 and 1 keep, 2 clears the frame's rectangle (to transparent when that frame has a transparent
// index, else to the background colour), 3 restores the canvas as it was before the frame. The
// canvas starts as frame 0 would be cleared by disposal 2. Frames after k are skipped without
// decompression, only to count them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

#include "imaging/decoded_frame.h"

namespace zarp::imaging {

namespace {

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (length <= 0) return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(length), reader->size - reader->pos);
    std::memcpy(out, reader->data + reader->pos, n);
    reader->pos += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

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

struct ColourTable {
    std::array<Bgra, PALETTE_SIZE> entries{};
    int count = 0;
};

bool readTable(const ColorMapObject* map, ColourTable& table) {
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) return false;
    resetPalette(table.entries);
    table.count = std::min(map->ColorCount, PALETTE_SIZE);
    for (int i = 0; i < table.count; ++i) {
        const GifColorType& c = map->Colors[i];
        table.entries[static_cast<std::size_t>(i)] = Bgra{c.Blue, c.Green, c.Red, 255};
    }
    return true;
}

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

// Reads past the compressed data of the current image without decoding it.
bool skipImageData(GifFileType* gif) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block != nullptr) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

struct FrameState {
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
    int delay = 0;
};

class GifComposer {
public:
    GifComposer(GifFileType* gif, const DecodeLimits& limits) : gif_(gif), limits_(limits) {
        budget_ = MAX_GIF_WORK_FACTOR * limits.maxPixels;
        hasGlobal_ = readTable(gif->SColorMap, global_);
        if (hasGlobal_ && gif->SBackGroundColor >= 0 && gif->SBackGroundColor < global_.count) {
            background_ = global_.entries[static_cast<std::size_t>(gif->SBackGroundColor)];
            backgroundIndex_ = static_cast<std::uint8_t>(gif->SBackGroundColor);
        } else {
            background_ = Bgra{0, 0, 0, 0};  // no usable background colour: clear to transparent
        }
    }

    DecodeResult run(DecodedFrame& out);

private:
    bool spend(std::size_t pixels) {
        if (pixels > budget_ - work_) return false;
        work_ += pixels;
        return true;
    }
    Bgra clearColour(const FrameState& f) const { return f.transparent >= 0 ? Bgra{0, 0, 0, 0} : background_; }
    DecodeResult drawFrame(const Rect& rect, const FrameState& state, const ColourTable& table);
    void emit(const FrameState& state, const ColourTable& table, DecodedFrame& out) const;

    GifFileType* gif_;
    DecodeLimits limits_;
    std::size_t budget_ = 0;
    std::size_t work_ = 0;
    ColourTable global_;
    bool hasGlobal_ = false;
    Bgra background_{};
    std::uint8_t backgroundIndex_ = 0;
    Canvas canvas_;
    Canvas saved_;  // canvas before a frame with disposal 3
    std::vector<GifByteType> line_;
};

DecodeResult GifComposer::drawFrame(const Rect& rect, const FrameState& state, const ColourTable& table) {
    const int w = static_cast<int>(rect.width), h = static_cast<int>(rect.height);
    if (w == 0 || h == 0) return skipImageData(gif_) ? DecodeResult::Ok : DecodeResult::Malformed;
    line_.resize(static_cast<std::size_t>(w));
    const bool interlaced = gif_->Image.Interlace;
    const long long x0 = std::max(0LL, -rect.left);
    const long long x1 = std::min<long long>(w, canvas_.width - rect.left);
    for (int n = 0; n < h; ++n) {
        if (DGifGetLine(gif_, line_.data(), w) == GIF_ERROR) return DecodeResult::Malformed;
        const long long screenRow = rect.top + (interlaced ? interlacedRow(n, h) : n);
        if (screenRow < 0 || screenRow >= canvas_.height || x0 >= x1) continue;
        const std::size_t base = canvas_.at(rect.left, screenRow);
        for (long long x = x0; x < x1; ++x) {
            const int idx = line_[static_cast<std::size_t>(x)];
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
void GifComposer::emit(const FrameState& state, const ColourTable& table, DecodedFrame& out) const {
    out.width = canvas_.width;
    out.height = canvas_.height;
    out.hasPalette = true;
    out.palette = table.entries;
    out.paletteSize = table.count;
    out.frameDelay = state.delay;

    int t = state.transparent;
    const std::size_t n = canvas_.colour.size();
    bool anyTransparent = false;
    std::array<std::size_t, PALETTE_SIZE> uses{};
    for (std::size_t i = 0; i < n; ++i) {
        if (canvas_.colour[i].alpha == 0) {
            anyTransparent = true;
        } else {
            ++uses[canvas_.index[i]];
        }
    }
    if (t < 0 && anyTransparent) {
        // Transparency inherited from earlier frames: take the least used index as the key.
        t = static_cast<int>(std::min_element(uses.begin(), uses.end()) - uses.begin());
    }
    if (t >= 0) {
        out.transparentIndex = t;
        out.palette[static_cast<std::size_t>(t)].alpha = 0;
    }
    // An index for opaque pixels that collide with the key: one of the same colour if the table
    // has it, else any other index.
    auto substitute = [&](Bgra colour) {
        for (int i = 0; i < table.count; ++i)
            if (i != t && table.entries[static_cast<std::size_t>(i)] == colour) return static_cast<std::uint8_t>(i);
        return static_cast<std::uint8_t>(t == 0 ? 1 : 0);
    };
    out.pixels.resize(n);
    out.indices.resize(n);
    const Bgra key = t >= 0 ? out.palette[static_cast<std::size_t>(t)] : Bgra{};
    for (std::size_t i = 0; i < n; ++i) {
        const Bgra c = canvas_.colour[i];
        if (c.alpha == 0) {
            out.pixels[i] = key;
            out.indices[i] = static_cast<std::uint8_t>(t);
        } else {
            out.pixels[i] = c;
            out.indices[i] = canvas_.index[i] == t ? substitute(c) : canvas_.index[i];
        }
    }
}

DecodeResult GifComposer::run(DecodedFrame& out) {
    const int target = limits_.frame;
    int frames = 0;       // frames whose data has been read completely
    bool emitted = false;
    FrameState pending;   // from the graphic control extension before the next image
    FrameState previous;  // state of the last frame drawn, for its disposal
    Rect previousRect;

    while (true) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_, &type) == GIF_ERROR) break;  // data ends without a trailer
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif_, &code, &ext) == GIF_ERROR) break;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) {
                    pending.disposal = gcb.DisposalMode;
                    pending.transparent = gcb.TransparentColor;
                    pending.delay = gcb.DelayTime;
                }
            }
            bool ok = true;
            while (ext != nullptr) {
                if (DGifGetExtensionNext(gif_, &ext) == GIF_ERROR) {
                    ok = false;
                    break;
                }
            }
            if (!ok) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) break;

        if (DGifGetImageDesc(gif_) == GIF_ERROR) break;
        // giflib keeps a record of every image; only its descriptor matters here.
        const GifImageDesc& desc = gif_->Image;
        const Rect rect{desc.Left, desc.Top, desc.Width, desc.Height};
        const FrameState state = pending;
        pending = FrameState{};
        if (frames >= MAX_GIF_FRAMES) return DecodeResult::TooLarge;

        if (frames > target) {
            if (!skipImageData(gif_)) break;
            ++frames;
            continue;
        }

        ColourTable local;
        const bool hasLocal = readTable(desc.ColorMap, local);
        if (!hasLocal && !hasGlobal_) return DecodeResult::Malformed;
        const ColourTable& table = hasLocal ? local : global_;
        if (rect.width < 0 || rect.height < 0) return DecodeResult::Malformed;
        if (static_cast<unsigned long long>(rect.width) * static_cast<unsigned long long>(rect.height) > limits_.maxPixels)
            return DecodeResult::TooLarge;

        const std::size_t screen = canvas_.colour.empty() ? 0 : canvas_.colour.size();
        if (frames == 0) {
            const std::size_t pixels = static_cast<std::size_t>(gif_->SWidth) * static_cast<std::size_t>(gif_->SHeight);
            if (!spend(pixels)) return DecodeResult::TooLarge;
            canvas_.width = gif_->SWidth;
            canvas_.height = gif_->SHeight;
            canvas_.colour.assign(pixels, clearColour(state));
            canvas_.index.assign(pixels, state.transparent >= 0 ? static_cast<std::uint8_t>(state.transparent) : backgroundIndex_);
        } else if (previous.disposal == DISPOSE_BACKGROUND) {
            if (!spend(static_cast<std::size_t>(previousRect.width * previousRect.height))) return DecodeResult::TooLarge;
            const std::uint8_t idx = previous.transparent >= 0 ? static_cast<std::uint8_t>(previous.transparent) : backgroundIndex_;
            canvas_.fill(previousRect, clearColour(previous), idx);
        } else if (previous.disposal == DISPOSE_PREVIOUS) {
            if (!spend(screen)) return DecodeResult::TooLarge;
            canvas_.colour = saved_.colour;
            canvas_.index = saved_.index;
        }
        if (state.disposal == DISPOSE_PREVIOUS && frames < target) {
            if (!spend(canvas_.colour.size())) return DecodeResult::TooLarge;
            saved_ = canvas_;
        }
        if (!spend(static_cast<std::size_t>(rect.width * rect.height))) return DecodeResult::TooLarge;
        if (DecodeResult r = drawFrame(rect, state, table); r != DecodeResult::Ok) return r;
        if (frames == target) {
            emit(state, table, out);
            emitted = true;
        }
        previous = state;
        previousRect = rect;
        ++frames;
    }
    if (!emitted) return frames == 0 ? DecodeResult::Malformed : DecodeResult::NoSuchFrame;
    out.frameCount = frames;
    return DecodeResult::Ok;
}

}  // namespace

DecodeResult decodeGif(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedFrame& out) {
    if (!looksLikeGif(bytes)) return DecodeResult::Malformed;
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readFromMemory, &error));
    if (!gif) return DecodeResult::Malformed;
    if (!sizeAllowed(gif->SWidth, gif->SHeight, limits.maxPixels)) {
        return gif->SWidth <= 0 || gif->SHeight <= 0 ? DecodeResult::Malformed : DecodeResult::TooLarge;
    }
    GifComposer composer(gif.get(), limits);
    return composer.run(out);
}

}  // namespace zarp::imaging
