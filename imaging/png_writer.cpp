// Saving a picture as PNG through libpng.
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <png.h>

#include "imaging/picture.h"

namespace zarp::imaging {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void silentWarning(png_structp, png_const_charp) {}
// Errors end in the setjmp of the caller, without libpng's message on stderr.
[[noreturn]] void silentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Everything libpng may longjmp over lives in the caller; only plain values here.
bool writeRows(std::FILE* file, png_bytep* rows, int width, int height, bool withAlpha) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);  // tall comparison pictures are legitimate
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);  // rows are stored blue first
    if (!withAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the fourth byte
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool Picture::savePng(const std::string& path) const {
    if (width_ <= 0 || height_ <= 0 || pixels_.empty()) return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    // The file's first row is the picture's top row, which is stored last.
    std::vector<png_bytep> rows(static_cast<std::size_t>(height_));
    auto* base = reinterpret_cast<png_bytep>(const_cast<Bgra*>(pixels_.data()));
    for (int r = 0; r < height_; ++r)
        rows[static_cast<std::size_t>(r)] = base + static_cast<std::size_t>(height_ - 1 - r) * static_cast<std::size_t>(width_) * 4;
    if (!writeRows(file.get(), rows.data(), width_, height_, hasAlphaChannel_)) return false;
    return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

}  // namespace zarp::imaging
