// State of one live session, shared by its stages: start-up, the round loop,
// square selection, chip placement and the end-of-session reports.
#pragma once

#include "live_rule_steps.hpp"
#include "python_number.hpp"

namespace velmora {

struct Session {
    // Call arguments, passed to the host as given.
    py::handle casino, table, currency, to_addr, version, live_stats;

    // The base unit as given, the other amounts rounded at start-up and used
    // in that form throughout.
    live_rule::Amounts<PyNumber> amounts;

    PyNumber balance, bet_amount;
    py::object reset;
    live_rule::Progression progression;
    long long spin = 1;
    py::list spins, balances, results;
    bool just_start = true;
    bool can_I_scan = true;
    // A stake is on the table and not yet settled.
    bool stake_pending = false;

    // The current choice: three squares (lists of four numbers) and their numbers.
    py::list squares, winning_numbers;
    py::object trend_plot;

    py::object start;

    py::object host() const { return global(key<"Rotavia">()); }
    bool charting() const { return pyops::truthy(live_stats); }
};

// Square selection.
void initial_scan(Session &session);
void rescan(Session &session);

// Places the round's chips through the host.
void place_chips(Session &session);

void sleep_seconds(py::handle seconds);

}  // namespace velmora
