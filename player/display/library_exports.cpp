/*
 * Indexes a movie's exported symbols in both directions during construction, so later lookups
 * never go back to the movie's bytes. The constructor steps over the header to the tag stream and
 * fills both maps from the same entries, across as many export tags as it meets. Lookups by name
 * or id then only read those maps.
 */
#include "player/display/library_exports.h"

namespace player {
namespace {

constexpr std::uint16_t EXPORT_ASSETS = 56;
constexpr std::size_t HEADER_BYTES = 8;

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

LibraryExports::LibraryExports(const Movie& movie) {
    // The subspan below needs at least this many bytes; a shorter movie simply has no exports.
    if (movie.bytes.size() < HEADER_BYTES) return;
    ByteReader header(std::span<const std::uint8_t>(movie.bytes).subspan(HEADER_BYTES));
    readRect(header);
    header.u16();  // frame rate
    header.u16();  // frame count
    if (!header.ok()) return;
    std::span<const std::uint8_t> tags = header.rest();
    TagView view;
    while (nextTag(tags, view) && view.code != tag::End) {
        if (view.code != EXPORT_ASSETS) continue;
        ByteReader in(view.body);
        const std::uint16_t count = in.u16();
        for (unsigned i = 0; i < count && in.ok(); ++i) {
            const std::uint16_t id = in.u16();
            std::string name = in.string();
            if (!in.ok()) break;
            // This insert copies the name and the next one moves it away, so their order matters.
            byId_.emplace(id, name);
            byName_.emplace(std::move(name), id);
        }
    }
}

std::optional<std::uint16_t> LibraryExports::find(std::string_view name) const {
    if (const auto exact = byName_.find(std::string(name)); exact != byName_.end()) return exact->second;
    // The map is walked in byte order, where capitals sort first: with "ball" and "BALL" exported,
    // "Ball" finds "BALL", whichever came first in the movie.
    for (const auto& [exported, id] : byName_) {
        if (sameIgnoringAsciiCase(exported, name)) return id;
    }
    return std::nullopt;
}

std::vector<std::string> LibraryExports::namesOf(std::uint16_t id) const {
    std::vector<std::string> names;
    const auto [first, last] = byId_.equal_range(id);
    for (auto it = first; it != last; ++it) names.push_back(it->second);
    return names;
}

}  // namespace player
