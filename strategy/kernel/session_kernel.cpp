#include "session_kernel.hpp"

#include "block_draws.hpp"
#include "cents_book.hpp"

namespace velmora {
namespace {

template <class Book>
std::int64_t count_with(const Book &book, BlockDraws &draws, std::int64_t sessions) {
    std::int64_t reached = 0;
    for (std::int64_t session = 0; session < sessions; ++session) reached += play_session(book, draws) ? 1 : 0;
    return reached;
}

}  // namespace

std::int64_t count_reaching_goal(const SessionAmounts &amounts, TwisterView twister, std::int64_t sessions) {
    const AmountBook book(amounts);
    BlockDraws draws(twister);
    const auto cents = CentsBook::of(book);
    const std::int64_t reached = cents ? count_with(*cents, draws, sessions) : count_with(book, draws, sessions);
    draws.settle();
    return reached;
}

}  // namespace velmora
