// Drives one player directly through its tables, with a stub host that records what the player
// asks of it (errors, URL requests, text calls). For tests of the player without the real host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/player_state.h"
#include "player_interface/player_interface.h"

namespace player_test {

using Bytes = std::vector<std::uint8_t>;

class StubHost {
public:
    StubHost(int width, int height, std::uint32_t memoryBytes = 8u << 20);
    ~StubHost();
    StubHost(const StubHost&) = delete;
    StubHost& operator=(const StubHost&) = delete;

    bool load(const Bytes& movie, const char* url = "file://test.swf");
    // PlayerAdvance n times; returns the last status.
    std::uint16_t step(int times = 1);
    bool isPlaying();
    std::uint16_t frameCount();
    void play();
    void rewind();
    // The input operations; each returns the player's status (1: the frame buffer was redrawn).
    std::uint16_t mouseMove(int x, int y);
    std::uint16_t mouseButton(int x, int y, bool down);
    std::uint16_t mouseWheel(int delta);
    std::uint16_t key(int keyCode, int character, bool down);
    // PlayerDestroy now (the destructor then has nothing left to do).
    void destroyPlayer();

    std::uint32_t pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    int countPixels(std::uint32_t argb) const;

    PlayerInstance* instance() const { return player_; }
    player::Player& state() const { return *static_cast<player::Player*>(player_); }

    int width, height;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> memory;
    std::vector<std::int16_t> errors;
    struct UrlRequest {
        std::string scheme, path;
        std::uint16_t id;
    };
    std::vector<UrlRequest> urlRequests;
    std::vector<std::string> textCalls;
    bool acceptUrls = true;

private:
    template <typename Fn>
    Fn operation(int slot) const {
        return tableSlot<Fn>(player_->descriptor->operations, slot);
    }
    PlayerInstance* player_ = nullptr;
};

}  // namespace player_test
