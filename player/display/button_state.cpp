/*
 * Turns samples of the pointer into button transitions and picks the action lists they run. step()
 * takes at most one transition, and update() repeats it until the state fits the sample or both
 * slots are filled. The lists returned are spans, not copies, so the bytes behind them must
 * outlive the result.
 */
#include "player/display/button_state.h"

namespace player {

std::uint8_t shownRecords(ButtonState state) {
    switch (state) {
    case ButtonState::OverUp: return button_state::Over;
    case ButtonState::OverDown: return button_state::Down;
    default: return button_state::Up;
    }
}

std::uint16_t ButtonStateMachine::step(bool over, bool pressed) {
    using namespace button_transition;
    switch (state_) {
    case ButtonState::Idle:
        if (over && !pressed) {
            state_ = ButtonState::OverUp;
            return IdleToOverUp;
        }
        // A press that began elsewhere and drags in: only a menu button takes it.
        if (over && pressed && trackAsMenu_) {
            state_ = ButtonState::OverDown;
            return IdleToOverDown;
        }
        // For a button that isn't tracked as a menu, a pointer dragged in while pressed waits here
        // until the release, which then gives IdleToOverUp.
        return 0;
    case ButtonState::OverUp:
        // Leaving is tested before pressing, so a press seen together with the exit doesn't count.
        if (!over) {
            state_ = ButtonState::Idle;
            return OverUpToIdle;
        }
        if (pressed) {
            state_ = ButtonState::OverDown;
            return OverUpToOverDown;
        }
        return 0;
    case ButtonState::OverDown:
        if (over && !pressed) {
            state_ = ButtonState::OverUp;
            return OverDownToOverUp;
        }
        if (!over) {
            if (trackAsMenu_) {
                state_ = ButtonState::Idle;
                return OverDownToIdle;
            }
            // The press is kept while the pointer is outside, so coming back can resume it.
            state_ = ButtonState::OutDown;
            return OverDownToOutDown;
        }
        return 0;
    case ButtonState::OutDown:
        if (over) {
            state_ = ButtonState::OverDown;
            return OutDownToOverDown;
        }
        if (!pressed) {
            state_ = ButtonState::Idle;
            return OutDownToIdle;
        }
        return 0;
    }
    return 0;
}

// From OverDown without menu tracking, update(false, false) first takes OverDownToOutDown, then
// OutDownToIdle, and fills both slots.
ButtonSteps ButtonStateMachine::update(bool over, bool pressed) {
    ButtonSteps steps;
    while (steps.count < steps.transitions.size()) {
        const std::uint16_t taken = step(over, pressed);
        if (taken == 0) break;
        steps.transitions[steps.count++] = taken;
    }
    return steps;
}

std::vector<std::span<const std::uint8_t>> actionsFor(const ButtonDef& button, std::uint16_t transition) {
    std::vector<std::span<const std::uint8_t>> lists;
    if (transition == 0) return lists;
    for (const ButtonCondition& condition : button.conditions) {
        if (condition.transitions & transition) lists.push_back(condition.actions);
    }
    return lists;
}

std::vector<std::span<const std::uint8_t>> actionsForKey(const ButtonDef& button, std::uint8_t keyCode) {
    std::vector<std::span<const std::uint8_t>> lists;
    // Without this, key 0 would match every condition whose keyCode is 0.
    if (keyCode == 0) return lists;
    for (const ButtonCondition& condition : button.conditions) {
        if (condition.keyCode == keyCode) lists.push_back(condition.actions);
    }
    return lists;
}

}  // namespace player
