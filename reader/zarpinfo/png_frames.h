// Writing decoded ARGB frames as PNG files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace zarpinfo {

// Writes width x height ARGB values (rows from the top, colours not premultiplied) as an 8-bit RGBA
// PNG. Gives an empty text on success, else the reason.
std::string writePng(const std::filesystem::path& path, std::span<const std::uint32_t> pixels, std::uint32_t width,
                     std::uint32_t height);

}  // namespace zarpinfo
