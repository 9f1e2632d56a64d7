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

// The picture in the file at path (any format the converter's imaging layer reads), rows from the
// top, alpha 255 where the file has none. Empty (width 0) when it cannot be read.
Picture loadPicture(const char* path);

// The picture scaled to width x height (bilinear), e.g. to make a real picture large.
Picture scaled(const Picture& picture, int width, int height);

// The picture with alpha falling from 255 at the left edge to 0 at the right, and a fully
// transparent square in the top left corner: a real photo with a real alpha channel's mix of
// opaque, translucent and clear pixels.
Picture withAlphaRamp(Picture picture);

// A one-frame container of the picture packed as "565 " (ordered-dithered), "55X5" or "ARGB",
// compressed with the converter's stream writer, pixel values big-endian. Empty on failure.
std::vector<std::uint8_t> encodeContainer(const Picture& picture, std::string_view tag);

// The picture as an RGBA PNG (libpng, default compression). Empty on failure.
std::vector<std::uint8_t> encodePng(const Picture& picture);

}  // namespace zarp::bench
