// Small pictures built in memory for the converter's tests.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/picture.h"

namespace zarp::test {

// A true-colour picture of the given size with every pixel set to `colour` (alpha channel only when
// `withAlpha`, then holding colour.alpha).
inline imaging::Picture filledPicture(int width, int height, imaging::Bgra colour, bool withAlpha) {
    imaging::Picture picture;
    if (!picture.create(width, height)) return picture;
    if (withAlpha) picture.createAlphaChannel();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, colour, true);
    return picture;
}

inline imaging::Bgra grey(std::uint8_t v, std::uint8_t alpha = 255) { return {v, v, v, alpha}; }

}  // namespace zarp::test
