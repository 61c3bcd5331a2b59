// Velmora_Strategy: one live session at a table, from start-up through the
// round loop to the reports.
#include "functions.hpp"
#include "session.hpp"

#ifndef VELMORA_REPORT_SENDER
#error "VELMORA_REPORT_SENDER (the report's sender address) is a build setting"
#endif

namespace velmora {
namespace {

using pyops::eq;
using pyops::int_;
using pyops::own;
using pyops::truthy;

// A reset count that no session reaches.
py::object never_reset() { return own(PyLong_FromString("9999999999999999999", nullptr, 10)); }

// The reset count from the host's settings file, which the session consumes.
py::object reset_from_settings() {
    py::object os = global(key<"os">());
    py::object path = os.attr(key<"path">());
    py::object user_data_path = path.attr(key<"join">())(os.attr(key<"getenv">())("APPDATA"), "Harlowe_Roulette");
    os.attr(key<"makedirs">())(user_data_path, py::arg("exist_ok") = true);
    py::object file_path = path.attr(key<"join">())(user_data_path, "form_data.txt");
    py::object data = global(key<"read_data_from_file">())(file_path);
    py::object emptied = own(PyObject_CallFunction(ns().fetched.open, "Os", file_path.ptr(), "w"));
    pyops::with_block(emptied, [](py::handle) {});
    while (eq(data, py::none())) data = global(key<"read_data_from_file">())(file_path);
    py::object setting = global(key<"process_data">())(data);
    if (eq(setting, py::bool_(false)) || eq(setting, py::str(" ")) || eq(setting, py::str("")) ||
        eq(setting, py::none()))
        return never_reset();
    return global(key<"int">())(setting);
}

void start_up(Session &s, py::handle number) {
    s.reset = eq(number, int_(0)) ? reset_from_settings() : py::reinterpret_borrow<py::object>(number);
    s.start = global(key<"time">()).attr(key<"time">())();
    s.initial_balance = call_round2(s.initial_balance);
    s.max_loss = call_round2(s.max_loss);
    s.goal = call_round2(s.goal);
    s.balance = s.initial_balance;
    s.bet_amount = call_round2(int_(3) * s.base_unit);

    bool mute_called = false, message_told = false;
    while (truthy(s.host().attr(key<"is_light">())(s.casino, s.table))) {
        if (!mute_called) {
            s.host().attr(key<"mute">())(s.casino, s.table);
            mute_called = true;
        }
        if (!message_told) {
            s.host().attr(key<"speak_message">())();
            sleep_seconds(int_(7));
            s.host().attr(key<"speak_message">())();
            message_told = true;
        }
    }
    if (s.charting()) {
        s.trend_plot = global(key<"Trend_Plot">()).attr(key<"TrendPlot">())("Live Stats", "Velmora",
                                                                             "assets/Rotavia_logo.ico", s.initial_balance);
        s.trend_plot.attr(key<"update_graph">())("Velmora", pyops::list_of(int_(0)), pyops::list_of(s.initial_balance),
                                                 int_(0));
        s.trend_plot.attr(key<"keep_alive">())();
    }
}

py::object table_limit(const Session &s) {
    py::object limits = s.host().attr(key<"max_bets">())(s.casino, s.table);
    return limits[int_(3)];
}

py::object stake_per_square(const Session &s) { return call_round2(s.bet_amount / int_(3)); }

bool may_play_on(const Session &s) {
    // A stake on the table is settled before the stop tests apply again.
    if (s.stake_pending) return true;
    return pyops::compare(s.balance, (s.initial_balance - s.max_loss) + s.bet_amount, Py_GE) &&
           pyops::compare(s.balance, s.initial_balance + s.goal, Py_LT) &&
           pyops::compare(stake_per_square(s), table_limit(s), Py_LE);
}

void update_chart(const Session &s, py::handle bet) {
    s.trend_plot.attr(key<"update_graph">())("Velmora", s.spins, s.balances, bet);
    s.trend_plot.attr(key<"keep_alive">())();
}

// Scans, records the series point and places the chips; the stake is deducted
// only when chips went down.
void betting_round(Session &s) {
    if (s.just_start) initial_scan(s);
    if (s.can_I_scan) rescan(s);
    s.spins.append(int_(s.spin - 1));
    s.balances.append(s.balance);
    if (s.charting()) update_chart(s, call_round2(s.bet_amount));
    // No number from 1 to 36 seen yet: nothing to bet on this round.
    if (s.squares.empty()) return;
    place_chips(s);
    pyops::subtract_in_place(s.balance, call_round2(s.bet_amount));
    s.balance = call_round2(s.balance);
    s.stake_pending = true;
}

py::object fibo_of_counter(const Session &s) { return global(key<"fibo">())(int_(s.counter)); }

void settle(Session &s) {
    py::object result = s.host().attr(key<"result_check">())(s.casino, s.table, 1);
    s.results.insert(0, result);
    if (!s.stake_pending) return;
    s.stake_pending = false;
    ++s.spin;
    const int won = PySequence_Contains(s.winning_numbers.ptr(), result.ptr());
    if (won < 0) throw py::error_already_set();
    if (won) {
        pyops::add_in_place(s.balance, call_round2((int_(9) * fibo_of_counter(s)) * s.base_unit));
        s.balance = call_round2(s.balance);
        s.reset_counter = 0;
        s.counter = 1;
        s.can_I_scan = true;
    } else {
        ++s.counter;
        ++s.reset_counter;
        if (eq(int_(s.reset_counter), s.reset)) {
            s.reset_counter = 0;
            s.counter = 1;
        }
    }
    s.bet_amount = call_round2((int_(3) * fibo_of_counter(s)) * s.base_unit);
}

void round_loop(Session &s) {
    while (may_play_on(s)) {
        const bool open = truthy(s.host().attr(key<"can_I_bet">())(s.casino, s.table));
        if (open && !s.stake_pending) betting_round(s);
        sleep_seconds(int_(1));
        s.just_start = false;
        if (truthy(s.host().attr(key<"bet_time_closed">())(s.casino, s.table)) &&
            truthy(s.host().attr(key<"can_I_bet">())(s.casino, s.table)))
            settle(s);
    }
}

py::str outcome(const Session &s) {
    if (pyops::compare(s.balance, s.initial_balance + s.goal, Py_GE)) return py::str("Won");
    if (pyops::compare(s.balance, (s.initial_balance - s.max_loss) + call_round2(s.bet_amount), Py_LT) &&
        pyops::compare(s.balance, s.initial_balance, Py_NE))
        return py::str("Lost");
    if (pyops::compare(stake_per_square(s), table_limit(s), Py_GT)) return py::str("Table Limit");
    return py::str("Tied");
}

void finish(Session &s) {
    s.spins.append(int_(s.spin - 1));
    s.balances.append(s.balance);
    if (s.charting()) update_chart(s, int_(0));
    py::str result = outcome(s);
    py::object end = global(key<"time">()).attr(key<"time">())();
    py::object seconds = global(key<"int">())(end - s.start);
    py::object total_time = s.host().attr(key<"format_time">())(seconds);
    py::object today = global(key<"datetime">()).attr(key<"now">())();
    py::object formatted_date = today.attr(key<"strftime">())("%d/%m/%Y");
    s.host().attr(key<"save_balance">())(s.spins);
    s.host().attr(key<"save_balance">())(s.balances);
    s.host().attr(key<"save_data">())(pyops::list_of(formatted_date, s.casino, "Velmora", s.base_unit,
                                                     s.initial_balance, s.goal, s.balance, result, total_time));
    s.host().attr(key<"send_email">())(s.casino, s.table, s.to_addr, result, s.currency, s.base_unit,
                                       s.initial_balance, s.balance, s.goal, total_time, "Velmora",
                                       py::arg("from_addr") = VELMORA_REPORT_SENDER);
    if (s.charting()) s.trend_plot.attr(key<"run">())();
}

}  // namespace

py::object strategy(PyObject *, PyObject *const *argv) {
    Session s;
    s.casino = argv[0];
    s.table = argv[1];
    s.currency = argv[2];
    s.base_unit = argv[3];
    s.initial_balance = py::reinterpret_borrow<py::object>(argv[4]);
    s.goal = py::reinterpret_borrow<py::object>(argv[5]);
    s.max_loss = py::reinterpret_borrow<py::object>(argv[6]);
    s.to_addr = argv[8];
    s.version = argv[9];
    s.live_stats = argv[10];
    start_up(s, argv[7]);
    round_loop(s);
    finish(s);
    return py::none();
}

}  // namespace velmora
