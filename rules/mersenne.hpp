// The interpreter's Mersenne Twister, word for word, so that a native run can
// continue the shared generator and hand its state back unchanged in kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "twister_constants.hpp"

namespace velmora {

namespace twister {

inline std::uint32_t temper(std::uint32_t y) noexcept {
    y ^= y >> 11;
    y ^= (y << 7) & kTemperB;
    y ^= (y << 15) & kTemperC;
    y ^= y >> 18;
    return y;
}

// The word's randint(0, 36) result, or a value of 37 or more when rejection draws again.
inline std::uint32_t roulette_candidate(std::uint32_t word) noexcept { return temper(word) >> kRouletteShift; }

inline std::uint32_t twist(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) noexcept {
    const std::uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
    return far ^ (y >> 1) ^ ((y & 1U) ? kMatrix : 0U);
}

// The next 624 words, in place.
inline void regenerate(std::uint32_t *words) noexcept {
    int k = 0;
    for (; k < kWords - kShift; ++k) words[k] = twist(words[k], words[k + 1], words[k + kShift]);
    for (; k < kWords - 1; ++k) words[k] = twist(words[k], words[k + 1], words[k + kShift - kWords]);
    words[kWords - 1] = twist(words[kWords - 1], words[0], words[kShift - 1]);
}

}  // namespace twister

// A twister's words and the index of its next word, drawn from where they
// are kept: in a MersenneTwister, or in the interpreter's generator object,
// so that a session plays on the generator's state without copying it.
class TwisterView {
public:
    static constexpr int kWords = twister::kWords;

    TwisterView(std::uint32_t *words, int &index) noexcept : words_(words), index_(index) {}

    std::uint32_t *words() const noexcept { return words_; }
    int &index() const noexcept { return index_; }

    std::uint32_t next() noexcept {
        if (index_ >= kWords) {
            twister::regenerate(words_);
            index_ = 0;
        }
        return twister::temper(words_[index_++]);
    }

    // randint(0, 36): randrange's rejection loop over getrandbits(6).
    int roulette_number() noexcept {
        for (;;) {
            const std::uint32_t r = next() >> twister::kRouletteShift;
            if (r < twister::kRouletteNumbers) return static_cast<int>(r);
        }
    }

private:
    std::uint32_t *words_;
    int &index_;
};

class MersenneTwister {
public:
    static constexpr int kWords = twister::kWords;

    std::array<std::uint32_t, kWords> state{};
    int index = kWords;  // the next word; kWords: regenerate first

    TwisterView view() noexcept { return {state.data(), index}; }

    std::uint32_t next() noexcept { return view().next(); }
    int roulette_number() noexcept { return view().roulette_number(); }
};

}  // namespace velmora
