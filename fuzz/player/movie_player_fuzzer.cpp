// Movie bytes as the host hands them over, loaded and played: the parser and the renderer together.
// The player is driven through its own tables with a stub host whose text services answer like a
// fixed-size font, stepped a few times into a small frame buffer with 1 MB of player memory, with
// the pointer swept over the buffer, pressed and dragged, and a few keys typed between the steps.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "player/player_state.h"
#include "player_interface/player_interface.h"

namespace {

// Each request gets the address of the same static object, a non-null handle that stays valid
// after the call. The stubs below never look at it.
std::uint16_t createFont(PlayerInstance*, const FontRequest*, void** font) {
    static int handle;
    *font = &handle;
    return 1;
}
std::uint16_t answerOne(PlayerInstance*, void*) { return 1; }
void metrics(PlayerInstance*, void*, std::int16_t* ascent, std::int16_t* descent, std::int16_t* space) {
    *ascent = 9;
    *descent = 2;
    *space = 4;
}
// The width depends on the count alone: a count of 3 measures 15 whatever the text holds.
std::uint16_t width(PlayerInstance*, void*, const PlayerText* text, std::int32_t* out) {
    *out = text->count * 5;
    return 1;
}
std::uint16_t draw(PlayerInstance*, std::uint16_t, const PlayerText*, const TextStyle*) { return 1; }
void nothing(PlayerInstance*, void*) {}
// Returns 0 where the other answering stubs return 1, so a URL request is turned down.
std::uint16_t refuseUrl(PlayerInstance*, const UrlRequestDescriptor*, std::uint16_t) { return 0; }
void reportError(PlayerInstance*, std::int16_t) {}

template <typename Fn>
AnyFunction any(Fn f) {
    // The cast drops the signature, so a stub has to match the type the player calls its slot
    // with; the compiler cannot check it.
    return reinterpret_cast<AnyFunction>(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::array<AnyFunction, TEXT_SLOTS> text = {any(&nothing),  any(&createFont), any(&draw),
                                                             nullptr,        any(&answerOne),  any(&nothing),
                                                             nullptr,        nullptr,          any(&metrics),
                                                             any(&width),    any(&answerOne)};
    static const std::array<AnyFunction, 5> url = {nullptr, any(&refuseUrl), nullptr, nullptr, nullptr};
    static const std::array<AnyFunction, 1> error = {any(&reportError)};
    SystemInterface si{};
    si.version = 1;
    si.size = sizeof(SystemInterface);
    si.tables[SYS_TABLE_TEXT] = text.data();
    si.tables[SYS_TABLE_URL] = url.data();
    si.tables[SYS_TABLE_ERROR] = error.data();
    std::array<std::uint8_t, 16> memory{};
    PlayerInstance* player = player::createPlayer(memory.data(), 1u << 20, nullptr, si, nullptr);
    if (!player) return 0;
    const AnyFunction* ops = player->descriptor->operations;
    std::vector<std::uint32_t> pixels(48 * 32);
    tableSlot<PlayerSetFrameBufferFn>(ops, OP_PLAYER_SET_FRAME_BUFFER)(player, pixels.data(), 48, 32, 48 * 4);
    if (tableSlot<PlayerLoadMovieFn>(ops, OP_PLAYER_LOAD_MOVIE)(player, "file://fuzz.swf", data,
                                                                static_cast<std::int32_t>(size), 1, 1)) {
        const auto move = tableSlot<PlayerMouseMoveFn>(ops, OP_PLAYER_MOUSE_MOVE);
        const auto button = tableSlot<PlayerMouseButtonFn>(ops, OP_PLAYER_MOUSE_BUTTON);
        const auto key = tableSlot<PlayerKeyFn>(ops, OP_PLAYER_KEY);
        for (int i = 0; i < 4; ++i) {
            tableSlot<PlayerAdvanceFn>(ops, OP_PLAYER_ADVANCE)(player, 0);
            // A press at every other point, released at the next: clicks, drags and releases outside.
            for (int y = -4; y < 40; y += 9) {
                for (int x = -4; x < 56; x += 9) {
                    move(player, x, y);
                    button(player, x, y, (x + y + i) % 2);
                }
            }
            button(player, 0, 0, 0);
            for (const auto& [code, character] : {std::pair{65, 'a'}, std::pair{13, '\r'}, std::pair{37, '\0'},
                                                  std::pair{8, '\b'}, std::pair{46, '\0'}}) {
                key(player, code, character, 1);
                key(player, code, character, 0);
            }
        }
        tableSlot<PlayerMouseWheelFn>(ops, OP_PLAYER_MOUSE_WHEEL)(player, -1);
        tableSlot<PlayerRewindFn>(ops, OP_PLAYER_REWIND)(player);
        tableSlot<PlayerAdvanceFn>(ops, OP_PLAYER_ADVANCE)(player, 0);
    }
    tableSlot<PlayerDestroyFn>(ops, OP_PLAYER_DESTROY)(player);
    return 0;
}
