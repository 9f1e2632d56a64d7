// What the test build of the player adds to it: a log of operations, knobs that make it misbehave
// on purpose and calls into the host from inside its operations. The shipped library has none
// (testHooks() is null there), so nothing process-wide is left in what users run.
#pragma once

#include <string>

namespace player {

struct Player;

class TestHooks {
public:
    virtual ~TestHooks() = default;
    virtual bool refuseCreate() = 0;
    virtual bool refuseFrameBuffer() = 0;
    // Counts a reservation against a player's memory budget; true refuses it.
    virtual bool refuseReservation() = 0;
    // Logs the operation (player null for the two entry points) and makes the calls queued for it.
    virtual void entered(Player* player, int operation) = 0;
    virtual void event(const std::string& text) = 0;
    // Reshapes the new player's tables as the knobs say and keeps track of it.
    virtual void created(Player& player) = 0;
    virtual void destroyed(Player& player) = 0;
};

// The hooks of this build of the library: defined once in the shipped build (null) and once in the
// test build.
TestHooks* testHooks();

}  // namespace player
