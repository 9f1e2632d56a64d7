// BMP, our own reader: OS/2 core (12-byte) and Windows 40/52/56/108/124-byte headers; 1, 4, 8,
// 16, 24 and 32 bits; uncompressed, RLE8, RLE4, BI_BITFIELDS and BI_ALPHABITFIELDS; bottom-up and
// top-down rows. Pictures of 8 bits or fewer keep their palette.
#include <algorithm>
#include <bit>

#include "imaging/decoded_frame.h"

namespace zarp::imaging {

namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;
constexpr std::size_t FILE_HEADER_SIZE = 14;

// Callers check the range first; these only assemble little-endian values.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift, because a high byte of 0x80 or more moved up
// by 24 would not fit a signed int.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// One colour field of a bit-field pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    std::uint32_t max = 0;

    // Derives shift, width and maximum from a mask: 0xF800 gives shift 11, 5 bits and max 31. An
    // empty mask is accepted as an absent channel and leaves max at 0.
    bool set(std::uint32_t m) {
        mask = m;
        if (m == 0) return true;
        shift = std::countr_zero(m);
        bits = std::popcount(m);
        // A mask without gaps, shifted down, is a solid run of ones: 0x0500 becomes 5 with two
        // bits set, and 5 is not 3, so it is refused. The test for more than 31 bits comes first
        // because shifting a 32-bit value by 32 is undefined.
        if (bits > 31 || (m >> shift) != (std::uint32_t{1} << bits) - 1) return false;  // gaps in the mask
        max = (std::uint32_t{1} << bits) - 1;
        return true;
    }
    std::uint8_t extract(std::uint32_t pixel) const {
        // An absent channel has max 0, so this return also keeps the division below from dividing
        // by zero.
        if (mask == 0) return 0;
        std::uint32_t v = (pixel & mask) >> shift;
        // Wide fields keep their top 8 bits, so a 10-bit 1023 becomes 255. Narrow ones are scaled
        // with rounding: a 5-bit 16 gives (4080 + 15) / 31 = 132, and 31 gives 255.
        if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

struct BmpHeader {
    long long width = 0;
    long long height = 0;  // positive; topDown tells the row order
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = BI_RGB;
    std::size_t dataOffset = 0;
    std::size_t dataEnd = 0;     // end of the compressed data for RLE
    std::size_t paletteOffset = 0;
    int paletteCount = 0;
    int paletteEntrySize = 4;
    Channel red, green, blue, alpha;
};

// Fills h and checks what the row readers rely on: a positive size, a known pair of depth and
// compression, masks without gaps, a palette that lies within the input and a data offset inside
// it. Whether the pixel rows fit is left to decodeBmp.
DecodeResult parseHeader(std::span<const std::uint8_t> bytes, BmpHeader& h) {
    const std::uint8_t* b = bytes.data();
    // 18 bytes cover the file header and the size field of the info header, which decides how much
    // more must be there.
    if (bytes.size() < FILE_HEADER_SIZE + 4 || b[0] != 'B' || b[1] != 'M') return DecodeResult::Malformed;
    h.dataOffset = le32(b + 10);
    const std::uint32_t infoSize = le32(b + 14);
    std::uint32_t clrUsed = 0;
    std::size_t afterInfo = 0;
    if (infoSize == 12) {
        if (bytes.size() < FILE_HEADER_SIZE + 12) return DecodeResult::Malformed;
        // The 12-byte header stores unsigned 16-bit sizes, so such a picture is never top-down. It
        // has no compression or colour count field, so those keep BI_RGB and 0, and its palette
        // entries take 3 bytes.
        h.width = le16(b + 18);
        h.height = le16(b + 20);
        if (le16(b + 22) != 1) return DecodeResult::Malformed;
        h.bitCount = le16(b + 24);
        h.paletteEntrySize = 3;
        afterInfo = FILE_HEADER_SIZE + 12;
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124) {
        if (bytes.size() < FILE_HEADER_SIZE + infoSize) return DecodeResult::Malformed;
        // The cast to a signed 32-bit value keeps the sign, which marks top-down rows. The field
        // itself is 64 bits wide, so even the lowest 32-bit height can be negated below without
        // overflow.
        h.width = static_cast<std::int32_t>(le32(b + 18));
        h.height = static_cast<std::int32_t>(le32(b + 22));
        if (le16(b + 26) != 1) return DecodeResult::Malformed;
        h.bitCount = le16(b + 28);
        h.compression = le32(b + 30);
        clrUsed = le32(b + 46);
        afterInfo = FILE_HEADER_SIZE + infoSize;
    } else {
        return DecodeResult::Malformed;
    }
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    if (h.width <= 0 || h.height <= 0) return DecodeResult::Malformed;

    // Valid depth and compression pairs.
    const int bpp = h.bitCount;
    switch (h.compression) {
    case BI_RGB:
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return DecodeResult::Malformed;
        break;
    case BI_RLE8:
        if (bpp != 8 || h.topDown) return DecodeResult::Malformed;
        break;
    case BI_RLE4:
        if (bpp != 4 || h.topDown) return DecodeResult::Malformed;
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if ((bpp != 16 && bpp != 32) || infoSize == 12) return DecodeResult::Malformed;
        break;
    default:
        return DecodeResult::Malformed;  // embedded JPEG/PNG and the rarer schemes
    }

    // Colour masks: defaults for plain pixels, else from the header or just after a 40-byte one.
    std::uint32_t masks[4] = {0, 0, 0, 0};
    if (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
        const std::size_t maskCount = h.compression == BI_ALPHABITFIELDS ? 4 : 3;
        if (infoSize == 40) {
            // After a 40-byte header the masks are extra data, so afterInfo moves past them: three
            // masks take it from 54 to 66, and the pixel data may not begin before that.
            if (bytes.size() < afterInfo + maskCount * 4) return DecodeResult::Malformed;
            for (std::size_t i = 0; i < maskCount; ++i) masks[i] = le32(b + afterInfo + i * 4);
            afterInfo += maskCount * 4;
        } else {
            // Larger headers hold the masks themselves, from file offset 54 on. The 52-byte one
            // has room for three, so its alpha mask stays 0.
            const std::size_t inHeader = infoSize >= 56 ? 4 : 3;
            for (std::size_t i = 0; i < inHeader; ++i) masks[i] = le32(b + FILE_HEADER_SIZE + 40 + i * 4);
        }
    } else if (bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bpp == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }
    if (bpp == 16) {
        // A 16-bit pixel has no bits above 15, so mask bits up there are dropped before they are
        // counted. 0xFFFFF800 becomes 0xF800 with 5 bits; counted as 21 bits, its values would all
        // scale down to 0.
        for (std::uint32_t& m : masks) m &= 0xFFFF;
    }
    if (!h.red.set(masks[0]) || !h.green.set(masks[1]) || !h.blue.set(masks[2]) || !h.alpha.set(masks[3]))
        return DecodeResult::Malformed;

    if (bpp <= 8) {
        const std::uint32_t full = std::uint32_t{1} << bpp;
        // A count of zero means a full palette, and a larger count is cut to what the depth can
        // address: at 4 bits both 0 and 300 give 16 entries.
        std::uint32_t count = (clrUsed == 0 || clrUsed > full) ? full : clrUsed;
        h.paletteOffset = afterInfo;
        h.paletteCount = static_cast<int>(count);
        const std::uint64_t paletteEnd = afterInfo + std::uint64_t{count} * static_cast<std::uint64_t>(h.paletteEntrySize);
        if (paletteEnd > bytes.size()) return DecodeResult::Malformed;
    }
    // The offset is held against the end of the header and masks, not of the palette. Being below
    // the input size matters to readRle, which subtracts positions as unsigned values.
    if (h.dataOffset < afterInfo || h.dataOffset >= bytes.size()) return DecodeResult::Malformed;
    h.dataEnd = bytes.size();
    return DecodeResult::Ok;
}

// Uncompressed palette rows (1, 4, 8 bits) into indices.
void readIndexRows(std::span<const std::uint8_t> bytes, const BmpHeader& h, std::size_t stride, DecodedFrame& out) {
    const int w = out.width, hgt = out.height, bpp = h.bitCount;
    const int perByte = 8 / bpp;
    const std::uint8_t mask = static_cast<std::uint8_t>((1 << bpp) - 1);
    for (int fileRow = 0; fileRow < hgt; ++fileRow) {
        const std::uint8_t* src = bytes.data() + h.dataOffset + static_cast<std::size_t>(fileRow) * stride;
        // Output rows run bottom first. A bottom-up file has that order already, while the first
        // row of a top-down file goes to the last output row.
        const int y = h.topDown ? hgt - 1 - fileRow : fileRow;
        std::uint8_t* dst = out.indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        if (bpp == 8) {
            std::copy(src, src + w, dst);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            // The leftmost pixel sits in the highest bits. At 1 bit per pixel, x = 9 reads byte 1
            // with shift 6; at 4 bits, even x takes the high half and odd x the low half.
            const int shift = 8 - bpp * (x % perByte + 1);
            dst[x] = (src[x / perByte] >> shift) & mask;
        }
    }
}

// Uncompressed 16, 24 and 32-bit rows into BGRA.
void readColourRows(std::span<const std::uint8_t> bytes, const BmpHeader& h, std::size_t stride, DecodedFrame& out) {
    const int w = out.width, hgt = out.height, bpp = h.bitCount;
    for (int fileRow = 0; fileRow < hgt; ++fileRow) {
        const std::uint8_t* src = bytes.data() + h.dataOffset + static_cast<std::size_t>(fileRow) * stride;
        const int y = h.topDown ? hgt - 1 - fileRow : fileRow;
        Bgra* dst = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        if (bpp == 24) {
            // The file stores blue, green, red, which is already the order of Bgra; with no alpha
            // in the file the fourth byte is 0.
            for (int x = 0; x < w; ++x, src += 3) dst[x] = Bgra{src[0], src[1], src[2], 0};
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = bpp == 16 ? le16(src + 2 * x) : le32(src + 4 * x);
            dst[x] = Bgra{h.blue.extract(v), h.green.extract(v), h.red.extract(v), h.alpha.extract(v)};
        }
    }
}

// RLE8 / RLE4 into indices. Runs, deltas and absolute blocks that would leave the picture, and
// data that ends before the picture is complete without an end-of-bitmap code, are errors.
// Pixels the stream skips keep index 0.
DecodeResult readRle(std::span<const std::uint8_t> bytes, const BmpHeader& h, DecodedFrame& out) {
    const bool four = h.compression == BI_RLE4;
    const long long w = out.width, hgt = out.height;
    std::size_t pos = h.dataOffset;
    const std::size_t end = h.dataEnd;
    long long x = 0, y = 0;
    // Writes without a check, so each caller must first make sure that y is a real row and that
    // its pixels fit into the rest of it. Nothing wraps: after a full row x equals w, and the
    // stream has to move on itself.
    auto put = [&](std::uint8_t index) {
        out.indices[static_cast<std::size_t>(y * w + x)] = index;
        ++x;
    };
    while (true) {
        // Running out of data is accepted only when line ends have already moved y past the last
        // row. pos never exceeds end, so the unsigned difference cannot wrap.
        if (end - pos < 2) return y >= hgt ? DecodeResult::Ok : DecodeResult::Malformed;
        const std::uint8_t count = bytes[pos], value = bytes[pos + 1];
        pos += 2;
        if (count > 0) {
            if (y >= hgt || x + count > w) return DecodeResult::Malformed;
            // An RLE4 run alternates the two halves of its byte, high half first: count 3 with
            // value 0x5A writes 5, 10, 5.
            for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            // y may equal the height, which is the state after the last row's line end; a further
            // line end is an error.
            if (++y > hgt) return DecodeResult::Malformed;
        } else if (value == 1) {  // end of bitmap
            return DecodeResult::Ok;
        } else if (value == 2) {  // delta
            if (end - pos < 2) return DecodeResult::Malformed;
            x += bytes[pos];
            y += bytes[pos + 1];
            pos += 2;
            // A delta may land on the right edge or just past the last row at x = 0, the same
            // places that runs and line ends can reach. Pixel writes from there are refused by
            // their own checks.
            if (x > w || y > hgt || (y == hgt && x > 0)) return DecodeResult::Malformed;
        } else {  // absolute block of `value` pixels, padded to a 16-bit boundary
            const std::size_t dataBytes = four ? (value + 1u) / 2u : value;
            // Rounds up to an even byte count: five RLE4 pixels take 3 data bytes and occupy 4.
            const std::size_t padded = (dataBytes + 1u) & ~std::size_t{1};
            if (y >= hgt || x + value > w || end - pos < dataBytes) return DecodeResult::Malformed;
            for (int i = 0; i < value; ++i) {
                const std::uint8_t byte = bytes[pos + (four ? static_cast<std::size_t>(i / 2) : static_cast<std::size_t>(i))];
                put(four ? ((i & 1) ? byte & 0x0F : byte >> 4) : byte);
            }
            // Only the data bytes were required above, so the step over the padding is cut to what
            // is left and pos stays within end.
            pos += std::min(padded, end - pos);
        }
    }
}

}  // namespace

// Parses the header, checks frame and size, reads the pixels into indices or colours, then
// completes the palette or the alpha flag. A damaged header is reported as Malformed whichever
// frame was asked for.
DecodeResult decodeBmp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedFrame& out) {
    BmpHeader h;
    if (DecodeResult r = parseHeader(bytes, h); r != DecodeResult::Ok) return r;
    if (limits.frame != 0) return DecodeResult::NoSuchFrame;
    // Must come before the sizes are narrowed to int and before any buffer is allocated from them.
    if (!sizeAllowed(h.width, h.height, limits.maxPixels)) return DecodeResult::TooLarge;
    out.width = static_cast<int>(h.width);
    out.height = static_cast<int>(h.height);
    const std::size_t pixelCount = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);

    const bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    if (!rle) {
        // Every row must be there; the last one may lack its padding.
        const std::uint64_t rowBits = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.bitCount);
        // Rows are padded to 4 bytes. For 24 bits and width 3 a row has 72 bits, so the stride is
        // 12, while the last row needs just 9 bytes.
        const std::uint64_t stride = (rowBits + 31) / 32 * 4;
        const std::uint64_t needed = h.dataOffset + stride * static_cast<std::uint64_t>(h.height - 1) + (rowBits + 7) / 8;
        if (needed > bytes.size()) return DecodeResult::Malformed;
        if (h.bitCount <= 8) {
            out.indices.allocate(pixelCount);
            readIndexRows(bytes, h, static_cast<std::size_t>(stride), out);
        } else {
            out.pixels.allocate(pixelCount);
            readColourRows(bytes, h, static_cast<std::size_t>(stride), out);
        }
    } else {
        // Filled with zeros first, because deltas, early line ends and an early end of bitmap
        // leave pixels unwritten.
        out.indices.assign(pixelCount, 0);
        if (DecodeResult r = readRle(bytes, h, out); r != DecodeResult::Ok) return r;
    }

    if (h.bitCount <= 8) {
        out.hasPalette = true;
        out.paletteSize = h.paletteCount;
        // Entries past paletteCount stay opaque black, so a pixel whose index lies beyond a short
        // palette still has a defined colour.
        resetPalette(out.palette);
        for (int i = 0; i < h.paletteCount; ++i) {
            const std::uint8_t* e = bytes.data() + h.paletteOffset + static_cast<std::size_t>(i * h.paletteEntrySize);
            out.palette[static_cast<std::size_t>(i)] = Bgra{e[0], e[1], e[2], 255};  // the file's fourth byte is reserved
        }
        // Has to follow the palette loop, since it looks the colours up there.
        expandIndices(out);
    } else if (h.alpha.mask != 0) {
        // Writers that fill the alpha bits with zeros mean "no alpha"; only a used field counts.
        const bool used = std::any_of(out.pixels.begin(), out.pixels.end(), [](const Bgra& p) { return p.alpha != 0; });
        if (used) {
            out.hasAlphaChannel = true;
        } else {
            for (Bgra& p : out.pixels) p.alpha = 0;
        }
    }
    return DecodeResult::Ok;
}

}  // namespace zarp::imaging
