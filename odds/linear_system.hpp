// Solves of I - A for a chain, with some moves cut out of A (the caller
// counts what they lead to in its right-hand sides).
//
// A chain whose moves all go up in balance is triangular in rank order and is
// solved from the top. Any other is solved by banded elimination without
// pivoting (I - A of a transient chain is an M-matrix, so any order of the
// pivots is stable). Each solve eliminates afresh with its right-hand side
// known, so the multipliers of one triangle are applied as they are found and
// never stored: only the narrow side of the band is kept for every state, and
// the wide side lives in a window of the rows still being eliminated.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "cancel.hpp"
#include "chain.hpp"
#include "limits.hpp"

namespace odds {

namespace detail {

inline bool keep_all(const Chain::Move &) { return false; }

[[noreturn]] inline void never_ends() { throw LimitError("a session from these amounts never ends"); }

// I - A a row at a time, in rank order.
template <class Cut>
class KeptMoves {
public:
    KeptMoves(const Chain &chain, Cut cut) : chain_(chain), cut_(cut) {}

    std::size_t size() const { return chain_.size(); }
    std::size_t lower() const { return chain_.lower; }
    std::size_t upper() const { return chain_.upper; }
    bool triangular() const { return chain_.lower == 0; }
    std::size_t rank_of(const Chain::Move &move) const { return chain_.rank[move.target]; }

    // Each move of the state at rank r that stays in A.
    template <class Visit>
    void each(std::size_t r, Visit visit) const {
        for (const Chain::Move &move : chain_.moves(chain_.order[r]))
            if (!cut_(move)) visit(move);
    }

    // The chance of a move from rank r back to the same state (the visits
    // need it before they pass a state's visits on).
    double stay(std::size_t r) const {
        double stay = 0.0;
        each(r, [&](const Chain::Move &move) {
            if (rank_of(move) == r) stay += move.probability;
        });
        if (stay >= 1.0) never_ends();
        return stay;
    }

    void check_work(const Limits &limits) const {
        const double work =
            static_cast<double>(size()) * static_cast<double>(lower()) * static_cast<double>(upper() + 1);
        if (work > limits.max_band_work) refuse_work(work, limits.max_band_work);
    }

private:
    const Chain &chain_;
    Cut cut_;
};

// The rows of I - A that an elimination is working on, `rows` consecutive
// ones at a time, each from `lower` columns left of its diagonal to `upper`
// right of it. A row takes the place of the one `rows` before it; the loops
// step from place to place, so that finding a row needs no division.
class BandWindow {
public:
    BandWindow(std::size_t rows, std::size_t lower, std::size_t upper, MemoryBudget &budget)
        : rows_(rows), lower_(lower), width_(lower + upper + 1) {
        budget.reserve(band_, rows_ * width_);
        band_.resize(rows_ * width_);
    }

    std::size_t place(std::size_t r) const { return r % rows_; }
    std::size_t after(std::size_t place) const { return place + 1 == rows_ ? 0 : place + 1; }

    // Row r, at `place`, from column c on; c within its band.
    double *from(std::size_t place, std::size_t r, std::size_t c) {
        return band_.data() + place * width_ + (c + lower_ - r);
    }

