// JPEG from memory through libjpeg-turbo: baseline, progressive, greyscale, CMYK and YCCK, all
// into true colour without alpha channel.
#include <algorithm>
#include <csetjmp>
#include <new>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <jerror.h>

#include "imaging/decoded_frame.h"

namespace zarp::imaging {

namespace {

// A hostile progressive file can ask for an endless series of scans; real files use a few dozen.
constexpr int MAX_SCANS = 500;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    volatile bool tooManyScans;  // read after the longjmp
};

[[noreturn]] void errorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Warnings are silent; running out of data is fatal, since a truncated file is not a picture.
void emitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && err->base.msg_code == JWRN_JPEG_EOF) std::longjmp(err->jump, 1);
}

void outputMessage(j_common_ptr) {}

void progress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > MAX_SCANS) {
        reinterpret_cast<ErrorManager*>(cinfo->err)->tooManyScans = true;
        std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
    }
}

// Adobe writes CMYK (and YCCK, which libjpeg turns into CMYK) inverted: 255 means no ink.
void cmykRowToBgra(const std::uint8_t* in, Bgra* out, int width, bool inverted) {
    for (int x = 0; x < width; ++x, in += 4) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = Bgra{static_cast<std::uint8_t>((y * k + 127) / 255), static_cast<std::uint8_t>((m * k + 127) / 255),
                      static_cast<std::uint8_t>((c * k + 127) / 255), 0};
    }
}

// True colour keeps 0 in the fourth byte; libjpeg fills it with 255. Whole words are masked,
// four pixels at a time where SSE2 is there.
void clearFourthBytes(Bgra* row, int width) {
    std::uint32_t mask = 0;
    const Bgra keep{255, 255, 255, 0};
    std::memcpy(&mask, &keep, sizeof mask);
    int x = 0;
#if defined(__SSE2__)
    const __m128i wide = _mm_set1_epi32(static_cast<int>(mask));
    for (; x + 4 <= width; x += 4) {
        auto* p = reinterpret_cast<__m128i*>(row + x);
        _mm_storeu_si128(p, _mm_and_si128(_mm_loadu_si128(p), wide));
    }
#endif
    for (; x < width; ++x) {
        std::uint32_t word;
        std::memcpy(&word, static_cast<const void*>(row + x), sizeof word);
        word &= mask;
        std::memcpy(static_cast<void*>(row + x), &word, sizeof word);
    }
}

// libjpeg longjmps back here on errors; the buffers it may skip over belong to the caller.
DecodeResult decodeScanlines(std::span<const std::uint8_t> bytes, const DecodeLimits* limits, DecodedFrame* frame,
                             std::vector<std::uint8_t>* cmykRow) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = errorExit;
    err.base.emit_message = emitMessage;
    err.base.output_message = outputMessage;
    err.tooManyScans = false;
    jpeg_progress_mgr progressManager;
    progressManager.progress_monitor = progress;
    volatile DecodeResult failure = DecodeResult::Malformed;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return err.tooManyScans ? DecodeResult::TooLarge : failure;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progressManager;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return DecodeResult::Malformed;
    }
    if (!sizeAllowed(cinfo.image_width, cinfo.image_height, limits->maxPixels)) {
        failure = DecodeResult::TooLarge;
        std::longjmp(err.jump, 1);
    }
    // Progressive decoding keeps every coefficient; that too is bounded by the pixel limit.
    cinfo.mem->max_memory_to_use = static_cast<long>(limits->maxPixels) * 8 + (64L << 20);

    bool cmyk = false;
    bool inverted = false;
    switch (cinfo.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        cmyk = true;
        inverted = cinfo.saw_Adobe_marker;
        break;
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo.out_color_space = JCS_EXT_BGRX;
        break;
    default:
        jpeg_destroy_decompress(&cinfo);
        return DecodeResult::Malformed;
    }
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    if (width != static_cast<int>(cinfo.image_width) || height != static_cast<int>(cinfo.image_height) ||
        cinfo.output_components != 4) {
        std::longjmp(err.jump, 1);
    }
    frame->width = width;
    frame->height = height;
    bool allocated = true;
    try {  // an exception must not unwind through libjpeg, so it is turned into a libjpeg error
        frame->pixels.allocate(std::size_t(width) * std::size_t(height));
        if (cmyk) cmykRow->resize(std::size_t(width) * 4);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) {
        failure = DecodeResult::TooLarge;
        std::longjmp(err.jump, 1);
    }

    while (cinfo.output_scanline < cinfo.output_height) {
        // A few rows per call lets libjpeg upsample without an extra copy; rows are placed bottom up.
        const int first = static_cast<int>(cinfo.output_scanline);
        const int batch = cmyk ? 1 : std::min(16, height - first);
        JSAMPROW rows[16];
        for (int i = 0; i < batch; ++i) {
            Bgra* dst = frame->pixels.data() + std::size_t(height - 1 - first - i) * std::size_t(width);
            rows[i] = cmyk ? cmykRow->data() : reinterpret_cast<JSAMPROW>(dst);
        }
        const int got = static_cast<int>(jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(batch)));
        if (got <= 0) std::longjmp(err.jump, 1);
        for (int i = 0; i < got; ++i) {
            Bgra* dst = frame->pixels.data() + std::size_t(height - 1 - first - i) * std::size_t(width);
            if (cmyk) {
                cmykRowToBgra(cmykRow->data(), dst, width, inverted);
            } else {
                clearFourthBytes(dst, width);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return DecodeResult::Ok;
}

}  // namespace

DecodeResult decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedFrame& out) {
    if (!looksLikeJpeg(bytes)) return DecodeResult::Malformed;
    if (limits.frame != 0) return DecodeResult::NoSuchFrame;
    std::vector<std::uint8_t> cmykRow;
    return decodeScanlines(bytes, &limits, &out, &cmykRow);
}

}  // namespace zarp::imaging
