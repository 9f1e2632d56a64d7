// The URLs a movie's scripts load from: relative ones resolved against the movie's own URL, and the
// rule that keeps a local movie inside its folder. Also the path part that names a movie's shared
// objects. Pure functions on untrusted text; safe on any thread.
//
// A file:// URL is the scheme followed by the path, as the host reads it (no authority part).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace player {

// `url` resolved against `base`: a URL with a scheme stays as it is, "//x" takes the base's scheme,
// "/x" its scheme (and authority, for other schemes than file), anything else the base's folder.
// "." and ".." segments of the path are removed (".." never climbs above the path's start).
std::string resolveDataUrl(std::string_view base, std::string_view url);

// Whether a resolved URL may be asked of the host by the movie at `movieUrl`. A local movie may ask
// for local files (the host decides what it serves) whose path, once its %XX escapes are decoded,
// holds no NUL byte; a movie from elsewhere none. Other schemes are left to the host, which refuses
// them.
bool mayLoad(std::string_view movieUrl, std::string_view resolved);

// The path of a URL ("/dir/movie.swf" of "file:///dir/movie.swf" or "http://host/dir/movie.swf"),
// without query or fragment.
std::string urlPath(std::string_view url);

// Whether the URL's scheme is file (any case).
bool isFileUrl(std::string_view url);

}  // namespace player