    template <class Cut>
    void load(const KeptMoves<Cut> &moves, std::size_t r) {
        const std::size_t at = place(r);
        double *row = band_.data() + at * width_;
        std::fill(row, row + width_, 0.0);
        *from(at, r, r) = 1.0;
        moves.each(r, [&](const Chain::Move &move) { *from(at, r, moves.rank_of(move)) -= move.probability; });
    }

private:
    std::size_t rows_, lower_, width_;
    std::vector<double> band_;
};

}  // namespace detail

// Solves (I - A) x = c in place; rows by rank. Its tables are freed on
// return, so it charges a copy of the budget.
template <class Cut, std::size_t Columns>
void solve(const Chain &chain, Cut cut, std::vector<std::array<double, Columns>> &x, const Limits &limits,
           MemoryBudget budget, const CancelFlag &cancel) {
    const detail::KeptMoves<Cut> moves(chain, cut);
    const std::size_t n = moves.size();
    if (moves.triangular()) {
        for (std::size_t r = n; r-- > 0;) {
            cancel.poll();
            std::array<double, Columns> value = x[r];
            double stay = 0.0;
            moves.each(r, [&](const Chain::Move &move) {
                const std::size_t t = moves.rank_of(move);
                if (t == r) {
                    stay += move.probability;
                    return;
                }
                for (std::size_t c = 0; c < Columns; ++c) value[c] += move.probability * x[t][c];
            });
            if (stay >= 1.0) detail::never_ends();
            for (std::size_t c = 0; c < Columns; ++c) x[r][c] = value[c] / (1.0 - stay);
        }
        return;
    }
    moves.check_work(limits);
    const std::size_t lower = moves.lower(), upper = moves.upper();
    // Elimination from the first row: row k's part right of its diagonal is
    // final when it becomes the pivot, and is all that the substitution
    // back needs; the multipliers go straight into the right-hand side.
    detail::BandWindow window(std::min(n, lower + 1), lower, upper, budget);
    std::vector<double> right;  // row r holds columns r .. r + upper
    budget.reserve(right, n * (upper + 1));
    right.resize(n * (upper + 1));
    std::size_t loaded = 0;
    for (std::size_t k = 0; k < n; ++k) {
        cancel.poll();
        const std::size_t last_row = std::min(n - 1, k + lower), last_column = std::min(n - 1, k + upper);
        for (; loaded <= last_row; ++loaded) window.load(moves, loaded);
        std::size_t at = window.place(k);
        const double *pivot_row = window.from(at, k, k);
        const double pivot = pivot_row[0];
        if (!(pivot > 0.0)) detail::never_ends();
        std::copy(pivot_row, pivot_row + (last_column - k + 1), right.data() + k * (upper + 1));
        for (std::size_t r = k + 1; r <= last_row; ++r) {
            at = window.after(at);
            double *row = window.from(at, r, k);
            if (row[0] == 0.0) continue;
            const double factor = row[0] / pivot;
            for (std::size_t c = 1; c <= last_column - k; ++c) row[c] -= factor * pivot_row[c];
            if (factor == 0.0) continue;
            for (std::size_t v = 0; v < Columns; ++v) x[r][v] -= factor * x[k][v];
        }
    }
    for (std::size_t r = n; r-- > 0;) {
        cancel.poll();
        const double *row = right.data() + r * (upper + 1);
        for (std::size_t c = r + 1; c <= std::min(n - 1, r + upper); ++c) {
            const double entry = row[c - r];
            if (entry == 0.0) continue;
            for (std::size_t v = 0; v < Columns; ++v) x[r][v] -= entry * x[c][v];
        }
        for (std::size_t v = 0; v < Columns; ++v) x[r][v] /= row[0];
    }
}

// The expected visits of each state (by rank) in a session from the start:
// (I - A)^T v = e_start. The visits are charged to the budget; the working
// tables, freed on return, to a copy of it.
inline std::vector<double> visits(const Chain &chain, const Limits &limits, MemoryBudget &budget,
                                  const CancelFlag &cancel) {
    const detail::KeptMoves moves(chain, detail::keep_all);
    const std::size_t n = moves.size();
    std::vector<double> v;
    budget.reserve(v, n);
    v.assign(n, 0.0);
    v[chain.rank[chain.start]] = 1.0;
    MemoryBudget working = budget;
    if (moves.triangular()) {
        for (std::size_t r = 0; r < n; ++r) {
            cancel.poll();
            v[r] /= 1.0 - moves.stay(r);
            moves.each(r, [&](const Chain::Move &move) {
                if (moves.rank_of(move) != r) v[moves.rank_of(move)] += move.probability * v[r];
            });
        }
        return v;
    }
    moves.check_work(limits);
    const std::size_t lower = moves.lower(), upper = moves.upper();
    // Elimination from the last row, I - A = U L with U unit upper: row k of
    // L is final when it becomes the pivot, so L^T w = e is solved as the rows
    // come; U^T v = w then needs only U's multipliers, the band's narrow side.
    detail::BandWindow window(std::min(n, upper + 1), lower, upper, working);
    std::vector<double> multipliers;  // at step k, those of rows k - upper .. k - 1
    working.reserve(multipliers, n * upper);
    multipliers.resize(n * upper);
    std::size_t loaded = n;  // rows from `loaded` on are in the window or done
    for (std::size_t k = n; k-- > 0;) {
        cancel.poll();
        const std::size_t first_row = k >= upper ? k - upper : 0, first_column = k >= lower ? k - lower : 0;
        while (loaded > first_row) window.load(moves, --loaded);
        const double *pivot_row = window.from(window.place(k), k, first_column);
        const double pivot = pivot_row[k - first_column];
        if (!(pivot > 0.0)) detail::never_ends();
        v[k] /= pivot;
        for (std::size_t c = first_column; c < k; ++c) v[c] -= pivot_row[c - first_column] * v[k];
        double *multiplier = multipliers.data() + k * upper;
        for (std::size_t r = first_row, at = window.place(first_row); r < k; ++r, at = window.after(at)) {
            double *row = window.from(at, r, first_column);
            const double entry = row[k - first_column];
            const double factor = entry == 0.0 ? 0.0 : entry / pivot;
            multiplier[k - 1 - r] = factor;
            if (factor == 0.0) continue;
            for (std::size_t c = 0; c < k - first_column; ++c) row[c] -= factor * pivot_row[c];
        }
    }
    for (std::size_t r = 0; r < n; ++r) {
        cancel.poll();
        for (std::size_t k = r + 1; k <= std::min(n - 1, r + upper); ++k)
            v[k] -= multipliers[k * upper + (k - 1 - r)] * v[r];
    }
    return v;
}

}  // namespace odds
