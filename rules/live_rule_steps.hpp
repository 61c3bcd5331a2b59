// The live rule's steps, over any number type: a native amount for the exact
// engine, an interpreter number for the live session. `Number` gives
// `Number::integer(k)`, + - * += -=, comparisons, `round2(x)` and
// `divided_by(x, k)`; the caller brings what it must look up itself: the
// Fibonacci number of the progression's position and the table's limit.
#pragma once

#include <cstdint>

namespace velmora::live_rule {

// A round bets on three squares (corner bets of four numbers each), one
// stack of fibo x base unit on each; a winning square pays 8 to 1, so the
// stack comes back nine times.
inline constexpr int kSquares = 3;
inline constexpr int kNumbersCovered = 4 * kSquares;
inline constexpr int kReturnPerStack = 9;

// The progression's position after a win or a reset.
inline constexpr std::int64_t kFirstPosition = 1;

enum class Outcome { Won, Lost, TableLimit, Tied };

// The amounts after the session's first rounding.
template <class Number>
struct Amounts {
    Number base_unit, initial_balance, goal, max_loss;
};

template <class Number>
Number first_stake(const Number &base_unit) {
    return round2(Number::integer(kSquares) * base_unit);
}

// The stake of the next round from fibo(position).
template <class Number>
Number stake(const Number &fib, const Number &base_unit) {
    return round2((Number::integer(kSquares) * fib) * base_unit);
}

// What a win brings back for a round staked at fibo(position).
template <class Number>
Number payout(const Number &fib, const Number &base_unit) {
    return round2((Number::integer(kReturnPerStack) * fib) * base_unit);
}

template <class Number>
Number per_square(const Number &bet) {
    return round2(divided_by(bet, kSquares));
}

// The chips go down: the stake, rounded, leaves the balance.
template <class Number>
void deduct_stake(Number &balance, const Number &bet) {
    balance -= round2(bet);
    balance = round2(balance);
}

template <class Number>
void credit_win(Number &balance, const Number &won) {
    balance += won;
    balance = round2(balance);
}

// The round loop's test; `table_limit()` is asked only when the balance
// allows another round.
template <class Number, class TableLimit>
bool plays_on(const Amounts<Number> &a, const Number &balance, const Number &bet, TableLimit &&table_limit) {
    return balance >= (a.initial_balance - a.max_loss) + bet && balance < a.initial_balance + a.goal &&
           per_square(bet) <= table_limit();
}

template <class Number, class TableLimit>
Outcome outcome(const Amounts<Number> &a, const Number &balance, const Number &bet, TableLimit &&table_limit) {
    if (balance >= a.initial_balance + a.goal) return Outcome::Won;
    if (balance < (a.initial_balance - a.max_loss) + round2(bet) && balance != a.initial_balance) return Outcome::Lost;
    if (per_square(bet) > table_limit()) return Outcome::TableLimit;
    return Outcome::Tied;
}

// The position in the Fibonacci progression and the losses in a row; it
// restarts after a win, or after `reset` losses in a row.
struct Progression {
    std::int64_t position = kFirstPosition;
    std::int64_t losses = 0;

    void after_win() noexcept {
        losses = 0;
        position = kFirstPosition;
    }

    // `reset_reached(losses)` says whether that many losses in a row restart it.
    template <class ResetReached>
    void after_loss(ResetReached &&reset_reached) {
        ++position;
        ++losses;
        if (reset_reached(losses)) {
            losses = 0;
            position = kFirstPosition;
        }
    }
};

}  // namespace velmora::live_rule
