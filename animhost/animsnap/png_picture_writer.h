// Writes one frame of host pixels as an 8-bit RGBA PNG file through libpng.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace animsnap {

struct PngWriteResult {
    bool ok = false;
    std::string error;  // libpng's or the file system's reason when not ok
};

// pixels: width × height ARGB words (alpha in the top byte), top-down rows without gaps. Fails,
// writing nothing useful, when the span is shorter than that or the file cannot be written.
PngWriteResult writePng(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
                        std::span<const std::uint32_t> pixels);

}  // namespace animsnap
