// Edit text fields (DefineEditText) shown with the host's device fonts: parsing, the conversion of
// their strings to UTF-16 (UTF-8 from version 6, else the host's code page), and line layout with
// alignment, margins and word wrap drawn through the host's text calls. Parsing trusts nothing;
// drawing asks the host only for what fits the frame buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "player/format/records.h"
#include "player/host_services.h"
#include "player/raster/raster.h"

namespace player {

struct EditTextDef {
    Rect bounds;
    bool wordWrap = false, multiline = false, html = false, border = false, useOutlines = false;
    bool password = false, readOnly = false, noSelect = false, autoSize = false, hasText = false;
    std::optional<std::uint16_t> maxLength;
    std::uint16_t fontId = 0;
    bool hasFont = false;
    std::uint16_t fontHeight = 240;  // twips
    std::uint32_t color = 0xFF000000u;
    std::uint8_t align = 0;  // 0 left, 1 right, 2 centre, 3 justify (drawn as left)
    std::uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    std::int16_t leading = 0;
    std::string variable;  // as stored; empty: none
    std::string text;      // as stored
};

EditTextDef parseEditText(std::span<const std::uint8_t> body);

std::u16string utf8ToUtf16(std::string_view text);

// Fonts the host made for this player, kept between frames and deleted through the host.
class DeviceFontCache {
public:
    void* get(const HostServices& host, PlayerInstance* self, const std::u16string& face, std::uint16_t size,
              bool bold, bool italic);
    void clear(const HostServices& host, PlayerInstance* self);

private:
    std::map<std::tuple<std::u16string, std::uint16_t, bool, bool>, void*> fonts_;
};

struct EditTextDraw {
    const HostServices& host;
    PlayerInstance* self;
    DeviceFontCache& fonts;
    int frameWidth, frameHeight;
};

// Splits text at line breaks (CR or LF) and, with word wrap, at spaces so that each line fits
// `width` (as `measure` counts it); no wrapping for a width of 0 or less.
std::vector<std::u16string> breakLines(const std::u16string& text, bool wordWrap, std::int32_t width,
                                       const std::function<std::int32_t(std::u16string_view)>& measure);

// Draws the field's text (already UTF-16, markup stripped) through `toDevice` (twips to pixels),
// from line `firstLine` (0 the top one) on.
void drawEditText(const EditTextDraw& how, const EditTextDef& def, const std::u16string& text,
                  const std::u16string& face, bool bold, bool italic, const raster::Matrix& toDevice,
                  const raster::ColorTransform& colorTransform, std::size_t firstLine = 0);

}  // namespace player
