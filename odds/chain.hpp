// The absorbing Markov chain of a rule over "fresh" session states (the
// balance when the progression stands at its start), built by exploring each
// fresh state's excursion: it ends in another fresh state (a move) or in an
// outcome of the session (an ending).
//
// The exploration is plain C++ that may run on any thread: it polls a cancel
// flag between states and charges every table that grows with the states to a
// memory budget before it grows. Amounts far beyond a limit are refused
// before anything is built.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "amount.hpp"
#include "cancel.hpp"
#include "limits.hpp"
#include "size_bound.hpp"
#include "state_index.hpp"

namespace odds {

using velmora::Amount;

// What an excursion reports of each way it ends.
struct Event {
    double probability;
    std::size_t spins;  // spins of the excursion
    double staked;      // the stakes of those spins together
};

// Receives the events of one excursion.
class Excursion {
public:
    virtual ~Excursion() = default;
    virtual void fresh(Amount balance, Event event, bool reset) = 0;
    virtual void absorbed(std::size_t outcome, Amount final_balance, Event event) = 0;
    // A spin lost inside the excursion: the balance after it and the chance to
    // get there. The excursion may still end or restart at that spin.
    virtual void lost(Amount, double, std::size_t) {}
};

struct Chain {
    // A move as the solves read it; the chain holds only its target.
    struct Move {
        double probability;
        std::uint32_t target;
        std::uint32_t spin_count;
        bool restarted;
        std::uint32_t spins() const { return spin_count; }
        bool reset() const { return restarted; }
    };
    struct Ending {
        double probability;
        double final_balance;
        std::uint32_t spin_count;
        std::uint32_t outcome;
        std::uint32_t spins() const { return spin_count; }
    };
    template <class Item>
    struct Range {
        const Item *first, *last;
        const Item *begin() const { return first; }
        const Item *end() const { return last; }
    };

    // The k-th move of a state ends its excursion at spin k (from 1), but a
    // state's last move may be a restart at the spin of the move before, and
    // the chance of a move depends on its spins alone (see `explore`), so
    // each move is held as its target.
    class Moves {
    public:
        class iterator {
        public:
            iterator(const Chain &chain, const std::uint32_t *target, std::uint32_t spins, const std::uint32_t *restart)
                : chain_(&chain), target_(target), spins_(spins), restart_(restart) {}
            Move operator*() const {
                if (target_ == restart_) return {chain_->restart_chance[spins_ - 1], *target_, spins_ - 1, true};
                return {chain_->move_chance[spins_], *target_, spins_, false};
            }
            iterator &operator++() {
                ++target_;
                ++spins_;
                return *this;
            }
            bool operator!=(const iterator &other) const { return target_ != other.target_; }

        private:
            const Chain *chain_;
            const std::uint32_t *target_;
            std::uint32_t spins_;
            const std::uint32_t *restart_;  // the restart among the targets, or none
        };
        iterator begin() const { return {chain_, first_, 1, restart_}; }
        iterator end() const { return {chain_, last_, 0, restart_}; }

        const Chain &chain_;
        const std::uint32_t *first_, *last_, *restart_;
    };

    std::vector<double> staked;  // expected stakes of each state's excursion
    std::vector<std::size_t> first_move{0}, first_ending{0};
    std::vector<std::uint32_t> all_targets;
    std::vector<std::uint8_t> ends_in_restart;                  // per state: its last move is a restart
    std::vector<double> move_chance{0.0}, restart_chance{0.0};  // by spins
    std::vector<Ending> all_endings;
    std::vector<std::uint32_t> order, rank;  // states by balance, and each state's place there
    std::size_t lower = 0, upper = 0;        // the farthest move down and up, in ranks
    std::uint32_t start = 0;

