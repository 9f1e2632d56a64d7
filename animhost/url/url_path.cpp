// Turning the path of a file:// URL into a local file path.
#include "animhost/url/url_path.h"

#include <cctype>

namespace zarp::animhost {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "/C:", "/C|", "/C:/..." and "/C|/...": a drive letter behind the URL's leading slash.
bool isDriveSlash(std::string_view path) {
    return path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
           (path[2] == ':' || path[2] == '|') && (path.size() == 3 || path[3] == '/' || path[3] == '\\');
}

}  // namespace

std::string percentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

std::optional<std::string> urlPathToLocalPath(std::string_view urlPath) {
    std::string path(urlPath);
    // "/C:/dir" names a drive; the slash in front of the letter is not part of the path. A letter
    // and a colon that go on with more of a name ("/a:b/x") are a directory name on this platform.
    if (isDriveSlash(path)) path.erase(0, 1);
    for (char& c : path) {
        if (c == '|') c = ':';
    }
    std::string decoded = percentDecode(path);
    if (decoded.find('\0') != std::string::npos) return std::nullopt;
    return decoded;
}

}  // namespace zarp::animhost
