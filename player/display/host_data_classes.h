// The script classes of the host's data services, one file each, opened into a movie's engine by
// openHostData (display_classes.h) with the DataRequests they share.
#pragma once

namespace script {
class Engine;
}

namespace player {

class DataRequests;

void openLoadVars(script::Engine& engine, DataRequests& requests);      // load_vars_class.cpp
void openXml(script::Engine& engine, DataRequests& requests);           // xml_class.cpp
void openSharedObject(script::Engine& engine, DataRequests& requests);  // shared_object_class.cpp

}  // namespace player
