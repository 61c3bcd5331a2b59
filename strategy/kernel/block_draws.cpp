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
    // Counted without a branch on each word: rejection is at random.
    std::size_t word = first_word_;
    for (std::size_t taken = 0; taken < next_; ++word)
        taken += twister::roulette_candidate(twister_.words()[word]) < twister::kRouletteNumbers ? 1 : 0;
    twister_.index() = static_cast<int>(word);
}

}  // namespace velmora
