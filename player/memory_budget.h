// The bytes one player may hold for a movie's data (the movie, parsed characters, display objects),
// bounded by the memory the host gave it. A refused reservation is remembered until the player
// reports it to the host. One player's budget is used by one thread at a time.
#pragma once

#include <cstddef>
#include <utility>

namespace player {

class MemoryBudget {
public:
    MemoryBudget() = default;
    explicit MemoryBudget(std::size_t limit) : limit_(limit) {}

    bool reserve(std::size_t bytes) {
        if (bytes > limit_ - used_) {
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
