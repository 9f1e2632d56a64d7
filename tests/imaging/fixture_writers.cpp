/*
 * Turns a plain description of a picture into the bytes of a PNG, JPEG, GIF, BMP or WBMP file held
 * in memory. The PNG and GIF writers give their library a callback that appends to the result
 * vector, libjpeg fills a buffer of its own that is copied at the end, and BMP and WBMP are put
 * together by hand. In the library writers the order of calls matters, because settings must be in
 * place before the header goes out and the result is complete only after the closing call. No
 * state is kept between calls.
 */
#include "fixture_writers.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace zarp::imaging::testing {

// Low byte first; bits above the lower 16 are dropped, so 0x1234 is stored as 34 12.
void putLe16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first. A negative number cast to unsigned keeps its two's complement form: -64 is
// stored as C0 FF FF FF.
void putLe32(Bytes& out, std::uint32_t v) {
    putLe16(out, v & 0xFFFF);
    putLe16(out, v >> 16);
}

namespace {

// libpng calls this many times with pieces of the file, so it appends and relies on the io pointer
// being the result vector.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Nothing is buffered outside the vector, so there is nothing to flush; passing a function keeps
// libpng from using its default, which expects a FILE.
void pngFlush(png_structp) {}

}  // namespace

Bytes writePng(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in a later libpng call lands here, where it is turned into an exception once the
    // structs are freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture");
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (spec.gamma > 0) png_set_gAMA(png, info, spec.gamma);
    std::vector<png_color> plte;
    // The alpha of a palette entry is not used; transparency comes from trnsAlpha below.
    for (const Rgba& c : spec.palette) plte.push_back(png_color{c.r, c.g, c.b});
    if (!plte.empty()) png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    // Palette alpha takes precedence over a transparent colour when both are given. The list may
    // be shorter than the palette, and entries past its end count as opaque.
    if (!spec.trnsAlpha.empty()) {
        png_set_tRNS(png, info, spec.trnsAlpha.data(), static_cast<int>(spec.trnsAlpha.size()), nullptr);
    } else if (spec.hasTrnsColour) {
        // Grey and RGB values are both filled in; libpng picks the ones that suit the colour type.
        png_color_16 colour{};
        colour.gray = spec.trnsGrey;
        colour.red = spec.trnsRed;
        colour.green = spec.trnsGreen;
        colour.blue = spec.trnsBlue;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    // Writes the chunks that precede the pixels, so gamma, palette and transparency have to be set
    // by now.
    png_write_info(png, info);
    // Rounded up to whole bytes: 5 pixels of 4 bits take 3 bytes.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(static_cast<std::size_t>(spec.height));
    for (int r = 0; r < spec.height; ++r)
        rows[static_cast<std::size_t>(r)] = const_cast<png_bytep>(spec.samples.data()) + static_cast<std::size_t>(r) * rowBytes;
    // libpng trusts the row pointers, so the length is checked before it reads through them. Extra
    // samples are ignored.
    if (spec.samples.size() < rowBytes * static_cast<std::size_t>(spec.height)) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG fixture samples too short");
    }
    // Takes the full rows in order and does the splitting into Adam7 passes itself when the
    // picture is interlaced.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// `samples` has to hold width * height * components bytes, as the rows are read straight from it.
Bytes writeJpeg(const JpegSpec& spec) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer makes libjpeg allocate and grow it; the memory then belongs to
    // this function, which frees it after copying.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(spec.width);
    cinfo.image_height = static_cast<JDIMENSION>(spec.height);
    cinfo.input_components = spec.components;
    cinfo.in_color_space = static_cast<J_COLOR_SPACE>(spec.inColour);
    // The defaults depend on the input colour space, so that is set first. They also choose a
    // colour space for the file, which the next call replaces.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, static_cast<J_COLOR_SPACE>(spec.jpegColour));
    // jpeg_set_colorspace sets this flag itself, so the wanted value has to come after it.
    cinfo.write_Adobe_marker = spec.adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, spec.quality, TRUE);
    // The scan script is built from the components of the file's colour space, so this can't move
    // above jpeg_set_colorspace.
    if (spec.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(spec.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(spec.samples.data()) + cinfo.next_scanline * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Writes out what is still pending and sets the final buffer and size, which are not to be
    // read before this.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

namespace {

// giflib takes any count other than `length` as a write error.
int gifWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// GIF colour tables have a power of two as their size, so the list is padded with black: 5 colours
// become 8 entries. An empty list gives null, which giflib takes as no table. The caller frees the
// map.
ColorMapObject* makeMap(const std::vector<Rgba>& colours) {
    if (colours.empty()) return nullptr;
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    std::vector<GifColorType> entries(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i) entries[i] = GifColorType{colours[i].r, colours[i].g, colours[i].b};
    return GifMakeMapObject(size, entries.data());
}

}  // namespace

Bytes writeGif(const GifSpec& spec) {
    Bytes out;
    int error = 0;
    // `out` becomes gif->UserData, so it has to outlive the handle.
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    if (gif == nullptr) throw std::runtime_error("EGifOpen failed");
    // Selects GIF89a, the version that defines the extensions written below.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = makeMap(spec.globalColours);
    EGifPutScreenDesc(gif, spec.width, spec.height, 8, spec.background, global);
    // giflib works with its own copy of the map, so this one can go at once.
    GifFreeMapObject(global);
    if (spec.loopCount >= 0) {
        static const GifByteType name[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // The loop count is stored low byte first after the block's leading 1: a count of 300
        // gives 1, 44, 1.
        const GifByteType loop[] = {1, static_cast<GifByteType>(spec.loopCount), static_cast<GifByteType>(spec.loopCount >> 8)};
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, sizeof name, name);
        EGifPutExtensionBlock(gif, sizeof loop, loop);
        EGifPutExtensionTrailer(gif);
    }
    if (!spec.comment.empty()) EGifPutComment(gif, spec.comment.c_str());
    for (const GifFrameSpec& f : spec.frames) {
        // A control block applies to the image after it, so it goes before the image descriptor.
        // Without it the disposal, delay and transparent index of the frame are not stored.
        if (f.withControlBlock) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = f.disposal;
            gcb.UserInputFlag = false;
            gcb.DelayTime = f.delay;
            // giflib takes -1 to mean no transparent colour and leaves the flag for it clear.
            gcb.TransparentColor = f.transparent;
            GifByteType ext[4];
            const size_t len = EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
        }
        ColorMapObject* local = makeMap(f.localColours);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
        GifFreeMapObject(local);
        // Interlaced images are written in pass order, as a reader receives them.
        std::vector<int> order;
        if (f.interlaced) {
            // For a height of 10 the passes give rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
            static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int r = start[p]; r < f.height; r += step[p]) order.push_back(r);
        } else {
            for (int r = 0; r < f.height; ++r) order.push_back(r);
        }
        for (int r : order) {
            // EGifPutLine wants a pointer it may write through, so it gets a copy of the row and
            // the spec stays unchanged.
            std::vector<GifPixelType> line(f.indices.begin() + r * f.width, f.indices.begin() + (r + 1) * f.width);
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    // Writes the trailer and releases the handle, so `out` is complete only now.
    EGifCloseFile(gif, &error);
    return out;
}

// Header, masks and palette are collected first, because the file header in front of them needs
// their total size.
Bytes writeBmp(const BmpSpec& s) {
    Bytes info;
    // The core header has 16-bit sizes and no compression field, so topDown, compression and masks
    // have no effect here.
    if (s.infoSize == 12) {
        putLe32(info, 12);
        putLe16(info, static_cast<std::uint32_t>(s.width));
        putLe16(info, static_cast<std::uint32_t>(s.height));
        putLe16(info, 1);
        putLe16(info, static_cast<std::uint32_t>(s.bitCount));
    } else {
        putLe32(info, s.infoSize);
        putLe32(info, static_cast<std::uint32_t>(s.width));
        putLe32(info, static_cast<std::uint32_t>(s.topDown ? -s.height : s.height));
        putLe16(info, 1);
        putLe16(info, static_cast<std::uint32_t>(s.bitCount));
        putLe32(info, s.compression);
        putLe32(info, static_cast<std::uint32_t>(s.data.size()));
        putLe32(info, 2835);
        putLe32(info, 2835);
        putLe32(info, static_cast<std::uint32_t>(s.palette.size()));
        putLe32(info, 0);
        // In the longer headers the four masks are part of the header, at bytes 40 to 55, and the
        // rest is filled with zeros up to infoSize: 52 bytes for 108.
        if (s.infoSize > 40) {
            for (int i = 0; i < 4; ++i) putLe32(info, s.masks[i]);
            info.resize(s.infoSize, 0);
        } else if (s.compression == BI_BITFIELDS || s.compression == BI_ALPHABITFIELDS) {
            // After a 40-byte header the masks follow as separate values, the fourth only for the
            // variant with alpha.
            for (int i = 0; i < (s.compression == BI_ALPHABITFIELDS ? 4 : 3); ++i) putLe32(info, s.masks[i]);
        }
    }
    for (const Rgba& c : s.palette) {
        info.insert(info.end(), {c.b, c.g, c.r});
        // Core header palettes have 3 bytes an entry, the others 4.
        if (s.infoSize != 12) info.push_back(0);
    }
    Bytes out = {'B', 'M'};
    // The file header is 14 bytes long: with a 40-byte header and 16 colours the pixels start at
    // 14 + 40 + 64 = 118.
    const std::uint32_t offset = 14 + static_cast<std::uint32_t>(info.size());
    putLe32(out, offset + static_cast<std::uint32_t>(s.data.size()));
    putLe32(out, 0);
    putLe32(out, offset);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), s.data.begin(), s.data.end());
    return out;
}

