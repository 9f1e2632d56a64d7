// Input: a 20-byte header (font size, bold, italic, face choice, ascent, x, y, clip rectangle,
// rotation) followed by UTF-16 text. Creates the font, measures and draws the text into a small
// frame buffer, and checks that nothing outside the clip rectangle changed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_instance.h"

using namespace zarp::animhost;

namespace {

constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 48;
constexpr std::uint32_t kBackground = 0xFF336699u;

const char16_t* const kFaces[] = {u"_sans", u"_serif", u"_typewriter", u"MS UI Gothic", u"No Such Face Anywhere"};

// One host for the whole run: making the fontconfig configuration is the slow part.
struct FuzzHost {
    // player keeps the address of host, and host is given the address of the pixels, so this
    // object must stay where it is and the vector must keep its size.
    HostInstance host;
    PlayerInstance player{nullptr, &host};
    std::vector<std::uint32_t> pixels;
    FuzzHost() {
        if (host.text.init(1) != TextStatus::Ok) std::abort();
        pixels.assign(kWidth * kHeight, kBackground);
        host.text.attachFrameBuffer(pixels.data(), kWidth, kHeight, kWidth * 4);
    }
};

// Assembles a little-endian signed value: the bytes FF FF make 65535, which becomes -1.
std::int16_t i16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzHost fuzz;
    if (size < 20) return 0;
    // The buffer outlives each input, so what the last one drew must be cleared before the check
    // below means anything.
    std::fill(fuzz.pixels.begin(), fuzz.pixels.end(), kBackground);

    const std::u16string face = kFaces[data[3] % std::size(kFaces)];
    const PlayerText faceText{face.c_str(), TEXT_ENCODING_UTF16, static_cast<std::int32_t>(face.size())};
    // The size runs from 0 to 96. faceText points into face, which therefore has to live until the
    // font is created.
    const FontRequest request{&faceText, static_cast<std::uint16_t>(data[0] % 97), data[1], data[2]};
    void* font = nullptr;
    if (SI_CreateFont(&fuzz.player, &request, &font)) SI_SelectFont(&fuzz.player, font);

    TextStyle style{};
    const std::uint16_t ascent = data[4];
    style.x = static_cast<std::int16_t>(static_cast<std::int8_t>(data[5]));
    // x covers -128 to 127 and y covers -64 to 191, so text can start on or off the 64 by 48
    // frame.
    style.y = static_cast<std::int16_t>(static_cast<std::int8_t>(data[6]) + 64);
    style.clipLeft = i16(data + 7);
    style.clipTop = i16(data + 9);
    style.clipRight = i16(data + 11);
    style.clipBottom = i16(data + 13);
    style.red = 255;
    std::int32_t rotation = 0;
    // Offset 15 is not aligned for a 32-bit read, so the bytes are copied.
    std::memcpy(&rotation, data + 15, 4);
    style.rotation = rotation;
    const bool eightBit = data[19] & 1;

    std::u16string units;
    // Takes at most 200 units and drops an odd last byte: a size of 25 gives two units.
    for (std::size_t i = 20; i + 1 < size && units.size() < 200; i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    const PlayerText text{units.c_str(), eightBit ? TEXT_ENCODING_8BIT : TEXT_ENCODING_UTF16,
                          static_cast<std::int32_t>(units.size())};
    std::int32_t width = 0;
    SI_GetTextWidth(&fuzz.player, nullptr, &text, &width);
    SI_DrawText(&fuzz.player, ascent, &text, &style);

    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            // Left and top belong to the clip rectangle, right and bottom do not. The edges come
            // raw from the input; when right is not greater than left no pixel is inside, and the
            // whole frame must still be background.
            const bool inside = x >= style.clipLeft && x < style.clipRight && y >= style.clipTop && y < style.clipBottom;
            if (!inside && fuzz.pixels[y * kWidth + x] != kBackground) std::abort();
        }
    }
    SI_DeleteFont(&fuzz.player, font);
    return 0;
}
