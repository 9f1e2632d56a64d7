// A movie loaded into a clip or a level: its bytes and index (charged to the budget while it
// lives), its own characters and the URL it came from.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "player/display/character_library.h"
#include "player/format/movie_index.h"
#include "player/memory_budget.h"

namespace player {

struct LoadedMovie {
    LoadedMovie(std::unique_ptr<Movie> parsed, MemoryBudget& budget, BudgetTicket charged, std::string from)
        : movie(std::move(parsed)), ticket(std::move(charged)), characters(*movie, budget), url(std::move(from)) {}

    std::unique_ptr<Movie> movie;
    BudgetTicket ticket;
    CharacterLibrary characters;
    std::string url;
};

// The movie in these bytes with its bytes charged to the budget; movie null when they hold none or
// the budget cannot take it.
struct ChargedMovie {
    std::unique_ptr<Movie> movie;
    BudgetTicket ticket;
};
inline ChargedMovie chargeMovie(std::span<const std::uint8_t> bytes, MemoryBudget& budget) {
    auto movie = loadMovie(bytes, budget.left());
    if (!movie || !budget.reserve(movie->bytes.size())) return {};
    BudgetTicket ticket(budget, movie->bytes.size());
    return {std::move(movie), std::move(ticket)};
}

// A movie loaded into a clip or level from these bytes, or null.
inline std::unique_ptr<LoadedMovie> loadMovieFrom(std::span<const std::uint8_t> bytes, std::string url,
                                                  MemoryBudget& budget) {
    ChargedMovie charged = chargeMovie(bytes, budget);
    if (!charged.movie) return nullptr;
    return std::make_unique<LoadedMovie>(std::move(charged.movie), budget, std::move(charged.ticket), std::move(url));
}

}  // namespace player
