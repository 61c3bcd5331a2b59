#include "block_draws.hpp"

namespace velmora {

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

}  // namespace velmora
