// Input: each call goes to its player operation when the player has one.
#include "animhost/core/host_input.h"

namespace zarp::animhost {

namespace {

template <typename Fn, typename... Args>
InputOutcome send(HostInstance& host, int slot, Args... args) {
    auto input = playerOperation<Fn>(host, slot);
    if (!input) return InputOutcome::NoOperation;
    return input(host.player, args...) != 0 ? InputOutcome::Redrawn : InputOutcome::Taken;
}

}  // namespace

InputOutcome sendMouseMove(HostInstance& host, std::int32_t x, std::int32_t y) {
    return send<PlayerMouseMoveFn>(host, OP_PLAYER_MOUSE_MOVE, x, y);
}

InputOutcome sendMouseButton(HostInstance& host, std::int32_t x, std::int32_t y, bool down) {
    return send<PlayerMouseButtonFn>(host, OP_PLAYER_MOUSE_BUTTON, x, y, std::int32_t{down ? 1 : 0});
}

InputOutcome sendMouseWheel(HostInstance& host, std::int32_t delta) {
    return send<PlayerMouseWheelFn>(host, OP_PLAYER_MOUSE_WHEEL, delta);
}

InputOutcome sendKey(HostInstance& host, std::int32_t keyCode, std::int32_t character, bool down) {
    return send<PlayerKeyFn>(host, OP_PLAYER_KEY, keyCode, character, std::int32_t{down ? 1 : 0});
}

}  // namespace zarp::animhost
