// The two rules as chains of excursions from a fresh state, with the same
// stakes, rounding and stop tests as the code that plays them.
#pragma once

#include <cmath>
#include <cstdint>

#include "absorbing_chain.hpp"
#include "live_rule_steps.hpp"
#include "six_group_rule.hpp"
#include "size_bound.hpp"

namespace odds {

namespace group_rule = velmora::group_rule;
namespace live_rule = velmora::live_rule;

// Amounts as the session rounds them at its start.
using Amounts = live_rule::Amounts<Amount>;

inline Amounts rounded(Amounts raw) {
    return {raw.base_unit, velmora::round2(raw.initial_balance), velmora::round2(raw.goal),
            velmora::round2(raw.max_loss)};
}

// Stakes beyond this cannot be held exactly; the engine refuses them. A NaN
// stake is no such stake: every stop test fails on it, as in the session.
constexpr double kLargestStake = 4503599627370496.0;  // 2**52

inline bool holds(double stake) { return !(std::abs(stake) >= kLargestStake); }

inline void check_stake(Amount stake) {
    if (!holds(stake.as_double()))
        throw LimitError("the stakes of these amounts grow beyond what the exact engine can hold");
}

// The start, the loss limit's floor (stakes stand on it) and the goal in
// cents, when they are small enough for `size_bound`.
struct CentsRange {
    std::int64_t start, floor, target;
};

inline std::optional<CentsRange> cents_range(const Amounts &a) {
    const auto start = cents(a.initial_balance), goal = cents(a.goal), loss = cents(a.max_loss);
    if (!start || !goal || !loss) return std::nullopt;
    return CentsRange{*start, *start - *loss, *start + *goal};
}

// The simulator's six-group rule: 6 of 37 numbers win, 44 stakes at most.
class GroupRule {
public:
    static constexpr std::size_t kOutcomes = 2;  // 0: "yes", 1: "no"

    explicit GroupRule(Amounts raw) : a_(rounded(raw)) {}

    Amount start() const { return a_.initial_balance; }

    void excursion(Amount balance, Excursion &events, const Limits &) const {
        constexpr double hit = static_cast<double>(group_rule::kNumbersPerGroup) / group_rule::kPockets;
        const Amount target = a_.initial_balance + a_.goal;
        const Amount floor = a_.initial_balance - a_.max_loss;
        double reached = 1.0, stakes = 0.0;
        Amount bet = stake(0);
        for (std::size_t counter = 0;; ++counter) {
            if (!(group_rule::can_stake(balance, floor, bet) && group_rule::short_of_goal(balance, target))) {
                events.absorbed(verdict(balance), balance, {reached, counter, stakes});
                return;
            }
            const Amount staked = group_rule::after_stake(balance, bet);
            const std::size_t spins = counter + 1;
            stakes += velmora::round2(bet).as_double();
            events.fresh(group_rule::after_hit(staked, bet), {reached * hit, spins, stakes}, false);
            reached *= 1.0 - hit;
            events.lost(staked, reached, spins);
            if (spins >= group_rule::kProgression.size()) {
                events.absorbed(verdict(staked), staked, {reached, spins, stakes});
                return;
            }
            balance = staked;
            bet = stake(spins);
            check_stake(bet);
        }
    }

    // Each hit after k losses is a move up that plays from floor + its k + 1
    // stakes; the rule has no fresh move down.
    SizeBound size_bound(const CancelFlag &cancel) const {
        const auto range = cents_range(a_);
        if (!range || !(a_.base_unit.as_double() > 0.0)) return {};
        Walk walk{range->start, range->target - 1, {}, std::nullopt};
        std::int64_t staked = 0;
        for (std::size_t spin = 0; spin < group_rule::kProgression.size(); ++spin) {
            cancel.poll();
            const Amount bet = stake(spin);
            const auto bet_cents = cents(bet), paid = cents(payout(bet));
            if (!bet_cents || !paid) break;
            staked += *bet_cents;
            if (range->floor + staked + 1 > walk.highest) break;
            walk.ups.push_back({*paid - staked, range->floor + staked + 1});
        }
        return bound(walk);
    }

    // The stake of an excursion's spin (from 1); stakes never fall along one.
    Amount stake_at(std::size_t spin) const { return stake(spin - 1); }

private:
    Amount stake(std::size_t spin) const { return group_rule::stake_at(spin, a_.base_unit); }
    static Amount payout(Amount bet) { return group_rule::hit_payout(bet); }
    std::size_t verdict(Amount balance) const {
        return group_rule::reached_goal(balance, a_.initial_balance + a_.goal) ? 0 : 1;
    }

