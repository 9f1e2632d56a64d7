// Drawing one text field: its background and border through the rasteriser, then its text (from
// the scrolled-to line) through the host's device fonts in the format of its first character, and
// the caret of a focused input field.
#pragma once

#include "player/display/edit_text.h"
#include "player/display/text_field.h"
#include "player/raster/raster.h"

namespace player {

// text: the host's text services, or null to draw only the box.
void drawTextField(raster::Canvas& canvas, const TextField& field, const raster::Matrix& toDevice,
                   const raster::ColorTransform& colorTransform, const raster::Mask* clip, const EditTextDraw* text);

}  // namespace player
