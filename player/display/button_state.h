// The states of a button and the transitions between them, as the pointer moves over its hit area
// and is pressed and released; which records each state shows; and which condition records' actions
// a transition or a key runs. Pure bookkeeping: no drawing, no pointer of its own. Whoever tracks
// the pointer feeds every change to update() in the order it happens.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "player/format/button_parser.h"

namespace player {

enum class ButtonState : std::uint8_t { Idle, OverUp, OverDown, OutDown };

// The button_state bits of the records a state shows (a pressed pointer outside shows the up state).
std::uint8_t shownRecords(ButtonState state);

// The transitions one update took, in order: two when a single update both ends a press and
// moves the pointer (a release outside after leaving, a release over after coming back).
struct ButtonSteps {
    std::array<std::uint16_t, 2> transitions{};  // button_transition bits
    std::size_t count = 0;
};

class ButtonStateMachine {
public:
    explicit ButtonStateMachine(bool trackAsMenu = false) : trackAsMenu_(trackAsMenu) {}

    ButtonState state() const { return state_; }
    // over: the pointer is inside the hit area; pressed: its button is down.
    ButtonSteps update(bool over, bool pressed);

private:
    // One transition from the current state, or 0 when the pointer changes nothing.
    std::uint16_t step(bool over, bool pressed);

    ButtonState state_ = ButtonState::Idle;
    bool trackAsMenu_;
};

// The action lists of the condition records that name the transition, in file order.
std::vector<std::span<const std::uint8_t>> actionsFor(const ButtonDef& button, std::uint16_t transition);
// The action lists of the condition records of a key (keyCode 1..127).
std::vector<std::span<const std::uint8_t>> actionsForKey(const ButtonDef& button, std::uint8_t keyCode);

}  // namespace player
