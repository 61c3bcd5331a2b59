#include "cents_book.hpp"

namespace velmora {
namespace {

using cents::amount_of;
using cents::cents_of;
using cents::nearest_cents;
using cents::within_limit;

// The smallest balance that passes a comparison which holds from some balance
// on, starting from a guess within a cent or two of it.
template <class Passes>
std::optional<std::int64_t> least_passing(Passes passes, std::int64_t guess) {
    constexpr int kSteps = 4;
    if (passes(amount_of(guess))) {
        for (int step = 0; step < kSteps; ++step, --guess)
            if (!passes(amount_of(guess - 1))) return guess;
    } else {
        for (int step = 0; step < kSteps; ++step)
            if (passes(amount_of(++guess))) return guess;
    }
    return std::nullopt;
}

}  // namespace

std::optional<CentsBook> CentsBook::of(const AmountBook &book) {
    CentsBook cents;
    const auto opening = cents_of(book.opening());
    const auto floor = nearest_cents(book.floor());
    const auto target = nearest_cents(book.target());
    if (!opening || !floor || !target) return std::nullopt;
    const auto past_goal = least_passing([&](Amount b) { return !book.short_of_goal(b); }, *target);
    const auto reaching_goal = least_passing([&](Amount b) { return book.reached_goal(b); }, *target);
    if (!past_goal || !reaching_goal || !within_limit(*past_goal) || !within_limit(*reaching_goal)) return std::nullopt;
    cents.opening_ = *opening;
    cents.least_past_goal_ = *past_goal;
    cents.least_reaching_goal_ = *reaching_goal;
    const Amount zero = Amount::integer(0);
    for (std::size_t counter = 0; counter < cents.rows_.size(); ++counter) {
        const Amount stake = book.stake(counter);
        const auto staked = cents_of(AmountBook::after_stake(zero, stake));
        const auto paid = cents_of(AmountBook::settled(zero, stake, true));
        if (!staked || !paid) return std::nullopt;
        const auto least = least_passing([&](Amount b) { return book.can_stake(b, stake); }, *floor - *staked);
        if (!least || !within_limit(*least)) return std::nullopt;
        cents.rows_[counter] = {*staked, *paid, *least};
    }
    return cents;
}

}  // namespace velmora
