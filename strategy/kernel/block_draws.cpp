#include "block_draws.hpp"

namespace velmora {

BlockDraws::BlockDraws(TwisterView twister) noexcept
    : twister_(twister), path_(draw_path()), first_word_(static_cast<std::size_t>(twister.index())) {
    count_ = path_.fill(twister_.words(), first_word_, numbers_);
}

void BlockDraws::next_generation() noexcept {
    // Rejection may consume a whole generation, however unlikely.
    do {
        path_.regenerate(twister_.words());
        first_word_ = 0;
        count_ = path_.fill(twister_.words(), first_word_, numbers_);
    } while (count_ == 0);
    next_ = 0;
}

void BlockDraws::settle() noexcept {
    std::size_t word = first_word_;
    for (std::size_t taken = 0; taken < next_; ++word)
        if (twister::roulette_candidate(twister_.words()[word]) < twister::kRouletteNumbers) ++taken;
    twister_.index() = static_cast<int>(word);
}

}  // namespace velmora
