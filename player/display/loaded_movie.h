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

// The movie in these bytes, or null when they hold none or the budget cannot take it.
inline std::unique_ptr<LoadedMovie> loadMovieFrom(std::span<const std::uint8_t> bytes, std::string url,
                                                  MemoryBudget& budget) {
    auto movie = loadMovie(bytes, budget.left());
    if (!movie) return nullptr;
    const std::size_t cost = movie->bytes.size();
    if (!budget.reserve(cost)) return nullptr;
    BudgetTicket ticket(budget, cost);
    return std::make_unique<LoadedMovie>(std::move(movie), budget, std::move(ticket), std::move(url));
}

}  // namespace player
