// Where the host finds the player library: beside its own library first, then on the loader's path.
#pragma once

#include <string>

namespace zarp::animhost {

// The file beside the library (or program) that holds this code, when a file of that name is
// there; else the name unchanged, for the dynamic loader's normal search. Names with a '/' are
// kept as they are. Thread-safe.
std::string playerLibraryPath(const char* libraryName);

// dlopen of the player library: the copy beside the host first, then the name on the normal
// search path. Gives the handle or null.
void* openPlayerLibrary(const char* libraryName);

}  // namespace zarp::animhost
