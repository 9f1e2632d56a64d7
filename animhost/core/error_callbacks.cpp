// The player's error reports; the last one of a step is what Java reads back.
#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_instance.h"
#include "animhost/core/host_trace.h"

namespace zarp::animhost {

namespace {
// Code 4 is reported routinely by the player and is not an error for the application.
constexpr std::int16_t IGNORED_ERROR_CODE = 4;
}  // namespace

extern "C" void SI_ReportError(PlayerInstance* instance, std::int16_t code) {
    HostTrace("Flash Error: %d ", code);
    if (code == IGNORED_ERROR_CODE) return;
    if (HostInstance* host = hostOf(instance)) host->errorCode = code;
}

}  // namespace zarp::animhost
