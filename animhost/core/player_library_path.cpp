// A jar that carries the host and the player extracts both into one folder; finding the player
// beside the host makes that work without LD_LIBRARY_PATH.
#include "animhost/core/player_library_path.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

namespace zarp::animhost {

std::string playerLibraryPath(const char* libraryName) {
    if (libraryName == nullptr) return {};
    if (std::strchr(libraryName, '/') != nullptr) return libraryName;
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&playerLibraryPath), &self) == 0 || self.dli_fname == nullptr)
        return libraryName;
    const std::string ownPath = self.dli_fname;
    const auto slash = ownPath.rfind('/');
    if (slash == std::string::npos) return libraryName;
    std::string beside = ownPath.substr(0, slash + 1) + libraryName;
    return ::access(beside.c_str(), F_OK) == 0 ? beside : std::string(libraryName);
}

void* openPlayerLibrary(const char* libraryName) {
    if (libraryName == nullptr) return nullptr;
    const std::string path = playerLibraryPath(libraryName);
    if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    return path == libraryName ? nullptr : ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
}

}  // namespace zarp::animhost
