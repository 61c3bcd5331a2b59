// The interpreter's Mersenne Twister, word for word, so that a native run can
// continue the shared generator and hand its state back unchanged in kind.
#pragma once

#include <array>
#include <cstdint>

namespace velmora {

class MersenneTwister {
public:
    static constexpr int kWords = 624;

    std::array<std::uint32_t, kWords> state{};
    int index = kWords;

    std::uint32_t next() noexcept {
        if (index >= kWords) regenerate();
        std::uint32_t y = state[static_cast<std::size_t>(index++)];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680U;
        y ^= (y << 15) & 0xefc60000U;
        y ^= y >> 18;
        return y;
    }

    // randint(0, 36): randrange's rejection loop over getrandbits(6).
    int roulette_number() noexcept {
        for (;;) {
            const auto r = static_cast<int>(next() >> 26);
            if (r < 37) return r;
        }
    }

private:
    static constexpr int kShift = 397;

    static std::uint32_t twist(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) noexcept {
        const std::uint32_t y = (upper & 0x80000000U) | (lower & 0x7fffffffU);
        return far ^ (y >> 1) ^ ((y & 1U) ? 0x9908b0dfU : 0U);
    }

    void regenerate() noexcept {
        int k = 0;
        for (; k < kWords - kShift; ++k) state[k] = twist(state[k], state[k + 1], state[k + kShift]);
        for (; k < kWords - 1; ++k) state[k] = twist(state[k], state[k + 1], state[k + kShift - kWords]);
        state[kWords - 1] = twist(state[kWords - 1], state[0], state[kShift - 1]);
        index = 0;
    }
};

}  // namespace velmora
