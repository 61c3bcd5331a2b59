// The tables of the six-group rule that the simulator plays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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
inline constexpr int kNumbersPerGroup = 6;
inline constexpr int kPockets = 37;

}  // namespace rule

}  // namespace velmora
