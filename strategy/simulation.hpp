// One simulated session of the six-group rule, natively: the same stakes,
// rounding, order of operations and loop tests as the interpreted rule.
#pragma once

#include <cstddef>

#include "amount.hpp"
#include "six_group_rule.hpp"

namespace velmora {

// The four amounts of one simulated session, as the caller passed them.
struct SessionAmounts {
    Amount base_unit, initial_balance, goal, max_loss;
};

// Plays one session; true when it ends at or above the goal.
template <class Draws>
bool session_reaches_goal(const SessionAmounts &amounts, Draws &draws) {
    const Amount initial_balance = round2(amounts.initial_balance);
    const Amount max_loss = round2(amounts.max_loss);
    const Amount goal = round2(amounts.goal);
    const Amount first_stake = round2(Amount::integer(6) * amounts.base_unit);
    Amount balance = initial_balance;
    Amount bet_amount = first_stake;
    int group_index = 0;
    std::size_t counter = 0;
    while (balance >= (initial_balance - max_loss) + round2(bet_amount) && balance < initial_balance + goal) {
        balance = round2(balance - round2(bet_amount));
        const int result = draws.roulette_number();
        if (rule::kGroupOf[static_cast<std::size_t>(result)] == group_index) {
            balance = round2(balance + Amount::integer(36) * round2(divided_by(bet_amount, 6.0)));
            bet_amount = first_stake;
            group_index = (group_index + 1) % rule::kGroups;
            counter = 0;
        } else {
            ++counter;
            if (counter >= rule::kProgression.size()) break;
            bet_amount = round2(Amount::integer(rule::kProgression[counter] * 6) * amounts.base_unit);
        }
    }
    return balance >= initial_balance + goal;
}

}  // namespace velmora
