// The host's trace hook: takes a printf-style text with its arguments and shows nothing.
#pragma once

namespace zarp::animhost {

[[gnu::format(printf, 1, 2)]] inline void HostTrace(const char* /*format*/, ...) {}

}  // namespace zarp::animhost
