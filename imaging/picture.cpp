// Picture lifetime, format dispatch and the operations that build pictures from scratch.
#include "imaging/picture.h"

#include <new>
#include <utility>

#include "imaging/decoded_frame.h"

namespace zarp::imaging {

// Takes long long so that an unsigned 32-bit size from a file header arrives without wrapping
// negative. The side check comes first and keeps the product at 2^28 or less. With the default
// budget of 67108864 pixels, 16384 x 4096 just passes and 16384 x 4097 fails.
bool sizeAllowed(long long width, long long height, std::size_t maxPixels) {
    if (width <= 0 || height <= 0 || width > MAX_DIMENSION || height > MAX_DIMENSION) return false;
    return static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) <= maxPixels;
}

// Opaque black, not zero, so an index at or beyond the real palette size still expands to a pixel
// with fourth byte 255.
void resetPalette(std::array<Bgra, PALETTE_SIZE>& palette) {
    palette.fill(Bgra{0, 0, 0, 255});
}

// Needs no range check: an index byte is at most 255 and the palette has 256 entries. The
// allocation may throw std::bad_alloc, which decodeFromMemory turns into TooLarge.
void expandIndices(DecodedFrame& frame) {
    frame.pixels.allocate(frame.indices.size());
    const Bgra* palette = frame.palette.data();
    const std::uint8_t* in = frame.indices.data();
    Bgra* out = frame.pixels.data();
    for (std::size_t i = 0, n = frame.indices.size(); i < n; ++i) out[i] = palette[in[i]];
}

namespace {

using Decoder = DecodeResult (*)(std::span<const std::uint8_t>, const DecodeLimits&, DecodedFrame&);
using Sniffer = bool (*)(std::span<const std::uint8_t>);

struct FormatEntry {
    FormatCode code;
    Sniffer looksLike;
    Decoder decode;
};

// Detection order matters: the first format whose signature matches decides.
constexpr FormatEntry FORMATS[] = {
    {FormatCode::Bmp, looksLikeBmp, decodeBmp},
    {FormatCode::Jpeg, looksLikeJpeg, decodeJpeg},
    {FormatCode::Gif, looksLikeGif, decodeGif},
    {FormatCode::Png, looksLikePng, decodePng},
    {FormatCode::Wbmp, looksLikeWbmp, decodeWbmp},
};

}  // namespace

DecodeResult Picture::decodeFromMemory(std::span<const std::uint8_t> bytes, FormatCode format) {
    // Cleared before any check, so every early return leaves the picture not valid with its other
    // members untouched.
    valid_ = false;
    const FormatEntry* chosen = nullptr;
    for (const FormatEntry& entry : FORMATS) {
        if (format == FormatCode::Detect ? entry.looksLike(bytes) : entry.code == format) {
            chosen = &entry;
            break;
        }
    }
    // A format named by the caller was matched by code alone, so its signature is tested here; a
    // code absent from the table leaves chosen null.
    if (chosen == nullptr || !chosen->looksLike(bytes)) return DecodeResult::UnknownFormat;
    if (selectedFrame_ < 0) return DecodeResult::NoSuchFrame;

    // Decoders fill this local frame, so one that fails halfway cannot damage the previous
    // picture.
    DecodedFrame frame;
    DecodeLimits limits{maxPixels_, selectedFrame_, &gifProgress_};
    DecodeResult result = DecodeResult::TooLarge;
    try {
        result = chosen->decode(bytes, limits, frame);
    } catch (const std::bad_alloc&) {
        return DecodeResult::TooLarge;  // within the limits, yet the memory is not there
    }
    if (result != DecodeResult::Ok) return result;

    // From here on nothing allocates or throws, so the members change together.
    pixels_ = std::move(frame.pixels);
    indices_ = std::move(frame.indices);
    palette_ = frame.palette;
    width_ = frame.width;
    height_ = frame.height;
    paletteSize_ = frame.hasPalette ? frame.paletteSize : 0;
    transparentIndex_ = frame.hasPalette ? frame.transparentIndex : -1;
    frameCount_ = frame.frameCount;
    frameDelay_ = frame.frameDelay;
    hasAlphaChannel_ = frame.hasAlphaChannel;
    hasPalette_ = frame.hasPalette;
    if (!hasPalette_) indices_.clear();
    sourceFormat_ = chosen->code;
    valid_ = true;
    return DecodeResult::Ok;
}

bool Picture::create(int width, int height) {
    // Only the pixel budget applies: the comparison picture of a long animation is very tall.
    if (width <= 0 || height <= 0 ||
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) > maxPixels_)
        return false;
    try {
        // The new array is allocated before the old one is let go, so on std::bad_alloc the
        // previous picture survives.
        pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Bgra{0, 0, 0, 0});
    } catch (const std::bad_alloc&) {
        return false;
    }
    indices_.clear();
    resetPalette(palette_);
    width_ = width;
    height_ = height;
    paletteSize_ = 0;
    transparentIndex_ = -1;
    frameCount_ = 1;
    frameDelay_ = 0;
    hasAlphaChannel_ = false;
    hasPalette_ = false;
    sourceFormat_ = FormatCode::Detect;
    valid_ = true;
    return true;
}

void Picture::createAlphaChannel() {
    // Only pixels change: in a palette picture the transparent index and its palette entry keep
    // their values.
    for (Bgra& p : pixels_) p.alpha = 255;
    hasAlphaChannel_ = true;
}

void Picture::release() {
    // The assignment below resets every member, including this picture's hold on gifProgress_, so
    // these two settings are carried across it.
    int keepFrame = selectedFrame_;
    std::size_t keepLimit = maxPixels_;
    *this = Picture();
    selectedFrame_ = keepFrame;
    maxPixels_ = keepLimit;
}

}  // namespace zarp::imaging
