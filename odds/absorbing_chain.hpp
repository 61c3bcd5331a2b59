// Exact answers of an absorbing Markov chain over "fresh" session states (the
// balance when the progression stands at its start). Each fresh state's
// excursion ends in another fresh state or in an absorbing outcome; the
// values sought (outcome probabilities, expected spins, expected final
// balance) satisfy x = A x + c, solved here directly.
//
// The solve is plain C++ that may run on any thread: it polls a cancel flag
// between states and between rows of the elimination, and charges every
// table that grows with the states to a memory budget before it grows.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "amount.hpp"
#include "cancel.hpp"
#include "limits.hpp"
#include "size_bound.hpp"
#include "state_index.hpp"

namespace odds {

using velmora::Amount;

// Values per state: the outcome probabilities, then expected spins and
// expected final balance.
template <std::size_t Outcomes>
struct Answer {
    std::array<double, Outcomes> outcome{};
    double spins = 0.0;
    double final_balance = 0.0;
    std::size_t states = 0;
};

// Receives the events of one excursion.
template <std::size_t Outcomes>
class Excursion {
public:
    virtual ~Excursion() = default;
    virtual void fresh(Amount balance, double probability, std::size_t spins) = 0;
    virtual void absorbed(std::size_t outcome, Amount final_balance, double probability, std::size_t spins) = 0;
};

namespace detail {

// Orders states by value; an int before the float of the same value (an int
// state may move to that float, never back).
inline bool before(Amount a, Amount b) noexcept {
    const double x = a.as_double(), y = b.as_double();
    if (x != y) return x < y;
    return a.is_int && !b.is_int;
}

}  // namespace detail

// `Rule` gives `Amount start() const`, `SizeBound size_bound() const` and
// `void excursion(Amount fresh_balance, Excursion<Outcomes> &events, const Limits &) const`.
template <std::size_t Outcomes, class Rule>
Answer<Outcomes> solve(const Rule &rule, const Limits &limits, const CancelFlag &cancel) {
    constexpr std::size_t kColumns = Outcomes + 2;
    using Row = std::array<double, kColumns>;
    struct Move {
        std::uint32_t target;
        double probability;
    };
    // What every state holds, whatever its moves: its balance, constants,
    // first move, rank twice, solution and index slots.
    constexpr double kBytesPerState = sizeof(Amount) + 2 * sizeof(Row) + sizeof(std::size_t) +
                                      2 * sizeof(std::uint32_t) + StateIndex::kBytesPerState;
    const std::size_t max_states = std::min<std::size_t>(limits.max_states, 0xfffffffeu);  // ids are 32 bits

    // Amounts far beyond a limit are refused before anything is built.
    const SizeBound at_least = rule.size_bound();
    if (at_least.states > static_cast<double>(max_states)) refuse_states(max_states);
    if (at_least.band_below > 0.0) {
        const double work = at_least.states * at_least.band_below * (at_least.band_above + 1.0);
        if (work > limits.max_band_work) refuse_work(work, limits.max_band_work);
    }
    const double band_bytes =
        at_least.band_below > 0.0 ? (at_least.band_below + at_least.band_above + 1.0) * sizeof(double) : 0.0;
    const double bytes = at_least.states * (kBytesPerState + band_bytes) + at_least.moves * sizeof(Move);
    if (bytes > static_cast<double>(limits.max_bytes)) refuse_bytes(bytes, limits.max_bytes);

    MemoryBudget budget(limits.max_bytes);
    StateIndex index;
    std::vector<Amount> balances;
    std::vector<Row> constants;
    std::vector<std::size_t> first_move{0};  // the moves of state s are moves[first_move[s] .. first_move[s + 1])
    std::vector<Move> moves;
    const auto expected = static_cast<std::size_t>(at_least.states);
    index.expect(expected, budget, cancel);
    budget.reserve(balances, expected);
    budget.reserve(constants, expected);
    budget.reserve(first_move, expected + 1);
    budget.reserve(moves, static_cast<std::size_t>(at_least.moves));

    auto state_of = [&](Amount balance) -> std::uint32_t {
        const auto next = static_cast<std::uint32_t>(balances.size());
        const auto [id, added] = index.find_or_add(balance, next, budget, cancel);
        if (added) {
            if (balances.size() >= max_states) refuse_states(max_states);
            budget.reserve(balances, balances.size() + 1);
            balances.push_back(balance);
        }
        return id;
    };

    class Collector final : public Excursion<Outcomes> {
    public:
        Collector(decltype(state_of) &state, std::vector<Move> &out, Row &row, MemoryBudget &budget)
            : state_(state), out_(out), row_(row), budget_(budget) {}
        void fresh(Amount balance, double probability, std::size_t spins) override {
            const std::uint32_t target = state_(balance);
            budget_.reserve(out_, out_.size() + 1);
            out_.push_back({target, probability});
            row_[Outcomes] += probability * static_cast<double>(spins);
        }
        void absorbed(std::size_t outcome, Amount final_balance, double probability, std::size_t spins) override {
            row_[outcome] += probability;
            row_[Outcomes] += probability * static_cast<double>(spins);
            row_[Outcomes + 1] += probability * final_balance.as_double();
        }

    private:
        decltype(state_of) &state_;
        std::vector<Move> &out_;
        Row &row_;
        MemoryBudget &budget_;
    };

    // States are numbered as they are found, so exploring them in number order
    // is a breadth-first search.
    const std::uint32_t start = state_of(rule.start());
    for (std::size_t at = 0; at < balances.size(); ++at) {
        cancel.poll();
        Row row{};
        Collector collector(state_of, moves, row, budget);
        rule.excursion(balances[at], collector, limits);
        budget.reserve(constants, at + 1);
        constants.push_back(row);
        budget.reserve(first_move, at + 2);
        first_move.push_back(moves.size());
    }
    const std::size_t n = balances.size();
    auto moves_of = [&](std::size_t s) {
        struct Range {
            const Move *first, *last;
            const Move *begin() const { return first; }
            const Move *end() const { return last; }
        };
        return Range{moves.data() + first_move[s], moves.data() + first_move[s + 1]};
    };

    // Sort by balance; a chain whose moves all go up is solved from the top.
    std::vector<std::uint32_t> order, rank;
    budget.reserve(order, n);
    budget.reserve(rank, n);
    order.resize(n);
    rank.resize(n);
    for (std::uint32_t k = 0; k < n; ++k) order[k] = k;
    std::size_t compared = 0;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if ((++compared & 0xffff) == 0) cancel.poll();
        return detail::before(balances[a], balances[b]);
    });
    for (std::uint32_t k = 0; k < n; ++k) rank[order[k]] = k;

    std::size_t lower = 0, upper = 0;
    for (std::uint32_t s = 0; s < n; ++s)
        for (const Move &move : moves_of(s)) {
            const auto from = static_cast<std::ptrdiff_t>(rank[s]), to = static_cast<std::ptrdiff_t>(rank[move.target]);
            if (to < from) lower = std::max(lower, static_cast<std::size_t>(from - to));
            if (to > from) upper = std::max(upper, static_cast<std::size_t>(to - from));
        }

    std::vector<Row> x;
    budget.reserve(x, n);
    x.resize(n);
    if (lower == 0) {
        for (std::size_t r = n; r-- > 0;) {
            cancel.poll();
            const std::uint32_t s = order[r];
            Row value = constants[s];
            double stay = 0.0;
            for (const Move &move : moves_of(s)) {
                if (rank[move.target] == r) {
                    stay += move.probability;
                    continue;
                }
                for (std::size_t c = 0; c < kColumns; ++c) value[c] += move.probability * x[rank[move.target]][c];
            }
            if (stay >= 1.0) throw LimitError("a session from these amounts never ends");
            for (std::size_t c = 0; c < kColumns; ++c) x[r][c] = value[c] / (1.0 - stay);
        }
    } else {
        const double work = static_cast<double>(n) * static_cast<double>(lower) * static_cast<double>(upper + 1);
        if (work > limits.max_band_work) refuse_work(work, limits.max_band_work);
        // Band storage of I - A: row r holds columns r - lower .. r + upper.
        const std::size_t width = lower + upper + 1;
        std::vector<double> band;
        budget.reserve(band, n * width);
        band.resize(n * width, 0.0);
        auto at = [&](std::size_t r, std::size_t c) -> double & { return band[r * width + (c + lower - r)]; };
        for (std::size_t r = 0; r < n; ++r) {
            at(r, r) = 1.0;
            const std::uint32_t s = order[r];
            for (const Move &move : moves_of(s)) at(r, rank[move.target]) -= move.probability;
            x[r] = constants[s];
        }
        // Elimination without pivoting: I - A of a transient chain is an M-matrix.
        for (std::size_t k = 0; k < n; ++k) {
            cancel.poll();
            const double pivot = at(k, k);
            if (!(pivot > 0.0)) throw LimitError("a session from these amounts never ends");
            const std::size_t last_row = std::min(n - 1, k + lower), last_column = std::min(n - 1, k + upper);
            for (std::size_t r = k + 1; r <= last_row; ++r) {
                const double entry = at(r, k);
                if (entry == 0.0) continue;
                const double factor = entry / pivot;
                at(r, k) = 0.0;
                for (std::size_t c = k + 1; c <= last_column; ++c) at(r, c) -= factor * at(k, c);
                for (std::size_t c = 0; c < kColumns; ++c) x[r][c] -= factor * x[k][c];
            }
        }
        for (std::size_t r = n; r-- > 0;) {
            cancel.poll();
            const std::size_t last_column = std::min(n - 1, r + upper);
            for (std::size_t c = r + 1; c <= last_column; ++c) {
                const double entry = at(r, c);
                if (entry == 0.0) continue;
                for (std::size_t v = 0; v < kColumns; ++v) x[r][v] -= entry * x[c][v];
            }
            for (std::size_t v = 0; v < kColumns; ++v) x[r][v] /= at(r, r);
        }
    }

    Answer<Outcomes> answer;
    const Row &first = x[rank[start]];
    for (std::size_t c = 0; c < Outcomes; ++c) answer.outcome[c] = first[c];
    answer.spins = first[Outcomes];
    answer.final_balance = first[Outcomes + 1];
    answer.states = n;
    return answer;
}

}  // namespace odds
