// One simulated session of the six-group rule, natively: the same stakes,
// rounding, order of operations and loop tests as the interpreted rule.
// The session is written once over a book, which holds the amounts and
// plays the rule's steps on them: `AmountBook` in the interpreter's own
// arithmetic, or a book that plays the same steps in whole cents (a table
// for the estimate, stakes made as they come for a single session).
#pragma once

#include <cstddef>

#include "amount.hpp"
#include "six_group_rule.hpp"

namespace velmora {

// The four amounts of one simulated session, as the caller passed them.
struct SessionAmounts {
    Amount base_unit, initial_balance, goal, max_loss;
};

// The session's amounts after their first rounding, and the rule's steps on
// them in the interpreter's int/float arithmetic.
class AmountBook {
public:
    using Balance = Amount;
    using Stake = Amount;

    explicit AmountBook(const SessionAmounts &amounts) noexcept
        : base_unit_(amounts.base_unit),
          initial_balance_(round2(amounts.initial_balance)),
          floor_(initial_balance_ - round2(amounts.max_loss)),
          target_(initial_balance_ + round2(amounts.goal)) {}

    Balance opening() const noexcept { return initial_balance_; }
    // The base unit, and where the loss floor and the goal lie, for a cents book.
    Amount base_unit() const noexcept { return base_unit_; }
    Amount floor() const noexcept { return floor_; }
    Amount target() const noexcept { return target_; }
    Stake stake(std::size_t counter) const noexcept { return group_rule::stake_at(counter, base_unit_); }
    bool can_stake(Balance balance, Stake stake) const noexcept {
        return group_rule::can_stake(balance, floor_, stake);
    }
    bool short_of_goal(Balance balance) const noexcept { return group_rule::short_of_goal(balance, target_); }
    bool reached_goal(Balance balance) const noexcept { return group_rule::reached_goal(balance, target_); }
    static Balance after_stake(Balance balance, Stake stake) noexcept {
        return group_rule::after_stake(balance, stake);
    }
    static Balance settled(Balance balance, Stake stake, bool hit) noexcept {
        return hit ? group_rule::after_hit(balance, stake) : balance;
    }

private:
    Amount base_unit_, initial_balance_, floor_, target_;
};

// Plays one session; true when it ends at or above the goal. The spin is
// written without a branch on the hit, which a table book turns into
// conditional moves.
template <class Book, class Draws>
bool play_session(const Book &book, Draws &draws) {
    typename Book::Balance balance = book.opening();
    typename Book::Stake stake = book.stake(0);
    int group_index = 0;
    std::size_t counter = 0;
    while (book.can_stake(balance, stake) && book.short_of_goal(balance)) {
        balance = book.after_stake(balance, stake);
        bool hit;
        // A draw source that cannot give a native number answers the hit itself.
        if constexpr (requires { draws.hits(group_index); })
            hit = draws.hits(group_index);
        else
            hit = group_rule::kGroupOf[static_cast<std::size_t>(draws.roulette_number())] == group_index;
        balance = book.settled(balance, stake, hit);
        group_index = hit ? group_rule::next_group(group_index) : group_index;
        counter = hit ? 0 : counter + 1;
        if (counter >= group_rule::kProgression.size()) break;
        stake = book.stake(counter);
    }
    return book.reached_goal(balance);
}

}  // namespace velmora
