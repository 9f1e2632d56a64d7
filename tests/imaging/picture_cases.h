// Whole picture files the project makes for the cases the imaging tests pin down on complete
// files: plain, translucent and keyed PNGs, grey-palette, bit-field and RLE4 BMPs, baseline and
// progressive JPEGs, animated and transparent GIFs, a GIF with minimum code size 11, WBMPs with
// and without a trailing byte, and damaged files. The tests decode them; write_picture_files
// writes the same bytes as the sample pictures and fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fixture_writers.h"
#include "gif_stream_writer.h"

namespace zarp::imaging::testing {

// --- PNG, 32 x 32, 8 bits a sample ---
inline constexpr int PNG_SIDE = 32;
Bytes rgbPng();         // colour type 2, with a gAMA chunk the decoder ignores
Bytes rgbaPng();        // colour type 6, alpha from 0 at the corners to 255 in the middle
Bytes palettePng();     // colour type 3, 256 entries, no tRNS
Bytes paletteKeyPng();  // colour type 3, 64 entries, tRNS makes entry 0 (and only it) transparent
// A PNG whose CR bytes were turned into LF, as a text-mode transfer does: the signature is broken.
Bytes lineEndDamagedPng();

// --- BMP, 127 x 64 (rows need padding) ---
inline constexpr int BMP_WIDTH = 127, BMP_HEIGHT = 64;
inline constexpr int BMP_GREYS = 12;
// Palette index of the BMP cases' pixel at column x, row counted from the top.
inline int bandIndex(int x, int row) { return (x / 11 + row / 8) % BMP_GREYS; }
Bytes greyPalette4Bmp();  // 4 bits, 12 grey entries (biClrUsed 12), pixels bandIndex
Bytes bitfields32Bmp();   // 32 bits, BI_BITFIELDS with the default masks, a nonzero fourth byte
// 4 bits RLE-compressed, pixels bandIndex; `damaged` adds a row past the top of the picture.
Bytes rle4Bmp(bool damaged);

// --- JPEG, 32 x 32 ---
Bytes baselineJpeg();         // YCbCr, interleaved, chroma subsampled 2 x 2
Bytes progressiveGreyJpeg();  // one component, progressive

// --- GIF ---
// 100 x 100, looping, with a comment, four frames of delay 100: frame 0 fills the screen with
// global index 0 and leaves holes through its transparent index 1; frames 1..3 (rectangles at
// 10,10 30x30, 30,30 40x40 and 60,60 30x30, local tables, no transparency) are disposed of to the
// background.
Bytes animatedTransparentGif();
// 2 x 2, four frames of delay 50 that each keep what was drawn: frame 0 fills the screen with
// index 0 (navy), frames 1, 2 and 3 draw index 1 (orange) at (1, 0), (1, 1) and (0, 1).
Bytes keepDisposalGif();
// 2 x 2, one frame, an 8-entry table, transparent index 2 on pixels (1, 0) and (0, 1); (0, 0) is
// index 1 (cream), (1, 1) index 4 (blue).
Bytes transparentStillGif();
// 100 x 100 with a 16-colour table and minimum code size 11: codes start 12 bits wide, so the
// code table fills to 4096 entries after 2046 codes. Pixels are codeSize11Indices().
inline constexpr int CODE_SIZE_11_SIDE = 100;
std::vector<std::uint8_t> codeSize11Indices();
std::vector<Rgba> sixteenColours();
Bytes codeSize11Gif(WhenTableFull whenFull);

// --- WBMP ---
// Concentric rings, white (1) on black (0), centred on the picture.
std::uint8_t ringPixel(int x, int y, int width, int height);
Bytes ringsWbmp(int width, int height, std::size_t trailing);

}  // namespace zarp::imaging::testing
