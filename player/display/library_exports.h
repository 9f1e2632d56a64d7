// The names the movie's ExportAssets tags give its library symbols (the linkage names scripts use
// with attachMovie and Object.registerClass), read once from the main tag stream. Reading trusts
// nothing: every tag and name is bounds-checked, and a tag cut short keeps the names before it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/format/movie_index.h"

namespace player {

class LibraryExports {
public:
    explicit LibraryExports(const Movie& movie);

    // The character exported under `name`: the exact name first, then one that differs only in
    // ASCII case (linkage names are matched like identifiers of older movies).
    std::optional<std::uint16_t> find(std::string_view name) const;
    // Every name `id` is exported under, in tag order.
    std::vector<std::string> namesOf(std::uint16_t id) const;

private:
    std::map<std::string, std::uint16_t> byName_;  // the first export of a name counts
    std::multimap<std::uint16_t, std::string> byId_;
};

}  // namespace player
