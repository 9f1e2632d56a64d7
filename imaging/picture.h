// The converter's imaging layer: one decoded picture (a still or one frame of an animation),
// decoded from memory (BMP, JPEG, GIF, PNG, WBMP), with cheap pixel, alpha, palette and frame
// access, and saved as PNG for the comparison picture.
//
// Conventions every caller relies on:
//  - Coordinates: x counted from the left column, y counted from the BOTTOM row (y = 0 is the
//    last row of the file's picture).
//  - pixelWithAlpha(x, y).alpha is the alpha-channel value where the picture has an alpha channel;
//    otherwise, for a palette picture, the fourth byte of the pixel's palette entry, which this
//    layer defines as 0 for the transparent index and 255 for every other entry; otherwise (a
//    true-colour picture without alpha channel) 0.
//  - alphaAt(x, y) is 0 everywhere in a picture without an alpha channel.
//  - paletteIndexAt(x, y) is 0 in a picture without a palette; transparentIndex() is -1 when there
//    is none. In a palette picture a pixel's index equals transparentIndex() exactly when the
//    pixel is transparent.
//  - A GIF frame is composed over the frames before it at the size of the logical screen; its
//    palette is the frame's own colour table. A pixel left from an earlier frame keeps the index
//    it was drawn with (which may name an entry of another table) unless that index is the
//    transparent one; its colour is always exact. When earlier frames leave transparent pixels
//    and the frame has no transparent index of its own, an index unused by its opaque pixels
//    (else the least used one, whose opaque pixels move to another index) becomes the
//    transparent index.
//  - A GIF frame whose image data ends early (an end code, a code not yet defined, or the end of
//    the file) shows its whole rows decoded so far, as browsers do; the rest of its rectangle is
//    not drawn. A file cut off inside a frame ends with that frame; a missing trailer is no error.
//  - Palette pictures: GIF, PNG colour type 3, BMP of 8 bits or fewer, WBMP (black, white).
//    A palette PNG whose tRNS makes exactly one entry fully transparent and the rest opaque has
//    that entry as transparent index; any other palette tRNS gives an alpha channel as well.
//  - A palette picture also holds its expanded colours. setPixel/setPixelRgb change only the
//    colour of the pixel (and its alpha-channel value when asked); the palette, the index array
//    and the transparent index stay as decoded, so a dithered palette picture keeps its
//    transparency.
//
// Decoding notes: PNG gamma and colour profiles are ignored and 16-bit samples are scaled to 8
// bits; a JPEG whose data ends early is refused (other libjpeg warnings are tolerated); a GIF
// counts only frames whose data is complete, and its canvas before frame 0 is what disposal 2 of
// frame 0 would leave; a GIF frame's minimum code size may be 1 to 11 (above 8 a literal keeps its
// low 8 bits as the index); a BMP alpha field counts only when some pixel has a nonzero value
// there, and pixels an RLE stream skips get index 0; a WBMP may carry up to one row's worth of
// bytes after its rows.
//
// Limits (hostile input gives "not valid", never an unbounded allocation):
//  - decoded pictures: width and height at most MAX_DIMENSION (16384) each;
//  - width * height at most maxPixels(), by default DEFAULT_MAX_PIXELS (64 Mi pixels, i.e.
//    256 MiB of 32-bit pixels plus 64 MiB of palette indices);
//  - one GIF decode composes at most MAX_GIF_WORK_FACTOR * maxPixels() pixels (screen fills,
//    frame rectangles, saved backgrounds), counted from frame 0, or from the frame this picture
//    decoded last when the same bytes are decoded again for a later frame; a GIF may hold at most
//    MAX_GIF_FRAMES frames. Between decodes a picture keeps a copy of the GIF's bytes and one or
//    two screen-sized canvases.
//
// Thread-safety: a Picture is a plain value; distinct pictures may be used from distinct threads,
// one picture must not be used from two threads at once. Decoding never reads past `bytes`.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

