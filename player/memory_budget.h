// The bytes one player may hold for a movie's data (the movie, parsed characters, display objects),
// bounded by the memory the host gave it. A refused reservation is remembered until the player
// reports it to the host. One player's budget is used by one thread at a time.
#pragma once

#include <cstddef>
#include <utility>

#include "player/test_hooks.h"

namespace player {

class MemoryBudget {
public:
    MemoryBudget() = default;
    // hooks: the test build's, which may refuse a reservation the limit would allow; null in the
    // shipped build.
    explicit MemoryBudget(std::size_t limit, TestHooks* hooks = nullptr) : limit_(limit), hooks_(hooks) {}

    bool reserve(std::size_t bytes) {
        if ((hooks_ && hooks_->refuseReservation()) || bytes > limit_ - used_) {
            refused_ = true;
            return false;
        }
        used_ += bytes;
        return true;
    }
    void release(std::size_t bytes) { used_ -= bytes < used_ ? bytes : used_; }
    std::size_t used() const { return used_; }
    std::size_t limit() const { return limit_; }
    std::size_t left() const { return limit_ - used_; }
    // Something was refused for lack of memory without asking reserve().
    void noteRefusal() { refused_ = true; }
    // True once after a refusal.
    bool takeRefusal() { return std::exchange(refused_, false); }

private:
    std::size_t limit_ = 0;
    std::size_t used_ = 0;
    bool refused_ = false;
    TestHooks* hooks_ = nullptr;
};

// Bytes held against a budget for as long as the ticket lives.
class BudgetTicket {
public:
    BudgetTicket() = default;
    BudgetTicket(MemoryBudget& budget, std::size_t bytes) : budget_(&budget), bytes_(bytes) {}
    BudgetTicket(BudgetTicket&& other) noexcept
        : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
    BudgetTicket& operator=(BudgetTicket&& other) noexcept {
        if (this != &other) {
            reset();
            budget_ = std::exchange(other.budget_, nullptr);
            bytes_ = std::exchange(other.bytes_, 0);
        }
        return *this;
    }
    ~BudgetTicket() { reset(); }
    // Holds `bytes` more, which the caller has reserved from the ticket's budget.
    void add(std::size_t bytes) { bytes_ += bytes; }
    void reset() {
        if (budget_) budget_->release(bytes_);
        budget_ = nullptr;
        bytes_ = 0;
    }

private:
    MemoryBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
};

}  // namespace player
