#include "player/display/data_urls.h"

#include <vector>

#include "player/script/conversions.h"

namespace player {
namespace {

constexpr std::string_view FILE_SCHEME = "file://";

// The length of "scheme:" at the start, or 0. A one-letter scheme is a drive letter, not a scheme.
std::size_t schemeLength(std::string_view url) {
    std::size_t i = 0;
    while (i < url.size() && ((url[i] >= 'a' && url[i] <= 'z') || (url[i] >= 'A' && url[i] <= 'Z') ||
                              (i > 0 && ((url[i] >= '0' && url[i] <= '9') || url[i] == '+' || url[i] == '-' ||
                                         url[i] == '.')))) {
        ++i;
    }
    return i >= 2 && i < url.size() && url[i] == ':' ? i + 1 : 0;
}

bool startsWithCaseless(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

// Where the path starts: after "file://", or after "scheme://authority", or after "scheme:".
std::size_t pathStart(std::string_view url) {
    if (startsWithCaseless(url, FILE_SCHEME)) return FILE_SCHEME.size();
    const std::size_t scheme = schemeLength(url);
    if (url.substr(scheme).starts_with("//")) {
        const std::size_t slash = url.find('/', scheme + 2);
        return slash == std::string_view::npos ? url.size() : slash;
    }
    return scheme;
}

// Splits off "?query" and "#fragment".
std::size_t pathEnd(std::string_view url, std::size_t from) {
    const std::size_t end = url.find_first_of("?#", from);
    return end == std::string_view::npos ? url.size() : end;
}

// Removes "." and ".." segments; a leading "/" stays, ".." at the start is dropped.
std::string removeDotSegments(std::string_view path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> kept;
    bool trailingSlash = false;
    std::size_t start = absolute ? 1 : 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (segment == ".") {
            trailingSlash = last;
        } else if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
            trailingSlash = last;
        } else {
            kept.push_back(segment);
            trailingSlash = false;
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += '/';
        out += kept[i];
    }
    if (trailingSlash && !kept.empty()) out += '/';
    return out;
}

// %XX decoded the way the host decodes the path before it opens the file.
std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && text.size() - i > 2 && script::hexDigitValue(text[i + 1]) >= 0 && script::hexDigitValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(script::hexDigitValue(text[i + 1]) * 16 + script::hexDigitValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string_view folderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

}  // namespace

bool isFileUrl(std::string_view url) { return startsWithCaseless(url, FILE_SCHEME); }

std::string resolveDataUrl(std::string_view base, std::string_view url) {
    const std::size_t scheme = schemeLength(url);
    if (scheme > 0) {
        // Already absolute: only its dot segments go.
        const std::size_t start = pathStart(url);
        const std::size_t end = pathEnd(url, start);
        return std::string(url.substr(0, start)) + removeDotSegments(url.substr(start, end - start)) +
               std::string(url.substr(end));
    }
    const std::size_t baseStart = pathStart(base);
    const std::size_t baseEnd = pathEnd(base, baseStart);
    std::string prefix;  // scheme and authority
    std::string path;
    if (url.starts_with("//")) {
        prefix = std::string(base.substr(0, schemeLength(base)));
        if (isFileUrl(base)) prefix = "file:";
        const std::size_t start = pathStart(prefix + std::string(url));
        const std::string whole = prefix + std::string(url);
        const std::size_t end = pathEnd(whole, start);
        return whole.substr(0, start) + removeDotSegments(std::string_view(whole).substr(start, end - start)) +
               whole.substr(end);
    }
    prefix = std::string(base.substr(0, baseStart));
    const std::size_t end = pathEnd(url, 0);
    if (url.starts_with('/')) {
        path = std::string(url.substr(0, end));
    } else {
        path = std::string(folderOf(base.substr(baseStart, baseEnd - baseStart))) + std::string(url.substr(0, end));
    }
    return prefix + removeDotSegments(path) + std::string(url.substr(end));
}

bool mayLoad(std::string_view movieUrl, std::string_view resolved) {
    if (!isFileUrl(resolved)) return true;
    // A local movie reads local files (what the host serves, from where it serves them); a movie
    // from elsewhere reads none. A NUL would cut the path short in the host's file calls.
    if (!isFileUrl(movieUrl)) return false;
    return percentDecoded(resolved.substr(FILE_SCHEME.size())).find('\0') == std::string::npos;
}

std::string urlPath(std::string_view url) {
    const std::size_t start = pathStart(url);
    return std::string(url.substr(start, pathEnd(url, start) - start));
}

}  // namespace player
