// I - A of a chain, with some moves cut out of A (the caller counts what they
// lead to in its right-hand sides), factored once and solved for any number
// of right-hand sides, and for the expected visits of each state.
//
// A chain whose moves all go up in balance is triangular in rank order and is
// solved from the top; any other by banded elimination without pivoting
// (I - A of a transient chain is an M-matrix), keeping the multipliers.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "cancel.hpp"
#include "chain.hpp"
#include "limits.hpp"

namespace odds {

template <class Cut>
class LinearSystem {
public:
    LinearSystem(const Chain &chain, Cut cut, const Limits &limits, MemoryBudget &budget, const CancelFlag &cancel)
        : chain_(chain), cut_(cut), cancel_(cancel), n_(chain.size()) {
        if (triangular()) {
            budget.reserve(stay_, n_);
            stay_.assign(n_, 0.0);
            for (std::size_t r = 0; r < n_; ++r) {
                each_kept_move(r, [&](const Chain::Move &move) {
                    if (rank_of(move) == r) stay_[r] += move.probability;
                });
                if (stay_[r] >= 1.0) never_ends();
            }
            return;
        }
        const double work = static_cast<double>(n_) * static_cast<double>(lower()) * static_cast<double>(upper() + 1);
        if (work > limits.max_band_work) refuse_work(work, limits.max_band_work);
        width_ = lower() + upper() + 1;
        budget.reserve(band_, n_ * width_);
        band_.resize(n_ * width_, 0.0);
        for (std::size_t r = 0; r < n_; ++r) {
            at(r, r) = 1.0;
            each_kept_move(r, [&](const Chain::Move &move) { at(r, rank_of(move)) -= move.probability; });
        }
        for (std::size_t k = 0; k < n_; ++k) {
            cancel_.poll();
            const double pivot = at(k, k);
            if (!(pivot > 0.0)) never_ends();
            const std::size_t last_row = std::min(n_ - 1, k + lower()), last_column = std::min(n_ - 1, k + upper());
            for (std::size_t r = k + 1; r <= last_row; ++r) {
                if (at(r, k) == 0.0) continue;
                const double factor = at(r, k) / pivot;
                at(r, k) = factor;
                for (std::size_t c = k + 1; c <= last_column; ++c) at(r, c) -= factor * at(k, c);
            }
        }
    }

    // Solves (I - A) x = c in place; rows by rank.
    template <std::size_t Columns>
    void solve(std::vector<std::array<double, Columns>> &x) const {
        if (triangular()) {
            for (std::size_t r = n_; r-- > 0;) {
                cancel_.poll();
                std::array<double, Columns> value = x[r];
                each_kept_move(r, [&](const Chain::Move &move) {
                    const std::size_t t = rank_of(move);
                    if (t == r) return;
                    for (std::size_t c = 0; c < Columns; ++c) value[c] += move.probability * x[t][c];
                });
                for (std::size_t c = 0; c < Columns; ++c) x[r][c] = value[c] / (1.0 - stay_[r]);
            }
            return;
        }
        for (std::size_t k = 0; k < n_; ++k) {
            cancel_.poll();
            for (std::size_t r = k + 1; r <= std::min(n_ - 1, k + lower()); ++r) {
                const double factor = at(r, k);
                if (factor == 0.0) continue;
                for (std::size_t c = 0; c < Columns; ++c) x[r][c] -= factor * x[k][c];
            }
        }
        for (std::size_t r = n_; r-- > 0;) {
            cancel_.poll();
            for (std::size_t c = r + 1; c <= std::min(n_ - 1, r + upper()); ++c) {
                const double entry = at(r, c);
                if (entry == 0.0) continue;
                for (std::size_t v = 0; v < Columns; ++v) x[r][v] -= entry * x[c][v];
            }
            for (std::size_t v = 0; v < Columns; ++v) x[r][v] /= at(r, r);
        }
    }

    // The expected visits of each state (by rank) in a session from the start:
    // (I - A)^T v = e_start.
    std::vector<double> visits(MemoryBudget &budget) const {
        std::vector<double> v;
        budget.reserve(v, n_);
        v.assign(n_, 0.0);
        v[chain_.rank[chain_.start]] = 1.0;
        if (triangular()) {
            for (std::size_t r = 0; r < n_; ++r) {
                cancel_.poll();
                v[r] /= 1.0 - stay_[r];
                each_kept_move(r, [&](const Chain::Move &move) {
                    if (rank_of(move) != r) v[rank_of(move)] += move.probability * v[r];
                });
            }
            return v;
        }
        for (std::size_t k = 0; k < n_; ++k) {  // U^T y = e
            cancel_.poll();
            v[k] /= at(k, k);
            for (std::size_t c = k + 1; c <= std::min(n_ - 1, k + upper()); ++c) v[c] -= at(k, c) * v[k];
        }
        for (std::size_t k = n_; k-- > 0;) {  // L^T v = y
            cancel_.poll();
            for (std::size_t r = k + 1; r <= std::min(n_ - 1, k + lower()); ++r) v[k] -= at(r, k) * v[r];
        }
        return v;
    }

private:
    [[noreturn]] static void never_ends() { throw LimitError("a session from these amounts never ends"); }

    bool triangular() const { return chain_.lower == 0; }
    std::size_t lower() const { return chain_.lower; }
    std::size_t upper() const { return chain_.upper; }
    std::size_t rank_of(const Chain::Move &move) const { return chain_.rank[move.target]; }

    // Each move of the state at rank r that stays in A.
    template <class Visit>
    void each_kept_move(std::size_t r, Visit visit) const {
        for (const Chain::Move &move : chain_.moves(chain_.order[r]))
            if (!cut_(move)) visit(move);
    }

    // Band storage: row r holds columns r - lower .. r + upper.
    double &at(std::size_t r, std::size_t c) { return band_[r * width_ + (c + lower() - r)]; }
    double at(std::size_t r, std::size_t c) const { return band_[r * width_ + (c + lower() - r)]; }

    const Chain &chain_;
    Cut cut_;
    const CancelFlag &cancel_;
    std::size_t n_;
    std::size_t width_ = 0;
    std::vector<double> band_;
    std::vector<double> stay_;
};

}  // namespace odds
