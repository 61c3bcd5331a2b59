// One session's book of the six-group rule in whole cents, for a base unit
// that is itself whole cents (an int, or the float nearest to a number of
// cents). Every stake is then its multiplier times the first stake, and a hit
// pays six stakes, all exact in cents, so a stake is made as the session
// reaches it and a single call builds no table. A comparison is decided in
// cents except where the balance stands exactly on its bound in cents: there
// how a float sum rounds may decide, and the rule's own comparison answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "cents.hpp"
#include "simulation.hpp"

namespace velmora {

class ChipCentsBook {
public:
    using Balance = std::int64_t;
    struct Stake {
        std::int64_t cents;     // the stake, rounded as the rule rounds it
        std::int64_t at_floor;  // the loss floor plus the stake
        std::size_t counter;
    };

    // The book of these amounts, or nothing when one of them is not held in whole cents.
    static std::optional<ChipCentsBook> of(const AmountBook &book) noexcept {
        // Taken out of their optionals at once: a copy of one, stored in parts and
        // read whole, would stall on each call.
        constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min();
        const std::int64_t opening = cents::cents_of(book.opening()).value_or(none);
        const std::int64_t chip = cents::cents_of(book.base_unit()).value_or(none);
        const std::int64_t floor = cents::nearest_cents(book.floor()).value_or(none);
        const std::int64_t target = cents::nearest_cents(book.target()).value_or(none);
        if (opening == none || chip == none || floor == none || target == none) return std::nullopt;
        const std::int64_t first_stake = group_rule::kNumbersPerGroup * chip;
        if (!stakes_within_limit(first_stake, floor)) return std::nullopt;
        return ChipCentsBook(book, opening, first_stake, floor, target);
    }

    // Every stake from this first one, a hit's payout and the loss floor plus
    // any stake stay within the cents' limit (all in cents).
    static bool stakes_within_limit(std::int64_t first_stake, std::int64_t floor) noexcept {
        using group_rule::kProgression;
        // The largest amounts in play: the stakes grow with their multiplier.
        const std::int64_t least = kProgression.front() * first_stake, most = kProgression.back() * first_stake;
        return cents::within_limit(kPaidStakes * most) && cents::within_limit(floor + least) &&
               cents::within_limit(floor + most);
    }

    // A hit pays 36 chips, that is six stakes of six chips.
    static constexpr std::int64_t kPaidStakes = group_rule::kPaidChips / group_rule::kNumbersPerGroup;

    Balance opening() const noexcept { return opening_; }
    Stake stake(std::size_t counter) const noexcept {
        const std::int64_t cents = group_rule::kProgression[counter] * first_stake_;
        return {cents, floor_ + cents, counter};
    }
    bool can_stake(Balance balance, const Stake &stake) const noexcept {
        if (balance != stake.at_floor) return balance > stake.at_floor;
        return amounts_.can_stake(cents::amount_of(balance), amounts_.stake(stake.counter));
    }
    bool short_of_goal(Balance balance) const noexcept {
        if (balance != target_) return balance < target_;
        return amounts_.short_of_goal(cents::amount_of(balance));
    }
    bool reached_goal(Balance balance) const noexcept {
        if (balance != target_) return balance > target_;
        return amounts_.reached_goal(cents::amount_of(balance));
    }
    static Balance after_stake(Balance balance, const Stake &stake) noexcept { return balance - stake.cents; }
    static Balance settled(Balance balance, const Stake &stake, bool hit) noexcept {
        return balance + (hit ? kPaidStakes * stake.cents : 0);
    }

private:
    ChipCentsBook(const AmountBook &amounts, Balance opening, std::int64_t first_stake, std::int64_t floor,
                  std::int64_t target) noexcept
        : amounts_(amounts), opening_(opening), first_stake_(first_stake), floor_(floor), target_(target) {}

    AmountBook amounts_;
    Balance opening_;
    std::int64_t first_stake_;  // six chips
    std::int64_t floor_;        // the loss floor
    std::int64_t target_;       // the goal
};

}  // namespace velmora
