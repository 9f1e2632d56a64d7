/*
 * Decodes the body of a bitmap tag to premultiplied ARGB. decodeBitmap clears a per-thread flag,
 * lets decodeTag pick a path by tag code, and afterwards reads the flag to tell a budget refusal
 * from other failures. Lossless tags are inflated and unpacked row by row. The JPEG tags go by the
 * first bytes of the data, so PNG and GIF go to the imaging layer and the rest is tidied and
 * handed to libjpeg. A separate alpha stream is applied last, to the opaque pixels that came out
 * of the JPEG.
 */
#include "player/format/bitmap_decoder.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE declared first

#include <jpeglib.h>
#include <zlib.h>

#include "imaging/picture.h"
#include "player/format/bit_reader.h"
#include "player/format/movie_index.h"

namespace player {
namespace {

// Adding 127 before dividing by 255 rounds to the nearest value: a channel of 200 at alpha 128
// gives (25600 + 127) / 255 = 100. Full alpha skips the arithmetic, and alpha 0 gives plain 0.
std::uint32_t premultiply(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Set when a size check fails only for the caller's budget; one decode at a time per thread.
thread_local bool refusedForBudget = false;

// Empty, negative and oversized sides are refused without touching the flag, since a larger budget
// would not help them. The side check comes first and so bounds the product at 8192 * 8192, which
// fits std::size_t.
bool sizeAllowed(int width, int height, std::size_t maxPixels) {
    if (width <= 0 || height <= 0 || width > MAX_BITMAP_SIDE || height > MAX_BITMAP_SIDE) return false;
    if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > maxPixels) {
        refusedForBudget = true;
        return false;
    }
    return true;
}

// Inflates exactly `size` bytes; a shorter stream fails.
bool inflateExact(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, std::size_t size) {
    // The caller must have bounded size beforehand: it is allocated up front and has to fit zlib's
    // uInt counter.
    out.assign(size, 0);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(size);
    int result = Z_OK;
    while (result == Z_OK && stream.avail_out > 0) result = inflate(&stream, Z_NO_FLUSH);
    const bool complete = stream.avail_out == 0;
    inflateEnd(&stream);
    return complete;
}

std::optional<Bitmap> decodeLossless(bool withAlpha, std::span<const std::uint8_t> body, std::size_t maxPixels) {
    ByteReader in(body);
    in.u16();
    const std::uint8_t format = in.u8();
    Bitmap bitmap;
    bitmap.width = in.u16();
    bitmap.height = in.u16();
    // The stored byte is the number of colours minus one, so 255 means 256 entries; only format 3
    // has this byte.
    const std::size_t tableSize = format == 3 ? std::size_t{in.u8()} + 1 : 0;
    if (!in.ok() || !sizeAllowed(bitmap.width, bitmap.height, maxPixels)) return std::nullopt;
    const auto w = static_cast<std::size_t>(bitmap.width), h = static_cast<std::size_t>(bitmap.height);
    std::size_t rowBytes = 0, tableBytes = 0;
    switch (format) {
    // Rows are padded to a multiple of four bytes: five indexes take (5 + 3) / 4 * 4 = 8 bytes.
    // The colour table comes before the rows in the same zlib stream.
    case 3: rowBytes = (w + 3) / 4 * 4; tableBytes = tableSize * (withAlpha ? 4 : 3); break;
    // Three 16-bit pixels are 6 bytes, padded to 8. The format has no alpha bits to offer, so the
    // alpha tag refuses it.
    case 4: if (withAlpha) return std::nullopt; rowBytes = (w * 2 + 3) / 4 * 4; break;
    case 5: rowBytes = w * 4; break;
    default: return std::nullopt;
    }
    std::vector<std::uint8_t> data;
    if (!inflateExact(in.rest(), data, tableBytes + rowBytes * h)) return std::nullopt;
    bitmap.pixels.resize(w * h);
    std::vector<std::uint32_t> table(256, 0);
    for (std::size_t i = 0; i < tableSize; ++i) {
        const std::uint8_t* e = &data[i * (withAlpha ? 4 : 3)];
        table[i] = premultiply(withAlpha ? e[3] : 255, e[0], e[1], e[2]);
    }
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = &data[tableBytes + y * rowBytes];
        std::uint32_t* out = &bitmap.pixels[y * w];
        for (std::size_t x = 0; x < w; ++x) {
            if (format == 3) {
                // An index past the table becomes a fully transparent pixel.
                out[x] = row[x] < tableSize ? table[row[x]] : 0;
            } else if (format == 4) {
                // High byte first, unlike the tag's header fields; five bits per channel, with the
                // top bit ignored.
                const unsigned v = (unsigned{row[x * 2]} << 8) | row[x * 2 + 1];
                const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                // Repeating the top bits in the low ones spreads 0..31 over 0..255: 31 becomes 248
                // | 7 = 255 and 16 becomes 128 | 4 = 132.
                out[x] = premultiply(255, r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2);
            } else {
                const std::uint8_t* p = &row[x * 4];
                if (withAlpha) {
                    // Already premultiplied; colour above alpha is clamped so it stays valid.
                    const std::uint32_t a = p[0];
                    out[x] = (a << 24) | (std::uint32_t{std::min(p[1], p[0])} << 16) |
                             (std::uint32_t{std::min(p[2], p[0])} << 8) | std::min(p[3], p[0]);
                } else {
                    out[x] = premultiply(255, p[1], p[2], p[3]);
                }
            }
        }
    }
    return bitmap;
}

// manager must stay the first member: libjpeg hands back only a jpeg_error_mgr pointer, and
// jpegErrorExit casts it to the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one ends the process. The
// jump lands at the setjmp in decodeJpegInto, which frees the decoder.
void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
void jpegSilent(j_common_ptr, int) {}

bool endThenStart(std::span<const std::uint8_t> data, std::size_t at) {
    return at + 4 <= data.size() && data[at] == 0xFF && data[at + 1] == 0xD9 && data[at + 2] == 0xFF &&
           data[at + 3] == 0xD8;
}

// One valid stream from what movies store: an end-of-image and start-of-image pair in front of
// the real start is dropped, and so is every such pair between the marker segments before the
// scan (tables and image written as two joined streams). The scan data is copied as it is.
std::vector<std::uint8_t> cleanJpeg(std::span<const std::uint8_t> data) {
    if (endThenStart(data, 0)) data = data.subspan(4);
    std::vector<std::uint8_t> out;
    out.reserve(data.size());
    std::size_t at = 0;
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        out.insert(out.end(), data.begin(), data.begin() + 2);
        at = 2;
    }
    // Walks marker by marker. Each pass either stops or moves at least one byte ahead, and a byte
    // other than 0xFF ends the walk, with the remainder copied unchanged.
    while (at + 2 <= data.size() && data[at] == 0xFF) {
        if (endThenStart(data, at)) {
            at += 4;
            continue;
        }
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA) break;  // the scan: the rest is copied below
        const bool standalone = marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
        std::size_t size = 2;
        if (!standalone) {
            if (at + 4 > data.size()) break;
            // The stored length counts its own two bytes but not the marker: 0x00 0x43 is 67, so
            // 69 bytes are copied.
            size = 2 + ((std::size_t{data[at + 2]} << 8) | data[at + 3]);
        }
        // A segment that claims more than is left is passed on as it stands, for libjpeg to judge.
        if (size > data.size() - at) break;
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    return out;
}