namespace zarp::imaging {

struct GifProgress;

// Format codes of decodeFromMemory and the code savePng stands for (PNG = 4).
enum class FormatCode : int {
    Detect = 0,  // try BMP, JPEG, GIF, PNG and WBMP in this order
    Bmp = 1,
    Jpeg = 2,
    Gif = 3,
    Png = 4,
    Wbmp = 5,
};

enum class DecodeResult {
    Ok,
    UnknownFormat,  // no decoder recognises the bytes
    Malformed,      // recognised, but damaged, truncated or unsupported
    TooLarge,       // over one of the limits above
    NoSuchFrame,    // the selected frame is at or beyond the frame count
};

// One pixel as the converter reads and writes it. A trivial type, so pixel buffers are filled and
// copied with memset/memmove speed: write Bgra{} for a zero pixel.
struct Bgra {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
    std::uint8_t alpha;
    friend bool operator==(const Bgra&, const Bgra&) = default;
};
static_assert(sizeof(Bgra) == 4 && std::is_trivial_v<Bgra>);

inline constexpr int MAX_DIMENSION = 16384;
inline constexpr std::size_t DEFAULT_MAX_PIXELS = std::size_t{64} << 20;
inline constexpr std::size_t MAX_GIF_WORK_FACTOR = 16;
inline constexpr int MAX_GIF_FRAMES = 8192;
inline constexpr int PALETTE_SIZE = 256;

// An owned array whose elements are left unset by allocate(): every producer writes all of them,
// so a large picture is not cleared first only to be overwritten.
template <class T>
class PixelBuffer {
public:
    // Replaces the contents with n unset elements; throws std::bad_alloc like any allocation.
    void allocate(std::size_t n) {
        data_ = n > 0 ? std::make_unique_for_overwrite<T[]>(n) : nullptr;
        size_ = n;
    }
    void assign(std::size_t n, const T& value) {
        allocate(n);
        std::fill_n(data_.get(), n, value);
    }
    template <class It>
    void assign(It first, It last) {
        allocate(static_cast<std::size_t>(std::distance(first, last)));
        std::copy(first, last, data_.get());
    }
    void clear() {
        data_.reset();
        size_ = 0;
    }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data_.get(); }
    T* end() { return data_.get() + size_; }
    const T* begin() const { return data_.get(); }
    const T* end() const { return data_.get() + size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
};

class Picture {
public:
    Picture() = default;
    Picture(Picture&&) noexcept = default;
    Picture& operator=(Picture&&) noexcept = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Decodes the selected frame (frame 0 unless selectFrame said otherwise) from `bytes`.
    // Untrusted input: every length and offset is checked; library errors are caught here.
    // On success the picture is replaced and isValid() is true. On failure isValid() is false
    // and everything else (size, pixels, frame count) keeps its previous value, so a caller may
    // still paint over the previous frame.
    DecodeResult decodeFromMemory(std::span<const std::uint8_t> bytes, FormatCode format = FormatCode::Detect);

    // The next decodeFromMemory yields frame `index` (0-based); it fails with NoSuchFrame when
    // index is at or beyond that input's frame count. A negative index fails the same way.
    void selectFrame(int index) { selectedFrame_ = index; }
    int selectedFrame() const { return selectedFrame_; }

