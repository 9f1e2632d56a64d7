// The URL table served to the player: a file:// request becomes a request of the host's list.
#include <strings.h>

#include "animhost/core/entry_guard.h"
#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_instance.h"

namespace zarp::animhost {

extern "C" std::uint16_t SI_RequestUrl(PlayerInstance* instance, const UrlRequestDescriptor* descriptor,
                                       std::uint16_t requestId) {
    HostInstance* host = hostOf(instance);
    if (!host || !host->urls.active) return 0;
    if (!descriptor || !descriptor->scheme || !descriptor->path) return 0;
    if (::strcasecmp(descriptor->scheme, "file://") != 0) return 0;
    return guardedEntry<std::uint16_t>(0, [&]() -> std::uint16_t {
        return requestFile(host->urls, instance, descriptor->path, requestId) == UrlRequestStatus::Opened ? 1 : 0;
    });
}

}  // namespace zarp::animhost