    std::size_t size() const { return staked.size(); }
    Moves moves(std::size_t s) const {
        const std::uint32_t *first = all_targets.data() + first_move[s], *last = all_targets.data() + first_move[s + 1];
        return {*this, first, last, ends_in_restart[s] != 0 ? last - 1 : nullptr};
    }
    Range<Ending> endings(std::size_t s) const {
        return {all_endings.data() + first_ending[s], all_endings.data() + first_ending[s + 1]};
    }
};

namespace detail {

// Orders states by value; an int before the float of the same value (an int
// state may move to that float, never back).
inline bool before(Amount a, Amount b) noexcept {
    const double x = a.as_double(), y = b.as_double();
    if (x != y) return x < y;
    return a.is_int && !b.is_int;
}

// The band of I - A that a solve holds, when it is needed: the side above
// the diagonal for every state, and a window of rows as wide as the band.
inline double band_bytes(double states, double below, double above) {
    if (!(below > 0.0)) return 0.0;
    return (states * (above + 1.0) + std::min(states, below + 1.0) * (below + above + 1.0)) * sizeof(double);
}

// The fewest bytes the engine holds at once for a chain of at least `size`,
// solved with `columns` per state. Every state keeps its stakes, first move
// and ending and restart flag; while exploring it also holds its index
// slots, and while solving its ranks, its solution row and the band.
inline double bytes_at_least(const SizeBound &size, std::size_t columns) {
    const double kept = size.states * (sizeof(double) + 2 * sizeof(std::size_t) + sizeof(std::uint8_t)) +
                        size.moves * sizeof(std::uint32_t);
    const double exploring = size.states * StateIndex::kBytesPerState;
    const double solving = size.states * (2 * sizeof(std::uint32_t) + static_cast<double>(columns) * sizeof(double)) +
                           band_bytes(size.states, size.band_below, size.band_above);
    return kept + std::max(exploring, solving);
}

}  // namespace detail

namespace detail {

// Refuses, before anything is built, amounts whose chain would need more
// states, elimination work or bytes than the limits allow.
inline void refuse_beyond_limits(const SizeBound &at_least, const Limits &limits, std::size_t columns,
                                 std::size_t max_states) {
    if (at_least.states > static_cast<double>(max_states)) refuse_states(max_states);
    if (at_least.band_below > 0.0) {
        const double work = at_least.states * at_least.band_below * (at_least.band_above + 1.0);
        if (work > limits.max_band_work) refuse_work(work, limits.max_band_work);
    }
    const double bytes = bytes_at_least(at_least, columns);
    if (bytes > static_cast<double>(limits.max_bytes)) refuse_bytes(bytes, limits.max_bytes);
}

// Room for the states and moves the size bound promises at least.
inline void reserve_at_least(Chain &chain, StateIndex &index, const SizeBound &at_least, MemoryBudget &budget,
                             const CancelFlag &cancel) {
    const auto expected = static_cast<std::size_t>(at_least.states);
    index.expect(expected, budget, cancel);
    budget.reserve(chain.staked, expected);
    budget.reserve(chain.first_move, expected + 1);
    budget.reserve(chain.first_ending, expected + 1);
    budget.reserve(chain.ends_in_restart, expected);
    budget.reserve(chain.all_targets, static_cast<std::size_t>(at_least.moves));
}

// The number of a fresh state's balance, numbered as found; refused past `max_states`.
class StateNumbers {
public:
    StateNumbers(StateIndex &index, std::size_t max_states, MemoryBudget &budget, const CancelFlag &cancel)
        : index_(index), max_states_(max_states), budget_(budget), cancel_(cancel) {}
    std::uint32_t operator()(Amount balance) const {
        const auto [id, added] = index_.find_or_add(balance, budget_, cancel_);
        if (added && index_.size() > max_states_) refuse_states(max_states_);
        return id;
    }

private:
    StateIndex &index_;
    std::size_t max_states_;
    MemoryBudget &budget_;
    const CancelFlag &cancel_;
};

// Writes one excursion's moves and endings into the chain.
class Collector final : public Excursion {
public:
    Collector(const StateNumbers &state, Chain &chain, MemoryBudget &budget)
        : state_(state), chain_(chain), budget_(budget) {}
    void fresh(Amount balance, Event event, bool reset) override {
        const std::size_t made = chain_.all_targets.size() - chain_.first_move.back();
        if (restarted_ || event.spins != (reset ? made : made + 1) || event.spins == 0)
            throw std::logic_error("an excursion's moves must come one a spin, a restart last");
        record(reset ? chain_.restart_chance : chain_.move_chance, event);
        const std::uint32_t target = state_(balance);
        budget_.reserve(chain_.all_targets, chain_.all_targets.size() + 1);
        chain_.all_targets.push_back(target);
        restarted_ = reset;
        staked += event.probability * event.staked;
    }
    void absorbed(std::size_t outcome, Amount final_balance, Event event) override {
        budget_.reserve(chain_.all_endings, chain_.all_endings.size() + 1);
        chain_.all_endings.push_back({event.probability, final_balance.as_double(),
                                      static_cast<std::uint32_t>(event.spins), static_cast<std::uint32_t>(outcome)});
        staked += event.probability * event.staked;
    }
    double staked = 0.0;
    bool restarted() const { return restarted_; }

private:
    // Every excursion of the rule reaches a spin with the same chance.
    void record(std::vector<double> &chance, const Event &event) {
        if (event.spins >= chance.size()) {
            budget_.reserve(chance, event.spins + 1);
            chance.resize(event.spins + 1, std::numeric_limits<double>::quiet_NaN());
        }
        double &known = chance[event.spins];
        if (std::isnan(known)) known = event.probability;
        if (!(known == event.probability))
            throw std::logic_error("the chance of an excursion's move must depend on its spins alone");
    }

