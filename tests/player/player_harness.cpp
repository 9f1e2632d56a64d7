/*
 * Builds a player on a stub host, forwards test calls to the player's operation table, and records
 * what the player asks of the host in return. The constructor fills the callback tables and
 * creates the player with the host's own address, which the callbacks read back from the instance
 * to find the lists they append to. The player draws into the pixel vector, which tests then
 * inspect. Creation can yield null, and the forwarding methods read the descriptor without
 * checking, so they need a live player: none may be called after destroyPlayer.
 */
#include "tests/player/player_harness.h"

#include <algorithm>
#include <array>

namespace player_test {
namespace {

StubHost* hostOf(PlayerInstance* instance) { return static_cast<StubHost*>(instance->hostData); }

void reportError(PlayerInstance* instance, std::int16_t code) { hostOf(instance)->errors.push_back(code); }

std::uint16_t requestUrl(PlayerInstance* instance, const UrlRequestDescriptor* d, std::uint16_t id) {
    StubHost* host = hostOf(instance);
    // Null strings are stored as empty ones, since a std::string cannot be built from null. The
    // entry is added before the answer is chosen, so refused requests are listed too.
    host->urlRequests.push_back({d->scheme ? d->scheme : "", d->path ? d->path : "", id});
    return host->acceptUrls ? 1 : 0;
}

// A text table whose font is a fixed-size box: 10 px ascent, 3 px descent, 6 px per character.
std::uint16_t createFont(PlayerInstance* instance, const FontRequest* request, void** font) {
    hostOf(instance)->textCalls.push_back("CreateFont " + std::to_string(request->size));
    // All fonts share this one address as their handle. It is static so that it stays valid after
    // the return, and the other callbacks ignore which handle they get.
    static int handle;
    *font = &handle;
    return 1;
}
std::uint16_t selectFont(PlayerInstance* instance, void*) {
    hostOf(instance)->textCalls.push_back("SelectFont");
    return 1;
}
std::uint16_t deleteFont(PlayerInstance* instance, void*) {
    hostOf(instance)->textCalls.push_back("DeleteFont");
    return 1;
}
void fontMetrics(PlayerInstance*, void*, std::int16_t* ascent, std::int16_t* descent, std::int16_t* space) {
    *ascent = 10;
    *descent = 3;
    *space = 6;
}
std::uint16_t textWidth(PlayerInstance*, void*, const PlayerText* text, std::int32_t* width) {
    *width = text->count * 6;
    return 1;
}
std::uint16_t drawText(PlayerInstance* instance, std::uint16_t, const PlayerText* text, const TextStyle* style) {
    std::string line;
    const auto* units = static_cast<const char16_t*>(text->characters);
    // Keeps only the low byte of each unit: ASCII survives, but 0x0141 would be logged as 0x41,
    // "A".
    for (std::int32_t i = 0; i < text->count; ++i) line.push_back(static_cast<char>(units[i]));
    hostOf(instance)->textCalls.push_back("DrawText " + line + " at " + std::to_string(style->x) + "," +
                                          std::to_string(style->y));
    return 1;
}
// The stub's code page puts the text in brackets, so a test sees that it was used.
std::int16_t multiByteToUnicode(PlayerInstance* instance, const char* text, StringReceiver* receiver) {
    hostOf(instance)->textCalls.push_back("MultiByteToUnicode");
    std::u16string wide = u"[";
    // Going through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (const char* c = text; *c; ++c) wide.push_back(static_cast<unsigned char>(*c));
    wide.push_back(u']');
    // The pointer is into a local string and dies when this function returns.
    receiver->receiveWide(receiver, wide.c_str());
    return 1;
}
void beginDraw(PlayerInstance*, void*) {}
void endDraw(PlayerInstance*, void*) {}

template <typename Fn>
AnyFunction any(Fn f) {
    // The cast drops the signature, so the compiler cannot check that a function suits its slot.
    return reinterpret_cast<AnyFunction>(f);
}

}  // namespace

StubHost::StubHost(int w, int h, std::uint32_t memoryBytes)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0), memory(64) {
    static const std::array<AnyFunction, 1> errorTable = {any(&reportError)};
    static const std::array<AnyFunction, 5> urlTable = {nullptr, any(&requestUrl), nullptr, nullptr, nullptr};
    // Position is the slot number: createFont sits in slot 1, selectFont in slot 10. Reordering
    // entries would route calls to the wrong function.
    static const std::array<AnyFunction, TEXT_SLOTS> textTable = {
        any(&beginDraw), any(&createFont), any(&drawText), nullptr,        any(&deleteFont), any(&endDraw),
        nullptr,         nullptr,          any(&fontMetrics), any(&textWidth), any(&selectFont)};
    static const std::array<AnyFunction, 2> codePageTable = {any(&multiByteToUnicode), nullptr};
    SystemInterface si{};
    si.version = 1;
    si.size = sizeof(SystemInterface);
    si.tables[SYS_TABLE_ERROR] = errorTable.data();
    si.tables[SYS_TABLE_URL] = urlTable.data();
    si.tables[SYS_TABLE_TEXT] = textTable.data();
    si.tables[SYS_TABLE_CODE_PAGE] = codePageTable.data();
    player_ = player::createPlayer(memory.data(), memoryBytes, this, si, nullptr);
    if (player_) {
        // The last argument is the row length in bytes, four per pixel: width 320 gives 1280. It
        // must fit 16 bits, so the width can be at most 16383.
        operation<PlayerSetFrameBufferFn>(OP_PLAYER_SET_FRAME_BUFFER)(player_, pixels.data(), static_cast<std::uint16_t>(w),
                                                                      static_cast<std::uint16_t>(h),
                                                                      static_cast<std::uint16_t>(w * 4));
    }
}

