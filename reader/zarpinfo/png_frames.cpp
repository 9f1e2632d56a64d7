/*
 * Turns packed ARGB values into RGBA bytes in one buffer, points a row table into it and has
 * libpng write the rows. writePng does the checks, the allocations and the cleanup, while
 * writeRows holds the libpng calls that may jump out, so that a failure comes back to writePng as
 * a plain false.
 */
#include "reader/zarpinfo/png_frames.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace zarpinfo {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng reports errors by longjmp; nothing with a destructor is created between setjmp and the writes.
bool writeRows(std::FILE* file, png_structp png, png_infop info, std::uint32_t width, std::uint32_t height,
               std::vector<png_bytep>& rows) {
    // Returns 0 when first called; a libpng error in a call below comes back here with a non-zero
    // value. It must therefore precede those calls.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string writePng(const std::filesystem::path& path, std::span<const std::uint32_t> pixels, std::uint32_t width,
                     std::uint32_t height) {
    if (width == 0 || height == 0) return "empty picture";
    if (pixels.size() < std::size_t{width} * height) return "too few pixels";
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        const std::uint32_t p = pixels[i];
        // Shifts make the byte order independent of the machine: 0x80FF4020 is stored as FF 40 20
        // 80.
        rgba[4 * i] = static_cast<std::uint8_t>(p >> 16);
        rgba[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
        rgba[4 * i + 2] = static_cast<std::uint8_t>(p);
        rgba[4 * i + 3] = static_cast<std::uint8_t>(p >> 24);
    }
    std::vector<png_bytep> rows(height);
    // These pointers hold only while rgba is neither resized nor destroyed.
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = rgba.data() + std::size_t{y} * width * 4;

    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return std::strerror(errno);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return "out of memory";
    png_infop info = png_create_info_struct(png);
    const bool written = info && writeRows(file.get(), png, info, width, height, rows);
    // Runs after success and failure alike; info is null if its own creation failed.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!written) return "PNG writer failed";
    // Buffered bytes may meet a full disk only here, and FileCloser drops the result of fclose.
    if (std::fflush(file.get()) != 0) return std::strerror(errno);
    return {};
}

}  // namespace zarpinfo
