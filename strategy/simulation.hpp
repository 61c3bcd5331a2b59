// One simulated session of the six-group rule, natively: the same stakes,
// rounding, order of operations and loop tests as the interpreted rule.
#pragma once

#include <array>
#include <cstdint>

#include "analysis_paths.hpp"

namespace velmora {

namespace rule {

// The group of each roulette number (0 is in none).
inline constexpr std::array<std::int8_t, 37> kGroupOf = [] {
    constexpr std::array<std::array<int, 6>, 6> groups = {{{5, 15, 16, 19, 24, 32},
                                                           {1, 2, 4, 20, 21, 33},
                                                           {9, 14, 17, 25, 31, 34},
                                                           {6, 13, 18, 22, 27, 29},
                                                           {7, 11, 12, 28, 30, 36},
                                                           {3, 8, 10, 23, 26, 35}}};
    std::array<std::int8_t, 37> group_of{};
    group_of.fill(-1);
    for (int g = 0; g < 6; ++g)
        for (int number : groups[static_cast<std::size_t>(g)]) group_of[static_cast<std::size_t>(number)] = static_cast<std::int8_t>(g);
    return group_of;
}();

inline constexpr std::array<int, 44> kProgression = {
    1,  1,  1,  1,  1,  2,  2,  2,  3,   3,   4,   5,   6,   7,   8,   10,  12,   14,   17,   21,   25,  30,
    36, 43, 52, 63, 75, 91, 109, 131, 158, 190, 228, 274, 330, 396, 477, 573, 689, 829, 996, 1198, 1440, 1732};

inline constexpr int kGroups = 6;

}  // namespace rule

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
