// One session's book of the six-group rule for amounts that are all ints.
// Every stake is then a whole number of units, a hit's sixth of a stake
// divides exactly, and every balance the interpreter holds (an int, or the
// float of a whole number after the first hit) is exact: each comparison,
// ties included, is decided in whole units, with nothing to fall back on
// and nothing to build but four numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "cents.hpp"
#include "chip_cents_book.hpp"
#include "simulation.hpp"

namespace velmora {

class UnitBook {
public:
    using Balance = std::int64_t;
    using Stake = std::int64_t;

    // The book of these amounts, or nothing when one is a float or the cents'
    // book would not hold them: where a balance could leave the range in
    // which a double holds every cent.
    static std::optional<UnitBook> of(const SessionAmounts &amounts) noexcept {
        if (!amounts.base_unit.is_int || !amounts.initial_balance.is_int || !amounts.goal.is_int ||
            !amounts.max_loss.is_int)
            return std::nullopt;
        const std::int64_t opening = amounts.initial_balance.i, chip = amounts.base_unit.i;
        const std::int64_t floor = opening - amounts.max_loss.i, target = opening + amounts.goal.i;
        for (const std::int64_t units : {opening, chip, floor, target})
            if (!cents::nearest_cents(Amount::integer(units))) return std::nullopt;
        const std::int64_t first_stake = group_rule::kNumbersPerGroup * chip;
        if (!ChipCentsBook::stakes_within_limit(100 * first_stake, 100 * floor)) return std::nullopt;
        return UnitBook(opening, first_stake, floor, target);
    }

    Balance opening() const noexcept { return opening_; }
    Stake stake(std::size_t counter) const noexcept { return group_rule::kProgression[counter] * first_stake_; }
    bool can_stake(Balance balance, Stake stake) const noexcept { return balance >= floor_ + stake; }
    bool short_of_goal(Balance balance) const noexcept { return balance < target_; }
    bool reached_goal(Balance balance) const noexcept { return balance >= target_; }
    static Balance after_stake(Balance balance, Stake stake) noexcept { return balance - stake; }
    static Balance settled(Balance balance, Stake stake, bool hit) noexcept {
        return balance + (hit ? ChipCentsBook::kPaidStakes * stake : 0);
    }

private:
    UnitBook(Balance opening, Stake first_stake, std::int64_t floor, std::int64_t target) noexcept
        : opening_(opening), first_stake_(first_stake), floor_(floor), target_(target) {}

    Balance opening_;
    Stake first_stake_;  // six chips
    std::int64_t floor_, target_;
};

}  // namespace velmora