// Inflates up to `size` bytes; a stream that breaks off keeps what came out before the break.
std::size_t inflateUpTo(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, std::size_t size) {
    out.assign(size, 0);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return 0;
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(size);
    int result = Z_OK;
    while (result == Z_OK && stream.avail_out > 0) result = inflate(&stream, Z_NO_FLUSH);
    // The caller has to go by this count, since the rest of out is zeros that would read as
    // transparent alpha.
    const std::size_t produced = size - stream.avail_out;
    inflateEnd(&stream);
    return produced;
}

// Decodes into `bitmap`; false on any libjpeg error. Only C objects live between setjmp and the
// decode calls, so the longjmp skips no destructor.
bool decodeJpegInto(std::span<const std::uint8_t> tables, std::span<const std::uint8_t> image,
                    std::size_t maxPixels, Bitmap& bitmap, std::vector<std::uint8_t>& row) {
    jpeg_decompress_struct info{};
    JpegError error{};
    // The handlers and the setjmp have to be in place before jpeg_create_decompress, which can
    // itself report an error.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegSilent;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    if (!tables.empty()) {
        jpeg_mem_src(&info, tables.data(), static_cast<unsigned long>(tables.size()));
        // FALSE accepts a stream that has tables and no image; the tables stay in info and serve
        // the image read next.
        jpeg_read_header(&info, FALSE);
    }
    jpeg_mem_src(&info, image.data(), static_cast<unsigned long>(image.size()));
    // The size in the header is checked before libjpeg sets up its decoding buffers and before
    // pixels is resized.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !sizeAllowed(static_cast<int>(info.image_width), static_cast<int>(info.image_height), maxPixels)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Greyscale and YCbCr are converted to three channels; a colour space libjpeg cannot convert
    // ends in jpegErrorExit.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    bitmap.width = static_cast<int>(info.output_width);
    bitmap.height = static_cast<int>(info.output_height);
    if (info.output_components != 3 || !sizeAllowed(bitmap.width, bitmap.height, maxPixels)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height));
    row.resize(static_cast<std::size_t>(bitmap.width) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        // Taken before the read, which advances output_scanline.
        const std::size_t y = info.output_scanline;
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        std::uint32_t* out = &bitmap.pixels[y * static_cast<std::size_t>(bitmap.width)];
        for (int x = 0; x < bitmap.width; ++x) {
            out[x] = premultiply(255, row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::optional<Bitmap> decodePicture(std::span<const std::uint8_t> data, std::size_t maxPixels) {
    zarp::imaging::Picture picture;
    try {
        if (picture.decodeFromMemory(data) != zarp::imaging::DecodeResult::Ok) return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    if (!sizeAllowed(picture.width(), picture.height(), maxPixels)) return std::nullopt;
    Bitmap bitmap;
    bitmap.width = picture.width();
    bitmap.height = picture.height();
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height));
    // A palette picture can have transparent entries without an alpha channel, so its alpha is
    // used too; otherwise every pixel is opaque.
    const bool hasAlpha = picture.hasAlphaChannel() || picture.hasPalette();
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            // The imaging layer counts rows from the bottom.
            const auto p = picture.pixelWithAlpha(x, bitmap.height - 1 - y);
            bitmap.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.width) + static_cast<std::size_t>(x)] =
                premultiply(hasAlpha ? p.alpha : 255, p.red, p.green, p.blue);
        }
    }
    return bitmap;
}

