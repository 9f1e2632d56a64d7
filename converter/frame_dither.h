// Error-diffusion dither applied to a frame before it is packed into a 16-bit format.
#pragma once

#include <cstdint>
#include <span>

namespace zarp {

namespace imaging {
class Picture;
}

// Colour channels of one pixel in the dither's work buffer. Alpha is left out: it is never written
// back, and the channels do not mix, so carrying it would change nothing.
struct DitherPixel {
    std::int16_t blue;
    std::int16_t red;
    std::int16_t green;
};

// Diffuses the low three bits of every channel over the neighbours, in place. `pixels` holds
// width·height entries, pixel (x, y) at y·width + x with y counted from the bottom row. Rows 0 .. h−2
// and columns 0 .. w−2 are visited; the share for (x − 1, y + 1) follows the linear index, so at
// x = 0 it lands on the last pixel of row y. Values may exceed 255; the caller clamps on write-back.
// Requires pixels.size() == width·height; does nothing otherwise.
void ditherWorkBuffer(std::span<DitherPixel> pixels, int width, int height);

// Dithers the picture's colours in place unless it has a transparent index. The top row keeps its
// colours; alpha is never touched. Allocates width·height·6 bytes; throws std::bad_alloc if that fails.
void ditherFrame(imaging::Picture& picture);

}  // namespace zarp
