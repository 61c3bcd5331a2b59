// randint(0, 36) results drawn a window of the twister's words at a time, a
// whole generation or fewer words, from a state that ends where the
// interpreter's generator would be after the same draws, the words rejection
// consumed included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "draw_paths.hpp"
#include "mersenne.hpp"

namespace velmora {

class BlockDraws {
public:
    // Draws on from the twister's position, `window` words at a time (from
    // kMinDrawEnd to a generation); the twister is moved on by settle().
    explicit BlockDraws(TwisterView twister, std::size_t window = twister::kWords) noexcept
        : twister_(twister),
          path_(draw_path()),
          window_(window),
          first_word_(static_cast<std::size_t>(twister.index())),
          end_word_(first_word_) {}

    int roulette_number() noexcept {
        if (next_ == count_) next_window();
        return numbers_[next_++] & kDrawNumberMask;
    }

    // Leaves the twister just after the word of the last result taken.
    void settle() noexcept {
        // With no result taken, the twister has not moved.
        twister_.index() = next_ == 0 ? static_cast<int>(first_word_) : (numbers_[next_ - 1] >> kDrawWordShift) + 1;
    }

private:
    void next_window() noexcept;

    TwisterView twister_;
    const DrawPath &path_;
    std::size_t window_;
    std::size_t first_word_;  // where this window's results start
    std::size_t end_word_;    // and where it ends: the first window is drawn at the first result
    std::size_t next_ = 0, count_ = 0;
    std::int32_t numbers_[kDrawBlock];
};

}  // namespace velmora
