#include "block_draws.hpp"

namespace velmora {

BlockDraws::BlockDraws(TwisterView twister, std::size_t window) noexcept
    : twister_(twister),
      path_(draw_path()),
      window_(window),
      first_word_(static_cast<std::size_t>(twister.index())),
      end_word_(first_word_) {}

void BlockDraws::next_window() noexcept {
    // Rejection may consume a whole window, however unlikely.
    do {
        if (end_word_ >= twister::kWords) {
            path_.regenerate(twister_.words());
            end_word_ = 0;
        }
        first_word_ = end_word_;
        // A short window ends no sooner than a fill may end.
        const std::size_t end = first_word_ + window_ < kMinDrawEnd ? kMinDrawEnd : first_word_ + window_;
        end_word_ = end < twister::kWords ? end : twister::kWords;
        count_ = path_.fill(twister_.words(), first_word_, end_word_, numbers_);
    } while (count_ == 0);
    next_ = 0;
}

void BlockDraws::settle() noexcept {
    // With no result taken, the twister has not moved.
    twister_.index() = next_ == 0 ? static_cast<int>(first_word_) : (numbers_[next_ - 1] >> kDrawWordShift) + 1;
}

}  // namespace velmora
