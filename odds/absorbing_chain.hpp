// Exact answers of an absorbing Markov chain over "fresh" session states (the
// balance when the progression stands at its start). Each fresh state's
// excursion ends in another fresh state or in an absorbing outcome; the
// values sought (outcome probabilities, expected spins, expected final
// balance) satisfy x = A x + c, solved here directly.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "amount.hpp"

namespace odds {

using velmora::Amount;

// What the engine may spend before it refuses with a clear error.
struct Limits {
    std::size_t max_states = 300'000;
    std::size_t max_excursion_spins = 100'000;
    double max_band_work = 3e9;  // multiply-adds of the banded elimination
};

class LimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

struct Key {
    bool is_int;
    std::uint64_t bits;
    bool operator==(const Key &) const = default;
};

struct KeyHash {
    std::size_t operator()(const Key &key) const noexcept {
        return std::hash<std::uint64_t>{}(key.bits * 0x9e3779b97f4a7c15ULL + key.is_int);
    }
};

inline Key key_of(Amount a) noexcept {
    return {a.is_int, a.is_int ? static_cast<std::uint64_t>(a.i) : std::bit_cast<std::uint64_t>(a.f)};
}

// Orders states by value; an int before the float of the same value (an int
// state may move to that float, never back).
inline bool before(Amount a, Amount b) noexcept {
    const double x = a.as_double(), y = b.as_double();
    if (x != y) return x < y;
    return a.is_int && !b.is_int;
}

}  // namespace detail

// `Rule` gives `Amount start() const` and
// `void excursion(Amount fresh_balance, Excursion<Outcomes> &events, const Limits &) const`.
template <std::size_t Outcomes, class Rule>
Answer<Outcomes> solve(const Rule &rule, const Limits &limits) {
    constexpr std::size_t kColumns = Outcomes + 2;
    using Row = std::array<double, kColumns>;
    struct Move {
        std::uint32_t target;
        double probability;
    };

    std::unordered_map<detail::Key, std::uint32_t, detail::KeyHash> index;
    std::vector<Amount> balances;
    std::vector<std::vector<Move>> moves;
    std::vector<Row> constants;
    std::deque<std::uint32_t> pending;

    auto state_of = [&](Amount balance) -> std::uint32_t {
        auto [at, inserted] = index.try_emplace(detail::key_of(balance), static_cast<std::uint32_t>(balances.size()));
        if (inserted) {
            if (balances.size() >= limits.max_states)
                throw LimitError("these amounts need more than " + std::to_string(limits.max_states) +
                                 " session states; the exact engine stops there");
            balances.push_back(balance);
            moves.emplace_back();
            constants.emplace_back();
            pending.push_back(at->second);
        }
        return at->second;
    };

    class Collector final : public Excursion<Outcomes> {
    public:
        Collector(decltype(state_of) &state, std::vector<Move> &out, Row &row) : state_(state), out_(out), row_(row) {}
        void fresh(Amount balance, double probability, std::size_t spins) override {
            out_.push_back({state_(balance), probability});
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
    };

    const std::uint32_t start = state_of(rule.start());
    while (!pending.empty()) {
        const std::uint32_t at = pending.front();
        pending.pop_front();
        std::vector<Move> out;
        Row row{};
        Collector collector(state_of, out, row);
        rule.excursion(balances[at], collector, limits);
        moves[at] = std::move(out);  // state_of may have grown the vectors meanwhile
        constants[at] = row;
    }

    // Sort by balance; a chain whose moves all go up is solved from the top.
    const std::size_t n = balances.size();
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t k = 0; k < n; ++k) order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return detail::before(balances[a], balances[b]); });
    std::vector<std::uint32_t> rank(n);
    for (std::uint32_t k = 0; k < n; ++k) rank[order[k]] = k;

    std::size_t lower = 0, upper = 0;
    for (std::uint32_t s = 0; s < n; ++s)
        for (const Move &move : moves[s]) {
            const auto from = static_cast<std::ptrdiff_t>(rank[s]), to = static_cast<std::ptrdiff_t>(rank[move.target]);
            if (to < from) lower = std::max(lower, static_cast<std::size_t>(from - to));
            if (to > from) upper = std::max(upper, static_cast<std::size_t>(to - from));
        }

    std::vector<Row> x(n);
    if (lower == 0) {
        for (std::size_t r = n; r-- > 0;) {
            const std::uint32_t s = order[r];
            Row value = constants[s];
            double stay = 0.0;
            for (const Move &move : moves[s]) {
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
        if (work > limits.max_band_work)
            throw LimitError("these amounts would need about " + std::to_string(static_cast<long long>(work)) +
                             " steps of elimination; the exact engine stops at " +
                             std::to_string(static_cast<long long>(limits.max_band_work)));
        // Band storage of I - A: row r holds columns r - lower .. r + upper.
        const std::size_t width = lower + upper + 1;
        std::vector<double> band(n * width, 0.0);
        auto at = [&](std::size_t r, std::size_t c) -> double & { return band[r * width + (c + lower - r)]; };
        for (std::size_t r = 0; r < n; ++r) {
            at(r, r) = 1.0;
            const std::uint32_t s = order[r];
            for (const Move &move : moves[s]) at(r, rank[move.target]) -= move.probability;
            x[r] = constants[s];
        }
        // Elimination without pivoting: I - A of a transient chain is an M-matrix.
        for (std::size_t k = 0; k < n; ++k) {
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
