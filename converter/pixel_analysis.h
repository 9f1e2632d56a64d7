// Facts about a decoded frame's transparency that decide how it is stored.
#pragma once

#include <cstdint>

namespace zarp {

namespace imaging {
class Picture;
}

// True when a pixel uses the transparent index, when an alpha-channel value lies in 1..254, or when
// every pixel has frame (0, 0)'s colour and an alpha-channel value of 0 (so a single-colour picture
// without alpha channel counts as transparent). Alpha values of only 0 and 255 do not count.
// Reads every pixel at most once; the picture must be valid.
bool classifyTransparency(const imaging::Picture& picture);

// Pixels whose alpha-channel value lies in 1..254 (0 for a picture without alpha channel).
std::int64_t countPartialAlphaPixels(const imaging::Picture& picture);

// How many of the values 1..254 occur at least once as an alpha-channel value.
int countPartialAlphaValues(const imaging::Picture& picture);

}  // namespace zarp
