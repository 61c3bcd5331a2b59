// A rule's chain stepped forward spin by spin: the chance that a session has
// ended by each spin, per outcome, and the final balances of a player who
// also leaves after a given number of spins.
//
// The chance to stand at each fresh state at exactly spin t is pushed along
// the moves to the spins where they land; an excursion is at most `longest`
// spins, so that many spins of these chances are held, in a ring. A player
// who leaves at spin T stands inside the excursion of a state reached at
// T - k, after its k-th lost spin, unless the excursion ends or restarts
// there: the excursions of those states are walked again for that balance.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chain.hpp"

namespace odds {

template <std::size_t Outcomes>
struct TimeAnswer {
    // Per spin t from 0 to T: the chance to have ended by t, per outcome.
    std::vector<std::array<double, Outcomes>> ended_by;
    // (outcome, amount): probability; outcome `Outcomes` is leaving at spin T.
    std::map<std::pair<std::size_t, double>, double> final_balance;
    std::size_t states = 0;
};

[[noreturn]] inline void refuse_steps(double work, double limit) {
    throw LimitError("stepping these amounts forward spin by spin would need about " +
                     std::to_string(static_cast<long long>(work)) + " state visits; the exact engine stops at " +
                     std::to_string(static_cast<long long>(limit)));
}

namespace detail {

// Where an excursion stands after each of its lost spins, while it goes on.
class StillPlaying final : public Excursion {
public:
    struct Place {
        double balance = 0.0, reached = 0.0;
        bool playing = false;
    };
    explicit StillPlaying(double balance) : places_{{balance, 1.0, true}} {}
    void lost(Amount balance, double reached, std::size_t spins) override {
        places_.resize(std::max(places_.size(), spins + 1));
        places_[spins] = {balance.as_double(), reached, true};
    }
    void fresh(Amount, Event event, bool reset) override {
        if (reset) stop(event.spins);
    }
    void absorbed(std::size_t, Amount, Event event) override { stop(event.spins); }
    // At spin k (from 0), or an excursion that no longer plays there.
    Place at(std::size_t k) const { return k < places_.size() ? places_[k] : Place{}; }

private:
    void stop(std::size_t spins) {
        if (spins < places_.size()) places_[spins].playing = false;
    }
    std::vector<Place> places_;
};

inline std::size_t longest_excursion(const Chain &chain) {
    std::size_t longest = 0;
    for (std::size_t s = 0; s < chain.size(); ++s) {
        for (const Chain::Move &move : chain.moves(s)) longest = std::max<std::size_t>(longest, move.spins());
        for (const Chain::Ending &end : chain.endings(s)) longest = std::max<std::size_t>(longest, end.spins());
    }
    return longest;
}

}  // namespace detail

template <std::size_t Outcomes, class Rule>
TimeAnswer<Outcomes> time_steps(const Rule &rule, std::size_t max_spins, const Limits &limits,
                                const CancelFlag &cancel) {
    const double spins = static_cast<double>(max_spins) + 1.0;
    const SizeBound at_least = rule.size_bound(cancel);
    if (spins * (at_least.states + at_least.moves) > limits.max_step_work)
        refuse_steps(spins * (at_least.states + at_least.moves), limits.max_step_work);

    MemoryBudget budget(limits.max_bytes);
    std::vector<Amount> balances;
    const Chain chain = explore(rule, limits, cancel, budget, 1, &balances);
    const std::size_t n = chain.size();
    const double work = spins * static_cast<double>(n + chain.all_targets.size() + chain.all_endings.size());
    if (work > limits.max_step_work) refuse_steps(work, limits.max_step_work);

    const std::size_t ring = detail::longest_excursion(chain) + 1;
    std::vector<double> arriving, ending_weight;
    budget.reserve(arriving, ring * n);
    arriving.assign(ring * n, 0.0);
    budget.reserve(ending_weight, chain.all_endings.size());
    ending_weight.assign(chain.all_endings.size(), 0.0);
    TimeAnswer<Outcomes> answer;
    budget.reserve(answer.ended_by, max_spins + 1);
    answer.ended_by.assign(max_spins + 1, {});
    answer.states = n;

    const auto at = [&](std::size_t t) { return arriving.data() + (t % ring) * n; };
    at(0)[chain.start] = 1.0;
    for (std::size_t t = 0; t <= max_spins; ++t) {
        cancel.poll();
        double *now = at(t);
        for (std::size_t s = 0; s < n; ++s) {
            const double mass = now[s];
            if (mass == 0.0) continue;
            for (const Chain::Move &move : chain.moves(s))
                if (t + move.spins() <= max_spins) at(t + move.spins())[move.target] += mass * move.probability;
            const std::size_t first = chain.first_ending[s];
            for (std::size_t e = first; e < chain.first_ending[s + 1]; ++e) {
                const Chain::Ending &end = chain.all_endings[e];
                if (t + end.spins() > max_spins) continue;
                ending_weight[e] += mass;
                answer.ended_by[t + end.spins()][end.outcome] += mass * end.probability;
            }
        }
        // The last `ring` spins' arrivals stay for the player who leaves.
        if (t + ring <= max_spins) std::fill(now, now + n, 0.0);
    }
    for (std::size_t t = 1; t <= max_spins; ++t)
        for (std::size_t c = 0; c < Outcomes; ++c) answer.ended_by[t][c] += answer.ended_by[t - 1][c];
    for (std::size_t e = 0; e < chain.all_endings.size(); ++e) {
        const Chain::Ending &end = chain.all_endings[e];
        if (ending_weight[e] > 0.0)
            answer.final_balance[{end.outcome, end.final_balance}] += ending_weight[e] * end.probability;
    }

    const std::size_t back = std::min(ring - 1, max_spins);
    for (std::size_t s = 0; s < n; ++s) {
        cancel.poll();
        bool arrived = false;
        for (std::size_t k = 0; k <= back && !arrived; ++k) arrived = at(max_spins - k)[s] != 0.0;
        if (!arrived) continue;
        detail::StillPlaying playing(balances[s].as_double());
        rule.excursion(balances[s], playing, limits);
        for (std::size_t k = 0; k <= back; ++k) {
            const double mass = at(max_spins - k)[s];
            const auto place = playing.at(k);
            if (mass != 0.0 && place.playing) answer.final_balance[{Outcomes, place.balance}] += mass * place.reached;
        }
    }
    return answer;
}

}  // namespace odds
