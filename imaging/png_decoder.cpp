// PNG from memory through libpng. Every colour type and bit depth, interlaced or not, 16-bit
// scaled to 8. Palette pictures keep their palette; truecolour and grey become BGRA with an alpha
// channel when they carry alpha or tRNS.
#include <csetjmp>
#include <new>
#include <cstring>
#include <vector>

#include <png.h>

#include "imaging/decoded_frame.h"

namespace zarp::imaging {

namespace {

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->pos) png_error(png, "read past the end of the data");
    std::memcpy(out, reader->data + reader->pos, length);
    reader->pos += length;
}

void silentWarning(png_structp, png_const_charp) {}
// Errors end in the setjmp of the caller, without libpng's message on stderr.
[[noreturn]] void silentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// How the rows of one PNG land in the frame.
enum class Layout { PaletteIndices, Bgra };

struct PngPlan {
    Layout layout = Layout::Bgra;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
};

// Decodes with libpng into buffers owned by the caller (`frame`, `rows`). libpng's errors longjmp
// back to the setjmp here; no object with a destructor lives in this frame.
DecodeResult decodeRows(MemoryReader* reader, const DecodeLimits* limits, DecodedFrame* frame,
                        std::vector<png_bytep>* rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (png == nullptr) return DecodeResult::Malformed;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return DecodeResult::Malformed;
    }
    // Set before setjmp and never changed afterwards, so its value survives a longjmp.
    volatile DecodeResult failure = DecodeResult::Malformed;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return failure;
    }
    png_set_read_fn(png, reader, readFromMemory);
    png_set_chunk_malloc_max(png, 8u << 20);  // ancillary chunks (text, ICC) never need more
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (!sizeAllowed(width, height, limits->maxPixels)) {
        failure = DecodeResult::TooLarge;
        png_error(png, "picture too large");
    }

    frame->width = static_cast<int>(width);
    frame->height = static_cast<int>(height);
    const std::size_t pixelCount = std::size_t{width} * height;

    bool keepPalette = false;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp plte = nullptr;
        int plteCount = 0;
        if (png_get_PLTE(png, info, &plte, &plteCount) == 0 || plteCount <= 0) png_error(png, "no palette");
        png_bytep trans = nullptr;
        int transCount = 0;
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &trans, &transCount, nullptr);
        if (transCount > plteCount) transCount = plteCount;

        resetPalette(frame->palette);
        frame->paletteSize = plteCount;
        for (int i = 0; i < plteCount; ++i)
            frame->palette[static_cast<std::size_t>(i)] = Bgra{plte[i].blue, plte[i].green, plte[i].red, 255};
        // One fully transparent entry and every other entry opaque behaves like a GIF colour key.
        int zeroEntries = 0, partialEntries = 0, zeroIndex = -1;
        for (int i = 0; i < transCount; ++i) {
            if (trans[i] == 0) {
                ++zeroEntries;
                zeroIndex = i;
            } else if (trans[i] != 255) {
                ++partialEntries;
            }
        }
        frame->hasPalette = true;
        if (zeroEntries == 0 && partialEntries == 0) {
            keepPalette = true;
        } else if (zeroEntries == 1 && partialEntries == 0) {
            keepPalette = true;
            frame->transparentIndex = zeroIndex;
            frame->palette[static_cast<std::size_t>(zeroIndex)].alpha = 0;
        } else {
            // Real per-entry alpha: the entries carry it and the picture gets an alpha channel.
            for (int i = 0; i < transCount; ++i) frame->palette[static_cast<std::size_t>(i)].alpha = trans[i];
            frame->hasAlphaChannel = true;
            keepPalette = true;
        }
        if (bitDepth < 8) png_set_packing(png);
    } else {
        if (bitDepth == 16) png_set_scale_16(png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
            if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
            png_set_gray_to_rgb(png);
        }
        bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0;
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(png);
            alpha = true;
        }
        if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // true colour: fourth byte 0
        png_set_bgr(png);
        frame->hasAlphaChannel = alpha;
    }
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const std::size_t expected = keepPalette ? std::size_t{width} : std::size_t{width} * 4;
    if (rowBytes != expected) png_error(png, "unexpected row layout");

    // Rows go straight to their place: the file's top row is the layer's last.
    png_bytep base = nullptr;
    bool allocated = true;
    try {  // an exception must not unwind through libpng, so it is turned into a libpng error
        if (keepPalette) {
            frame->indices.allocate(pixelCount);
            base = frame->indices.data();
        } else {
            frame->pixels.allocate(pixelCount);
            base = reinterpret_cast<png_bytep>(frame->pixels.data());
        }
        rows->resize(height);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) {
        failure = DecodeResult::TooLarge;
        png_error(png, "out of memory");
    }
    for (png_uint_32 r = 0; r < height; ++r) (*rows)[r] = base + std::size_t{height - 1 - r} * rowBytes;
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return DecodeResult::Ok;
}

}  // namespace

DecodeResult decodePng(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedFrame& out) {
    if (!looksLikePng(bytes)) return DecodeResult::Malformed;
    if (limits.frame != 0) return DecodeResult::NoSuchFrame;
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    std::vector<png_bytep> rows;
    DecodeResult result = decodeRows(&reader, &limits, &out, &rows);
    if (result != DecodeResult::Ok) return result;
    // Palette entries carry the fourth byte (255, 0 for the colour key, or the tRNS alpha when the
    // picture has an alpha channel), so the expansion gives every pixel its conventional value.
    if (out.hasPalette) expandIndices(out);
    return DecodeResult::Ok;
}

}  // namespace zarp::imaging
