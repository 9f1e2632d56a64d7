// A deterministic photo-like test picture and its encodings: ZARP containers in the three pixel
// formats, and PNG. Shared by the decode benchmarks and the Java benchmark's file writer.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zarp::bench {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // rows from the top
};

// Smooth gradients and shapes with fine noise, and a translucent band and a transparent corner so
// the alpha-carrying formats have something to carry.
Picture makePhotoLikePicture(int width, int height);

// A one-frame container of the picture packed as "565 " (ordered-dithered), "55X5" or "ARGB",
// compressed with the converter's stream writer, pixel values big-endian. Empty on failure.
std::vector<std::uint8_t> encodeContainer(const Picture& picture, std::string_view tag);

// The picture as an RGBA PNG (libpng, default compression). Empty on failure.
std::vector<std::uint8_t> encodePng(const Picture& picture);

}  // namespace zarp::bench
