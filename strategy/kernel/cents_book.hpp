// The six-group rule in whole cents for the estimate's many sessions, with
// any base unit (cents.hpp tells why cents hold the rule). The book holds, per
// loss counter, what the rule's own steps give, found once per estimate by
// playing them in the interpreter's arithmetic; so sums that a float does not
// hold exactly (0.1 + 0.2) compare as they do in the interpreter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "cents.hpp"
#include "simulation.hpp"

namespace velmora {

class CentsBook {
public:
    struct Row {
        std::int64_t staked;          // the stake's change to the balance
        std::int64_t paid;            // a hit's change to the balance
        std::int64_t least_to_stake;  // the smallest balance that may pay the stake
    };
    using Balance = std::int64_t;
    using Stake = const Row *;

    // The book of these amounts, or nothing when one of them cannot be held in cents.
    static std::optional<CentsBook> of(const AmountBook &book);

    Balance opening() const noexcept { return opening_; }
    Stake stake(std::size_t counter) const noexcept { return &rows_[counter]; }
    static bool can_stake(Balance balance, Stake stake) noexcept { return balance >= stake->least_to_stake; }
    bool short_of_goal(Balance balance) const noexcept { return balance < least_past_goal_; }
    bool reached_goal(Balance balance) const noexcept { return balance >= least_reaching_goal_; }
    static Balance after_stake(Balance balance, Stake stake) noexcept { return balance + stake->staked; }
    static Balance settled(Balance balance, Stake stake, bool hit) noexcept {
        return balance + (hit ? stake->paid : 0);
    }

private:
    CentsBook() = default;

    Balance opening_ = 0;
    Balance least_past_goal_ = 0;      // the smallest balance no longer short of the goal
    Balance least_reaching_goal_ = 0;  // the smallest balance with the verdict "yes"
    std::array<Row, group_rule::kProgression.size()> rows_{};
};

}  // namespace velmora