namespace {

// 7 bits a byte, most significant group first, the high bit set on all but the last byte.
void putMultiByte(Bytes& out, std::uint32_t v) {
    // Zero still takes one byte. Five groups cover 32 bits, and stopping there also keeps the
    // shift below the width of the type. 200 becomes 81 48, from 1 * 128 + 72.
    int groups = 1;
    while (groups < 5 && (v >> (7 * groups)) != 0) ++groups;
    for (int g = groups - 1; g >= 0; --g) out.push_back(static_cast<std::uint8_t>(((v >> (7 * g)) & 0x7F) | (g > 0 ? 0x80 : 0)));
}

}  // namespace

Bytes writeWbmp(int width, int height, const std::vector<std::uint8_t>& pixels, std::size_t trailing) {
    // Checked up front, as the loops index `pixels` by width and height without looking at its
    // size.
    if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw std::invalid_argument("WBMP fixture needs one value per pixel");
    Bytes out = {0x00, 0x00};
    putMultiByte(out, static_cast<std::uint32_t>(width));
    putMultiByte(out, static_cast<std::uint32_t>(height));
    // Rows start on a whole byte: a width of 10 takes 2 bytes, and the 6 unused bits stay 0.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    for (int y = 0; y < height; ++y) {
        Bytes row(rowBytes, 0);
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Any value other than
        // 0 counts as white.
        for (int x = 0; x < width; ++x)
            if (pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] != 0)
                row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    out.insert(out.end(), trailing, 0);
    return out;
}

}  // namespace zarp::imaging::testing
