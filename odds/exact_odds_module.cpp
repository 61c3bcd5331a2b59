// _exact_odds: exact chances of the six-group rule and of the live rule.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <limits>
#include <optional>

#include "python_amount.hpp"
#include "rules.hpp"

namespace py = pybind11;

namespace {

// Amounts as the sessions hold them natively.
odds::Amount amount(py::handle value, const char *name) {
    if (const auto native = velmora::native_amount(value.ptr())) return *native;
    throw py::type_error(std::string(name) + " must be an int below 2**32 or a float, got " +
                         py::repr(value).cast<std::string>());
}

odds::Amounts amounts(py::handle base_unit, py::handle initial_balance, py::handle goal, py::handle max_loss) {
    return {amount(base_unit, "base_unit"), amount(initial_balance, "initial_balance"), amount(goal, "goal"),
            amount(max_loss, "max_loss")};
}

odds::Limits limits(std::size_t max_states) {
    odds::Limits chosen;
    chosen.max_states = max_states;
    return chosen;
}

}  // namespace

PYBIND11_MODULE(_exact_odds, module) {
    module.doc() = "Exact chances of the six-group rule and of the live rule, from their absorbing chains.";
    py::register_exception<odds::LimitError>(module, "LimitError", PyExc_ValueError);

    module.def(
        "group_rule",
        [](py::handle base_unit, py::handle initial_balance, py::handle goal, py::handle max_loss,
           std::size_t max_states) {
            const auto answer = odds::solve<odds::GroupRule::kOutcomes>(
                odds::GroupRule(amounts(base_unit, initial_balance, goal, max_loss)), limits(max_states));
            return py::make_tuple(answer.outcome[0], answer.spins, answer.final_balance, answer.states);
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"), py::arg("max_states"),
        "(P(yes), expected spins, expected final balance, states) of one simulated session.");

    module.def(
        "live_rule",
        [](py::handle base_unit, py::handle initial_balance, py::handle goal, py::handle max_loss,
           std::optional<long long> reset, std::optional<double> table_limit, std::size_t max_states) {
            const odds::Amount limit = odds::Amount::real(table_limit.value_or(std::numeric_limits<double>::infinity()));
            const auto answer = odds::solve<odds::LiveRule::kOutcomes>(
                odds::LiveRule(amounts(base_unit, initial_balance, goal, max_loss),
                               reset.value_or(odds::LiveRule::kNeverReset), limit),
                limits(max_states));
            return py::make_tuple(answer.outcome[0], answer.outcome[1], answer.outcome[2], answer.outcome[3],
                                  answer.spins, answer.final_balance, answer.states);
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"), py::arg("reset"),
        py::arg("table_limit"), py::arg("max_states"),
        "(P(Won), P(Lost), P(Table Limit), P(Tied), expected spins, expected final balance, states).");
}
