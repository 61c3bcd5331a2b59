// randint(0, 36) results drawn a generation of the twister at a time, from a
// state that ends where the interpreter's generator would be after the same
// draws, the words rejection consumed included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "draw_paths.hpp"
#include "mersenne.hpp"

namespace velmora {

class BlockDraws {
public:
    // Draws on from the twister's position; the twister is moved on by settle().
    explicit BlockDraws(TwisterView twister) noexcept;

    int roulette_number() noexcept {
        if (next_ == count_) next_generation();
        return numbers_[next_++];
    }

    // Leaves the twister just after the word of the last result taken.
    void settle() noexcept;

private:
    void next_generation() noexcept;

    TwisterView twister_;
    const DrawPath &path_;
    std::size_t first_word_;  // where this generation's results start
    std::size_t next_ = 0, count_ = 0;
    std::int32_t numbers_[kDrawBlock];
};

}  // namespace velmora