StubHost::~StubHost() { destroyPlayer(); }

void StubHost::destroyPlayer() {
    if (player_) operation<PlayerDestroyFn>(OP_PLAYER_DESTROY)(player_);
    // Clearing the pointer makes a second call, such as the destructor's, do nothing.
    player_ = nullptr;
}

bool StubHost::load(const Bytes& movie, const char* url) {
    return operation<PlayerLoadMovieFn>(OP_PLAYER_LOAD_MOVIE)(player_, url, movie.data(),
                                                              static_cast<std::int32_t>(movie.size()), 1, 1) != 0;
}

std::uint16_t StubHost::step(int times) {
    std::uint16_t status = 0;
    // Earlier statuses are overwritten, so step(3) reports only the third advance; step(0) returns
    // 0 without calling the player.
    for (int i = 0; i < times; ++i) status = operation<PlayerAdvanceFn>(OP_PLAYER_ADVANCE)(player_, 0);
    return status;
}

bool StubHost::isPlaying() { return operation<PlayerIsPlayingFn>(OP_PLAYER_IS_PLAYING)(player_) != 0; }
std::uint16_t StubHost::frameCount() { return operation<PlayerFrameCountFn>(OP_PLAYER_FRAME_COUNT)(player_); }
void StubHost::play() { operation<PlayerPlayFn>(OP_PLAYER_PLAY)(player_); }
void StubHost::rewind() { operation<PlayerRewindFn>(OP_PLAYER_REWIND)(player_); }
std::uint16_t StubHost::mouseMove(int x, int y) {
    return operation<PlayerMouseMoveFn>(OP_PLAYER_MOUSE_MOVE)(player_, x, y);
}
std::uint16_t StubHost::mouseButton(int x, int y, bool down) {
    return operation<PlayerMouseButtonFn>(OP_PLAYER_MOUSE_BUTTON)(player_, x, y, down ? 1 : 0);
}
std::uint16_t StubHost::mouseWheel(int delta) {
    return operation<PlayerMouseWheelFn>(OP_PLAYER_MOUSE_WHEEL)(player_, delta);
}
std::uint16_t StubHost::key(int keyCode, int character, bool down) {
    return operation<PlayerKeyFn>(OP_PLAYER_KEY)(player_, keyCode, character, down ? 1 : 0);
}

int StubHost::countPixels(std::uint32_t argb) const {
    // Counts exact matches of all four channels, so a pixel one level off is left out.
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), argb));
}

}  // namespace player_test
