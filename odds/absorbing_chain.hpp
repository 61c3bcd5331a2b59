// Exact answers of a rule's absorbing chain: the values sought per state
// satisfy x = A x + c, solved here directly. `solve` gives the outcome
// probabilities, expected spins and expected final balance; `statistics`
// adds the spread of spins, the stakes, and the distributions of the final
// balance, the largest stake and the progression's reset.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "chain.hpp"
#include "linear_system.hpp"

namespace odds {

template <std::size_t Outcomes>
struct Answer {
    std::array<double, Outcomes> outcome{};
    double spins = 0.0;
    double final_balance = 0.0;
    std::size_t states = 0;
};

namespace detail {

// Per state (by rank): the outcome probabilities, then expected spins and
// expected final balance and, with `Extra` more columns, what `extra` adds.
template <std::size_t Outcomes, std::size_t Extra = 0, class Add = std::nullptr_t>
std::vector<std::array<double, Outcomes + 2 + Extra>> basic_columns(const Chain &chain, MemoryBudget &budget,
                                                                    Add extra = nullptr) {
    std::vector<std::array<double, Outcomes + 2 + Extra>> x;
    budget.reserve(x, chain.size());
    x.resize(chain.size());
    for (std::size_t r = 0; r < chain.size(); ++r) {
        const std::uint32_t s = chain.order[r];
        auto &row = x[r];
        for (const Chain::Move &move : chain.moves(s)) row[Outcomes] += move.probability * move.spins();
        for (const Chain::Ending &end : chain.endings(s)) {
            row[end.outcome] += end.probability;
            row[Outcomes] += end.probability * end.spins();
            row[Outcomes + 1] += end.probability * end.final_balance;
        }
        if constexpr (Extra > 0) extra(s, row);
    }
    return x;
}

}  // namespace detail

template <std::size_t Outcomes, class Rule>
Answer<Outcomes> solve(const Rule &rule, const Limits &limits, const CancelFlag &cancel = CancelFlag()) {
    MemoryBudget budget(limits.max_bytes);
    const Chain chain = explore(rule, limits, cancel, budget, Outcomes + 2);
    auto x = detail::basic_columns<Outcomes>(chain, budget);
    odds::solve(chain, detail::keep_all, x, limits, budget, cancel);
    Answer<Outcomes> answer;
    const auto &first = x[chain.rank[chain.start]];
    for (std::size_t c = 0; c < Outcomes; ++c) answer.outcome[c] = first[c];
    answer.spins = first[Outcomes];
    answer.final_balance = first[Outcomes + 1];
    answer.states = chain.size();
    return answer;
}

template <std::size_t Outcomes>
struct Statistics {
    Answer<Outcomes> answer;
    double spins_sd = 0.0;
    double expected_staked = 0.0;
    double spins_times_final_balance = 0.0;                          // E[T F]: with the means, their covariance
    std::map<std::pair<std::size_t, double>, double> final_balance;  // (outcome, amount): probability
    std::vector<std::pair<double, double>> largest_stake;            // (stake, probability), stakes rising
    double p_reset = 0.0;
};

// The chance that a session ever takes one of the excursions that `taken`
// picks (of moves: `taken(move)`; of endings: `taken(ending)`). Its tables
// are freed on return, so it charges a copy of the budget.
template <class Taken>
double chance_of_ever(const Chain &chain, Taken taken, const Limits &limits, MemoryBudget budget,
                      const CancelFlag &cancel) {
    std::vector<std::array<double, 1>> x;
    budget.reserve(x, chain.size());
    x.assign(chain.size(), {0.0});
    for (std::size_t r = 0; r < chain.size(); ++r) {
        for (const Chain::Move &move : chain.moves(chain.order[r]))
            if (taken(move)) x[r][0] += move.probability;
        for (const Chain::Ending &end : chain.endings(chain.order[r]))
            if (taken(end)) x[r][0] += end.probability;
    }
    solve(chain, [&](const Chain::Move &move) { return taken(move); }, x, limits, budget, cancel);
    return x[chain.rank[chain.start]][0];
}

namespace detail {

// Per state, E[T^2] and E[T F] (T the spins, F the final balance): an
// excursion of t spins to a state with T' and F' left adds t^2 + 2 t E[T']
// to E[T'^2] and t E[F'] to E[T' F']; an ending adds t^2 and t f. `x` holds
// E[T'] in column `spins_column` and E[F'] in the one after.
template <class Columns>
std::vector<std::array<double, 2>> spin_moments(const Chain &chain, const Columns &x, std::size_t spins_column,
                                                const Limits &limits, MemoryBudget &budget, const CancelFlag &cancel) {
    const std::size_t n = chain.size();
    std::vector<std::array<double, 2>> moments;
    budget.reserve(moments, n);
    moments.assign(n, {0.0, 0.0});
    for (std::size_t r = 0; r < n; ++r) {
        const std::uint32_t s = chain.order[r];
        for (const Chain::Move &move : chain.moves(s)) {
            const auto &left = x[chain.rank[move.target]];
            moments[r][0] += move.probability * move.spins() * (move.spins() + 2.0 * left[spins_column]);
            moments[r][1] += move.probability * move.spins() * left[spins_column + 1];
        }
        for (const Chain::Ending &end : chain.endings(s)) {
            moments[r][0] += end.probability * end.spins() * end.spins();
            moments[r][1] += end.probability * end.spins() * end.final_balance;
        }
    }
    solve(chain, keep_all, moments, limits, budget, cancel);
    return moments;
}

// Each ending's final balance weighted by the visits of its state; answers
// the spins of the longest excursion.
template <class FinalBalance>
std::uint32_t final_balances(const Chain &chain, const std::vector<double> &visits, FinalBalance &distribution) {
    std::uint32_t longest = 0;
    for (std::size_t r = 0; r < chain.size(); ++r) {
        for (const Chain::Ending &end : chain.endings(chain.order[r])) {
            distribution[{end.outcome, end.final_balance}] += visits[r] * end.probability;
            longest = std::max(longest, end.spins());
        }
        for (const Chain::Move &move : chain.moves(chain.order[r])) longest = std::max(longest, move.spins());
    }
    return longest;
}

// The largest stake of a session is the stake of its longest excursion's
// last spin; equal stakes of the progression are one level.
template <class Rule>
std::vector<std::pair<double, double>> largest_stakes(const Rule &rule, const Chain &chain, std::uint32_t longest,
                                                      const Limits &limits, const MemoryBudget &budget,
                                                      const CancelFlag &cancel) {
    std::vector<std::pair<double, double>> levels;
    double reached_next = 0.0;
    for (std::uint32_t spins = longest; spins >= 1; --spins) {
        const double stake = rule.stake_at(spins).as_double();
        if (spins > 1 && rule.stake_at(spins - 1).as_double() == stake) continue;
        const double reached = chance_of_ever(
            chain, [spins](const auto &event) { return event.spins() >= spins; }, limits, budget, cancel);
        levels.insert(levels.begin(), {stake, reached - reached_next});
        reached_next = reached;
    }
    if (1.0 - reached_next > 0.0) levels.insert(levels.begin(), {0.0, 1.0 - reached_next});
    return levels;
}

inline double chance_of_a_reset(const Chain &chain, const Limits &limits, const MemoryBudget &budget,
                                const CancelFlag &cancel) {
    return chance_of_ever(
        chain,
        [](const auto &event) {
            if constexpr (std::is_same_v<std::decay_t<decltype(event)>, Chain::Move>) return event.reset();
            return false;
        },
        limits, budget, cancel);
}

}  // namespace detail

template <std::size_t Outcomes, class Rule>
Statistics<Outcomes> statistics(const Rule &rule, const Limits &limits, const CancelFlag &cancel) {
    MemoryBudget budget(limits.max_bytes);
    // The solution and the spins' second moments are held beside a band.
    const Chain chain = explore(rule, limits, cancel, budget, Outcomes + 5);
    Statistics<Outcomes> result;
    std::uint32_t longest = 0;
    {
        // The solve's tables are freed before the chances below build theirs.
        MemoryBudget solving = budget;
        auto x = detail::basic_columns<Outcomes, 1>(
            chain, solving, [&](std::uint32_t s, auto &row) { row[Outcomes + 2] = chain.staked[s]; });
        odds::solve(chain, detail::keep_all, x, limits, solving, cancel);
        const auto moments = detail::spin_moments(chain, x, Outcomes, limits, solving, cancel);

        const std::size_t first = chain.rank[chain.start];
        for (std::size_t c = 0; c < Outcomes; ++c) result.answer.outcome[c] = x[first][c];
        result.answer.spins = x[first][Outcomes];
        result.answer.final_balance = x[first][Outcomes + 1];
        result.answer.states = chain.size();
        result.expected_staked = x[first][Outcomes + 2];
        result.spins_sd = std::sqrt(std::max(0.0, moments[first][0] - result.answer.spins * result.answer.spins));
        result.spins_times_final_balance = moments[first][1];
        longest = detail::final_balances(chain, visits(chain, limits, solving, cancel), result.final_balance);
    }
    result.largest_stake = detail::largest_stakes(rule, chain, longest, limits, budget, cancel);
    result.p_reset = detail::chance_of_a_reset(chain, limits, budget, cancel);
    return result;
}

}  // namespace odds