    Amounts a_;
};

// fibo of the progression's position and the one before. Past the largest
// that a stake takes, a progression whose stakes round to nothing never
// reaches a stop; every walk along it ends there, well before 64 bits wrap.
constexpr std::uint64_t kLargestFibonacci = std::uint64_t{1} << 52;

struct Fibonacci {
    std::uint64_t previous = 0, current = 1;
    void advance() {
        const std::uint64_t next = current + previous;
        previous = current;
        current = next;
    }
};

// The live rule: three squares (12 of 37 numbers), stakes 3 x fibo(counter) x
// base unit, a win pays 9 x the stake of one square, the progression restarts
// after a win or after `reset` losses in a row, and the session stops at the
// goal, the loss limit or the table's stake limit per square.
class LiveRule {
public:
    static constexpr std::size_t kOutcomes = 4;  // Won, Lost, Table Limit, Tied
    static constexpr long long kNeverReset = -1;

    LiveRule(Amounts raw, long long reset, Amount table_limit)
        : a_(rounded(raw)), reset_(reset), table_limit_(table_limit) {}

    Amount start() const { return a_.initial_balance; }

    void excursion(Amount balance, Excursion &events, const Limits &limits) const {
        constexpr double win = static_cast<double>(live_rule::kNumbersCovered) / group_rule::kPockets;
        double reached = 1.0, stakes = 0.0;
        live_rule::Progression progression;
        Fibonacci fib;
        for (std::size_t spins = 0;; ++spins) {
            if (spins > limits.max_excursion_spins)
                throw LimitError("the stakes of these amounts never reach a limit: a session could go on for ever");
            const Amount bet = stake(fib.current);
            if (!plays_on(balance, bet)) {
                events.absorbed(outcome(balance, bet), balance, {reached, spins, stakes});
                return;
            }
            Amount staked = balance;
            live_rule::deduct_stake(staked, bet);
            stakes += velmora::round2(bet).as_double();
            Amount won = staked;
            live_rule::credit_win(won, payout(fib.current));
            events.fresh(won, {reached * win, spins + 1, stakes}, false);
            reached *= 1.0 - win;
            events.lost(staked, reached, spins + 1);
            progression.after_loss([&](std::int64_t losses) { return losses == reset_; });
            if (progression.position == live_rule::kFirstPosition) {
                events.fresh(staked, {reached, spins + 1, stakes}, true);
                return;
            }
            fib.advance();
            balance = staked;
        }
    }

    // A win after k losses is a move up, and `reset` losses in a row the one
    // move down; each plays from floor + its stakes, at stakes the table takes.
    // The walk stops where `stake` refuses, so it ends for any reset.
    SizeBound size_bound(const CancelFlag &cancel) const {
        const auto range = cents_range(a_);
        if (!range || !(a_.base_unit.as_double() > 0.0)) return {};
        Walk walk{range->start, range->target - 1, {}, std::nullopt};
        std::int64_t staked = 0;
        Fibonacci fib;
        for (long long spin = 1; reset_ < 1 || spin <= reset_; ++spin, fib.advance()) {
            cancel.poll();
            if (fib.current > kLargestFibonacci) break;
            if (!holds(9.0 * static_cast<double>(fib.current) * a_.base_unit.as_double())) break;
            const Amount bet = live_rule::stake(fib_amount(fib.current), a_.base_unit);
            const auto bet_cents = cents(bet), paid = cents(payout(fib.current));
            if (!bet_cents || !paid || !(table_limit_ >= per_square(bet))) break;
            staked += *bet_cents;
            if (range->floor + staked + 1 > walk.highest) break;
            walk.ups.push_back({*paid - staked, range->floor + staked + 1});
            if (spin == reset_) walk.down = Step{staked, range->floor + staked + 1};
        }
        return bound(walk);
    }

    // The stake of an excursion's spin (from 1); stakes never fall along one.
    Amount stake_at(std::size_t spin) const {
        Fibonacci fib;
        for (std::size_t k = 1; k < spin; ++k) fib.advance();
        return stake(fib.current);
    }

private:
    static Amount fib_amount(std::uint64_t fib) { return Amount::integer(static_cast<std::int64_t>(fib)); }

    // The stake of the round; bounded before the multiplication so that the
    // payout (9 x fibo) cannot overflow either.
    Amount stake(std::uint64_t fib) const {
        if (!holds(9.0 * static_cast<double>(fib) * a_.base_unit.as_double()))
            throw LimitError("the stakes of these amounts grow beyond what the exact engine can hold");
        if (fib > kLargestFibonacci)  // stakes that stay 0 never reach a limit
            throw LimitError("with these amounts the progression never reaches a stop: a session would not end");
        return live_rule::stake(fib_amount(fib), a_.base_unit);
    }

    Amount payout(std::uint64_t fib) const { return live_rule::payout(fib_amount(fib), a_.base_unit); }
    static Amount per_square(Amount bet) { return live_rule::per_square(bet); }

    // The session's own steps, so that a NaN amount stops it as there.
    bool plays_on(Amount balance, Amount bet) const {
        return live_rule::plays_on(a_, balance, bet, [&] { return table_limit_; });
    }
    std::size_t outcome(Amount balance, Amount bet) const {
        return static_cast<std::size_t>(live_rule::outcome(a_, balance, bet, [&] { return table_limit_; }));
    }

    Amounts a_;
    long long reset_;
    Amount table_limit_;
};

}  // namespace odds
