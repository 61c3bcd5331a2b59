// Many sessions of the six-group rule played natively on the twister's draws:
// in whole cents where the amounts allow it, else in the interpreter's
// arithmetic.
#pragma once

#include <cstdint>

#include "mersenne.hpp"
#include "simulation.hpp"

namespace velmora {

// How many of `sessions` sessions reach the goal; the twister ends where the
// interpreter's generator would after the same sessions.
std::int64_t count_reaching_goal(const SessionAmounts &amounts, TwisterView twister, std::int64_t sessions);

}  // namespace velmora
