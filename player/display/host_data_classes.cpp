/*
 * Makes one DataRequests and opens three script classes on it before giving it to the bridge; the
 * move empties the pointer, so it comes last.
 */
#include "player/display/data_requests.h"
#include "player/display/display_classes.h"
#include "player/display/host_data_classes.h"
#include "player/display/script_bridge.h"

namespace player {

void openHostData(script::Engine& engine, ScriptBridge& bridge) {
    auto requests = std::make_unique<DataRequests>(engine, bridge);
    openLoadVars(engine, *requests);
    openXml(engine, *requests);
    openSharedObject(engine, *requests);
    bridge.setDataRequests(std::move(requests));
}

}  // namespace player
