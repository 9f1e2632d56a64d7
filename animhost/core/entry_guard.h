// The wall at every entry from outside (a JNI method, a callback the player calls): no C++
// exception may unwind into the VM or into the player's C frames. An exception turns into the
// entry's failure result; the host stays as the interrupted operation left it and stays usable.
#pragma once

#include <utility>

namespace zarp::animhost {

// Runs body; returns its result, or failure when it throws.
template <typename Result, typename Body>
Result guardedEntry(Result failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failure;
    }
}

// For entries without a result: an exception ends the call quietly.
template <typename Body>
void guardedEntry(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

}  // namespace zarp::animhost
