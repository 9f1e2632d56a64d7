// The SystemInterface record handed to FI_CreatePlayer, with the callback tables it points to.
#pragma once

#include <array>

#include "player_interface/player_interface.h"

namespace zarp::animhost {

// The record and its tables, built in the creating call's local storage: the player copies what it
// needs during FI_CreatePlayer, so this must outlive only that call. Not movable (self-pointing).
struct SystemInterfaceTables {
    std::array<AnyFunction, 4> memory{};
    std::array<AnyFunction, 1> unused12{};
    std::array<AnyFunction, 2> frameBuffer{};
    std::array<AnyFunction, 5> persistentData{};
    std::array<AnyFunction, 5> url{};
    std::array<AnyFunction, 1> unused28{};
    std::array<AnyFunction, TEXT_SLOTS> text{};
    std::array<AnyFunction, 1> error{};
    std::array<AnyFunction, 14> empty14{};
    std::array<AnyFunction, 30> empty30{};
    std::array<AnyFunction, 2> codePage{};
    SystemInterface record{};

    SystemInterfaceTables();
    SystemInterfaceTables(const SystemInterfaceTables&) = delete;
    SystemInterfaceTables& operator=(const SystemInterfaceTables&) = delete;
};

}  // namespace zarp::animhost
