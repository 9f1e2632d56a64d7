// Turning the path of a file:// URL into a local file path. Pure functions on untrusted text;
// safe on any input and from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarp::animhost {

// "%" and two hexadecimal digits become one byte; a "%" without two such digits stays as it is.
std::string percentDecode(std::string_view text);

// The local file path of a URL path: "|" becomes ":", the "/" in front of a drive ("/C:" or "/C|",
// then "/" or the end) is dropped, "/" stays the separator, then percent-decoding. A leading "/"
// before anything else stays, so "/a:b/x" remains an absolute path. Nullopt when the decoded text
// holds a zero byte, which no file name can.
std::optional<std::string> urlPathToLocalPath(std::string_view urlPath);

}  // namespace zarp::animhost
