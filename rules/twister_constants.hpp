// The parameters of the interpreter's Mersenne Twister (MT19937) and of its
// randint(0, 36): data only, so that the files built for one instruction set
// can share them without sharing code.
#pragma once

#include <cstdint>

namespace velmora::twister {

inline constexpr int kWords = 624;
inline constexpr int kShift = 397;
inline constexpr std::uint32_t kUpperMask = 0x80000000U;
inline constexpr std::uint32_t kLowerMask = 0x7fffffffU;
inline constexpr std::uint32_t kMatrix = 0x9908b0dfU;
inline constexpr std::uint32_t kTemperB = 0x9d2c5680U;
inline constexpr std::uint32_t kTemperC = 0xefc60000U;

// randint(0, 36) is getrandbits(6), the word's top six bits, retried until below 37.
inline constexpr int kRouletteShift = 26;
inline constexpr std::uint32_t kRouletteNumbers = 37;

}  // namespace velmora::twister
