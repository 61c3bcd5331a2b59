// One simulated session on its own, as a single simulator call plays it: in
// whole units when every amount is an int, in whole cents when the amounts
// allow it without a table, else in the interpreter's arithmetic.
#pragma once

#include "chip_cents_book.hpp"
#include "simulation.hpp"
#include "unit_book.hpp"

namespace velmora {

template <class Draws>
bool session_reaches_goal(const SessionAmounts &amounts, Draws &draws) {
    if (const auto units = UnitBook::of(amounts)) return play_session(*units, draws);
    const AmountBook book(amounts);
    if (const auto cents = ChipCentsBook::of(book)) return play_session(*cents, draws);
    return play_session(book, draws);
}

}  // namespace velmora
