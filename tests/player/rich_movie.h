// A movie for tests of the player and its host that reads most of the format.
#pragma once

#include "tests/player/movie_writer.h"

namespace movie_writer {

// A movie using most of what the player reads: every shape version, a gradient, bitmaps, glyph and
// edit text, a sprite with actions, a mask, labels and jumps. Frame 1 shows a red square at the
// top-left corner (0..20 px), drawn first; frame 2 places the rest and frame 3 jumps back to frame 1.
Bytes richMovie(bool compressed = false);

}  // namespace movie_writer