    bool restarted_ = false;
    const StateNumbers &state_;
    Chain &chain_;
    MemoryBudget &budget_;
};

// Each state's excursion, from the start. States are numbered as they are
// found, so exploring them in number order is a breadth-first search.
template <class Rule>
void explore_excursions(const Rule &rule, const Limits &limits, Chain &chain, const StateIndex &index,
                        const StateNumbers &state_of, MemoryBudget &budget, const CancelFlag &cancel) {
    chain.start = state_of(rule.start());
    for (std::uint32_t at = 0; at < index.size(); ++at) {
        cancel.poll();
        Collector collector(state_of, chain, budget);
        rule.excursion(index.balance(at), collector, limits);
        budget.reserve(chain.staked, at + 1);
        chain.staked.push_back(collector.staked);
        budget.reserve(chain.ends_in_restart, at + 1);
        chain.ends_in_restart.push_back(collector.restarted() ? 1 : 0);
        budget.reserve(chain.first_move, at + 2);
        chain.first_move.push_back(chain.all_targets.size());
        budget.reserve(chain.first_ending, at + 2);
        chain.first_ending.push_back(chain.all_endings.size());
    }
}

// The states by balance and each state's rank there; the index is freed
// after, as only the exploration and the ordering need the balances.
inline void order_by_balance(Chain &chain, StateIndex &index, MemoryBudget &budget, const CancelFlag &cancel) {
    const std::size_t n = chain.size();
    budget.reserve(chain.order, n);
    budget.reserve(chain.rank, n);
    chain.order.resize(n);
    chain.rank.resize(n);
    for (std::uint32_t k = 0; k < n; ++k) chain.order[k] = k;
    std::size_t compared = 0;
    std::sort(chain.order.begin(), chain.order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if ((++compared & 0xffff) == 0) cancel.poll();
        return before(index.balance(a), index.balance(b));
    });
    index.clear(budget);
    for (std::uint32_t k = 0; k < n; ++k) chain.rank[chain.order[k]] = k;
}

// The farthest move down and up, in ranks: the band a solve holds.
inline void measure_band(Chain &chain, const CancelFlag &cancel) {
    for (std::uint32_t s = 0; s < chain.size(); ++s) {
        cancel.poll();
        for (const Chain::Move &move : chain.moves(s)) {
            const auto from = static_cast<std::ptrdiff_t>(chain.rank[s]);
            const auto to = static_cast<std::ptrdiff_t>(chain.rank[move.target]);
            if (to < from) chain.lower = std::max(chain.lower, static_cast<std::size_t>(from - to));
            if (to > from) chain.upper = std::max(chain.upper, static_cast<std::size_t>(to - from));
        }
    }
}

}  // namespace detail

// `Rule` gives `Amount start() const`, `SizeBound size_bound(const CancelFlag &) const` and
// `void excursion(Amount fresh_balance, Excursion &events, const Limits &) const`.
// An excursion reports a move at each spin, in order from the first, and may
// end with a restart at the spin of its last move; the chance of a move is
// that of reaching its spin, the same from every state. The chain then holds
// a move as its target alone.
// `columns` is the width of the solution the caller will charge per state;
// `balances`, when given, receives each state's balance by its number.
template <class Rule>
Chain explore(const Rule &rule, const Limits &limits, const CancelFlag &cancel, MemoryBudget &budget,
              std::size_t columns, std::vector<Amount> *balances = nullptr) {
    // State numbers and the places of their index slots are 32 bits.
    const std::size_t max_states = std::min<std::size_t>(limits.max_states, 0x7fffffffu);
    const SizeBound at_least = rule.size_bound(cancel);
    detail::refuse_beyond_limits(at_least, limits, columns, max_states);

    Chain chain;
    StateIndex index;
    detail::reserve_at_least(chain, index, at_least, budget, cancel);
    detail::explore_excursions(rule, limits, chain, index, detail::StateNumbers(index, max_states, budget, cancel),
                               budget, cancel);
    if (balances != nullptr) {
        budget.reserve(*balances, index.size());
        for (std::uint32_t at = 0; at < index.size(); ++at) balances->push_back(index.balance(at));
    }
    detail::order_by_balance(chain, index, budget, cancel);
    detail::measure_band(chain, cancel);
    return chain;
}

}  // namespace odds
