// Input passed to the player's input operations: the arguments arrive as given, the operation's
// answer becomes the outcome, and a player without an operation gets nothing. A table of recording
// operations stands in for the player, so this holds whatever a player does with the input.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>

#include "animhost/core/host_input.h"

using namespace zarp::animhost;

namespace {

// Holds the last call as text, plus the answer the next call will return. Comparing that one
// string checks the operation reached, the order of its arguments and their values together.
struct Recorded {
    std::string call;
    std::uint16_t answer = 0;
};
// The recorders ignore their player argument and share this object, so SetUp has to clear it;
// otherwise a call from an earlier test could pass for one of this test.
Recorded recorded;

std::uint16_t recordMove(PlayerInstance*, std::int32_t x, std::int32_t y) {
    recorded.call = "move " + std::to_string(x) + " " + std::to_string(y);
    return recorded.answer;
}
std::uint16_t recordButton(PlayerInstance*, std::int32_t x, std::int32_t y, std::int32_t down) {
    recorded.call = "button " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(down);
    return recorded.answer;
}
std::uint16_t recordWheel(PlayerInstance*, std::int32_t delta) {
    recorded.call = "wheel " + std::to_string(delta);
    return recorded.answer;
}
std::uint16_t recordKey(PlayerInstance*, std::int32_t keyCode, std::int32_t character, std::int32_t down) {
    recorded.call = "key " + std::to_string(keyCode) + " " + std::to_string(character) + " " + std::to_string(down);
    return recorded.answer;
}

class HostInputTest : public ::testing::Test {
protected:
    // Links host and player both ways and points the descriptor at the table. The table's slots
    // are still null here, so a test that wants a player with operations calls install() as well.
    void SetUp() override {
        recorded = {};
        descriptor.operations = operations.data();
        player.descriptor = &descriptor;
        player.hostData = &host;
        host.player = &player;
    }
    void TearDown() override { host.player = nullptr; }  // not a player the host may destroy

    // The cast hides a signature mismatch from the compiler, and calling a function through the
    // wrong type is undefined. Each recorder therefore has to keep the exact parameters the host
    // uses for its slot.
    void install() {
        operations[OP_PLAYER_MOUSE_MOVE] = reinterpret_cast<AnyFunction>(&recordMove);
        operations[OP_PLAYER_MOUSE_BUTTON] = reinterpret_cast<AnyFunction>(&recordButton);
        operations[OP_PLAYER_MOUSE_WHEEL] = reinterpret_cast<AnyFunction>(&recordWheel);
        operations[OP_PLAYER_KEY] = reinterpret_cast<AnyFunction>(&recordKey);
    }

    std::array<AnyFunction, PLAYER_OPERATION_SLOTS> operations{};
    PlayerDescriptor descriptor{};
    PlayerInstance player{};
    HostInstance host;
};

// The lambdas in CASES capture nothing, so a plain function pointer can hold them, and the same
// rows serve both tests.
struct InputCase {
    const char* expected;
    InputOutcome (*send)(HostInstance&);
};

// The extreme coordinates would expose any narrowing on the way. The character 0xFFFF has to
// arrive as 65535 and not as -1, and a bool arrives as 1 or 0.
const InputCase CASES[] = {
    {"move 12 -3", [](HostInstance& h) { return sendMouseMove(h, 12, -3); }},
    {"move 2147483647 -2147483648", [](HostInstance& h) { return sendMouseMove(h, INT_MAX, INT_MIN); }},
    {"button 5 7 1", [](HostInstance& h) { return sendMouseButton(h, 5, 7, true); }},
    {"button 5 7 0", [](HostInstance& h) { return sendMouseButton(h, 5, 7, false); }},
    {"wheel -3", [](HostInstance& h) { return sendMouseWheel(h, -3); }},
    {"key 13 13 1", [](HostInstance& h) { return sendKey(h, 13, 13, true); }},
    {"key 37 0 0", [](HostInstance& h) { return sendKey(h, 37, 0, false); }},
    {"key 65 65535 1", [](HostInstance& h) { return sendKey(h, 65, 0xFFFF, true); }},
};

TEST_F(HostInputTest, ArgumentsArriveAsGivenAndTheAnswerBecomesTheOutcome) {
    install();
    for (const InputCase& c : CASES) {
        SCOPED_TRACE(c.expected);
        recorded.answer = 0;
        EXPECT_EQ(c.send(host), InputOutcome::Taken);
        EXPECT_EQ(recorded.call, c.expected);
        // Any nonzero answer means the frame was redrawn.
        recorded.answer = 0x8000;
        // 0x8000 has only the top bit of the 16-bit answer set, so a host that compared with 1 or
        // looked at the low byte would wrongly report Taken.
        EXPECT_EQ(c.send(host), InputOutcome::Redrawn);
    }
}

// Takes the player away in three stages: a table with empty slots, then no table, then no player
// at all. Each stage has to end in NoOperation without a null pointer being followed.
TEST_F(HostInputTest, APlayerWithoutTheOperationsGetsNothing) {
    for (const InputCase& c : CASES) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.send(host), InputOutcome::NoOperation);
    }
    EXPECT_EQ(recorded.call, "");
    descriptor.operations = nullptr;
    for (const InputCase& c : CASES) EXPECT_EQ(c.send(host), InputOutcome::NoOperation);
    host.player = nullptr;
    for (const InputCase& c : CASES) EXPECT_EQ(c.send(host), InputOutcome::NoOperation);
    EXPECT_EQ(recorded.call, "");
}

}  // namespace