    bool isValid() const { return valid_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Frames of the input after the last successful decode: the GIF's frame count, 1 for a still.
    int frameCount() const { return frameCount_; }
    // Delay of the current frame as stored in the input (GIF: hundredths of a second), 0 for stills.
    int frameDelay() const { return frameDelay_; }
    // Format of the last successful decode; Detect for a created picture or none.
    FormatCode sourceFormat() const { return sourceFormat_; }

    bool hasAlphaChannel() const { return hasAlphaChannel_; }
    bool hasPalette() const { return hasPalette_; }
    // 256 entries with the fourth byte as above; entries at or beyond paletteSize() are black.
    std::span<const Bgra, PALETTE_SIZE> palette() const { return palette_; }
    int paletteSize() const { return paletteSize_; }
    int transparentIndex() const { return transparentIndex_; }

    // Pixel access. The caller keeps 0 <= x < width() and 0 <= y < height(); nothing is checked
    // in release builds.
    Bgra pixelWithAlpha(int x, int y) const { return pixels_[offset(x, y)]; }
    std::uint8_t alphaAt(int x, int y) const { return hasAlphaChannel_ ? pixels_[offset(x, y)].alpha : 0; }
    std::uint8_t paletteIndexAt(int x, int y) const { return hasPalette_ ? indices_[offset(x, y)] : 0; }

    // Stores blue, green and red; stores alpha too when setAlpha is true and the picture has an
    // alpha channel (without one the fourth byte follows the conventions above and is kept).
    void setPixel(int x, int y, Bgra colour, bool setAlpha) {
        Bgra& p = pixels_[offset(x, y)];
        p.blue = colour.blue;
        p.green = colour.green;
        p.red = colour.red;
        if (setAlpha && hasAlphaChannel_) p.alpha = colour.alpha;
    }
    // packedRgb = 0x00RRGGBB (red in bits 16..23, green in 8..15, blue in 0..7); alpha untouched.
    void setPixelRgb(int x, int y, std::uint32_t packedRgb) {
        Bgra& p = pixels_[offset(x, y)];
        p.blue = static_cast<std::uint8_t>(packedRgb);
        p.green = static_cast<std::uint8_t>(packedRgb >> 8);
        p.red = static_cast<std::uint8_t>(packedRgb >> 16);
    }

    // A valid true-colour picture without alpha channel and without palette, every pixel black.
    // False (and the picture left as it was) when a side is not positive or width * height is
    // over maxPixels(); MAX_DIMENSION does not apply here.
    bool create(int width, int height);
    // Gives the picture an alpha channel with every value 255 (replaces an existing one).
    void createAlphaChannel();

    // Writes the picture as a PNG file: 8-bit RGBA with an alpha channel, else 8-bit RGB; rows
    // top first, so the file looks as the decoded input did. False when the picture is empty or
    // the file cannot be written. Does not create folders.
    bool savePng(const std::string& path) const;

    // Frees the pixels; the picture becomes empty and not valid (the selected frame is kept).
    void release();

    // Pixel budget of later decodes and create(); at most DEFAULT_MAX_PIXELS is sensible.
    void setMaxPixels(std::size_t maxPixels) { maxPixels_ = maxPixels; }
    std::size_t maxPixels() const { return maxPixels_; }

    // Whole pixel rows, bottom row first (row y at [y * width(), (y + 1) * width())).
    std::span<const Bgra> pixels() const { return {pixels_.data(), pixels_.size()}; }
    std::span<const std::uint8_t> paletteIndices() const { return {indices_.data(), indices_.size()}; }

private:
    std::size_t offset(int x, int y) const {
        assert(x >= 0 && x < width_ && y >= 0 && y < height_);
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    PixelBuffer<Bgra> pixels_;
    PixelBuffer<std::uint8_t> indices_;  // one per pixel for palette pictures, else empty
    std::array<Bgra, PALETTE_SIZE> palette_{};
    int width_ = 0;
    int height_ = 0;
    int paletteSize_ = 0;
    int transparentIndex_ = -1;
    int frameCount_ = 0;
    int frameDelay_ = 0;
    int selectedFrame_ = 0;
    bool valid_ = false;
    bool hasAlphaChannel_ = false;
    bool hasPalette_ = false;
    FormatCode sourceFormat_ = FormatCode::Detect;
    std::size_t maxPixels_ = DEFAULT_MAX_PIXELS;
    // Composition state of the last GIF frame decoded, with a copy of its input, so decoding the
    // next frame of the same bytes does not compose every earlier frame again.
    std::shared_ptr<GifProgress> gifProgress_;
};

}  // namespace zarp::imaging
