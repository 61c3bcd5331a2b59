// The twister's regeneration and the draws of its words, in vectors of
// Lanes::kWidth words, written once for the files of every instruction set.
// Each file instantiates them with a type of its own anonymous namespace, so
// every copy has internal linkage and none can stand in for another.
//
// Lanes gives kWidth and, all on raw words:
//   twist(words, at, far): words[at, at + kWidth) twisted with the words after them and words[far, ...)
//   fill(words, at, first_lane, out): the results of words[at + first_lane, at + kWidth) packed to out; how many
#pragma once

#include <cstddef>
#include <cstdint>

#include "draw_paths.hpp"
#include "twister_constants.hpp"

namespace velmora::twister {

// One word, where a vector does not fit; over Lanes only so that each file has its own copy.
template <class Lanes>
std::uint32_t twist_word(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
    const std::uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
    return far ^ (y >> 1) ^ ((y & 1U) ? kMatrix : 0U);
}

template <class Lanes>
void regenerate_in_lanes(std::uint32_t *words) {
    constexpr std::size_t width = Lanes::kWidth, last = kWords - 1, first = kWords - kShift;
    std::size_t k = 0;
    for (; k + width <= first; k += width) Lanes::twist(words, k, k + kShift);
    for (; k < first; ++k) words[k] = twist_word<Lanes>(words[k], words[k + 1], words[k + kShift]);
    // From here the far word is one this generation already replaced, 227 words back.
    for (; k + width <= last; k += width) Lanes::twist(words, k, k - first);
    for (; k < last; ++k) words[k] = twist_word<Lanes>(words[k], words[k + 1], words[k - first]);
    words[last] = twist_word<Lanes>(words[last], words[0], words[kShift - 1]);
}

template <class Lanes>
std::size_t fill_in_lanes(const std::uint32_t *words, std::size_t from, std::size_t end, std::int32_t *out) {
    constexpr std::size_t width = Lanes::kWidth;
    static_assert(width <= kMinDrawEnd);
    std::size_t count = 0, k = from;
    for (; k + width <= end; k += width) count += Lanes::fill(words, k, 0, out + count);
    // The last few words: the final vector again, from the first lane not yet taken.
    if (k < end) count += Lanes::fill(words, end - width, k - (end - width), out + count);
    return count;
}

}  // namespace velmora::twister