bool isPngOrGif(std::span<const std::uint8_t> data) {
    return (data.size() >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') ||
           (data.size() >= 6 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F');
}

std::optional<Bitmap> decodeImageData(std::span<const std::uint8_t> tables, std::span<const std::uint8_t> data,
                                      std::size_t maxPixels) {
    // The bytes decide here, not the tag code; the tables are of no use to these formats.
    if (isPngOrGif(data)) return decodePicture(data, maxPixels);
    Bitmap bitmap;
    std::vector<std::uint8_t> row;
    const std::vector<std::uint8_t> cleanTables = cleanJpeg(tables);
    const std::vector<std::uint8_t> cleanImage = cleanJpeg(data);
    if (!decodeJpegInto(cleanTables, cleanImage, maxPixels, bitmap, row)) return std::nullopt;
    return bitmap;
}

std::optional<Bitmap> decodeTag(std::uint16_t code, std::span<const std::uint8_t> body,
                                std::span<const std::uint8_t> jpegTables, std::size_t maxPixels);

}  // namespace

std::optional<Bitmap> decodeBitmap(std::uint16_t code, std::span<const std::uint8_t> body,
                                   std::span<const std::uint8_t> jpegTables, std::size_t maxPixels,
                                   bool* overBudget) {
    // Without this reset, a refusal from an earlier decode on the same thread would show up in
    // overBudget.
    refusedForBudget = false;
    auto bitmap = decodeTag(code, body, jpegTables, maxPixels);
    if (overBudget) *overBudget = !bitmap && refusedForBudget;
    return bitmap;
}

namespace {

std::optional<Bitmap> decodeTag(std::uint16_t code, std::span<const std::uint8_t> body,
                                std::span<const std::uint8_t> jpegTables, std::size_t maxPixels) {
    // Each tag handled below starts with a two-byte character id, and subspan(2) needs both bytes
    // to exist.
    if (body.size() < 2) return std::nullopt;
    switch (code) {
    case tag::DefineBitsLossless: return decodeLossless(false, body, maxPixels);
    case tag::DefineBitsLossless2: return decodeLossless(true, body, maxPixels);
    case tag::DefineBits: return decodeImageData(jpegTables, body.subspan(2), maxPixels);
    case tag::DefineBitsJpeg2: return decodeImageData({}, body.subspan(2), maxPixels);
    case tag::DefineBitsJpeg3: case tag::DefineBitsJpeg4: {
        ByteReader in(body);
        in.u16();
        const std::uint32_t imageSize = in.u32();
        // The deblocking strength of DefineBitsJPEG4 is read past: no deblocking is done.
        if (code == tag::DefineBitsJpeg4) in.u16();
        if (!in.ok() || imageSize > in.left()) return std::nullopt;
        const auto image = in.take(imageSize);
        auto bitmap = decodeImageData({}, image, maxPixels);
        // PNG and GIF bring their own transparency, so the alpha stream is not applied to them.
        if (!bitmap || isPngOrGif(image)) return bitmap;
        std::vector<std::uint8_t> alpha;
        // Pixels beyond a short or broken alpha stream stay opaque.
        const std::size_t count = inflateUpTo(in.rest(), alpha, bitmap->pixels.size());
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t p = bitmap->pixels[i];
            // The JPEG pixels are opaque and unscaled, so this multiplies them just once:
            // 0xFFC86432 with alpha 128 becomes 0x80643219.
            bitmap->pixels[i] = premultiply(alpha[i], (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
        return bitmap;
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

}  // namespace player
