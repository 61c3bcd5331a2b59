// Velmora_Percentage and Velmora_Optimal_Base_Unit: the estimate over 1000
// simulated sessions and the search for the best candidate base unit.
#include "functions.hpp"
#include "analysis_paths.hpp"
#include "kernel/session_kernel.hpp"
#include "kernel/simulation.hpp"
#include "generator_handover.hpp"

namespace velmora {
namespace {

using pyops::own;

// The count of sessions that reached the goal, all played natively on the
// generator's state, which is handed back as the interpreter would leave it.
std::int64_t native_count(const SessionAmounts &amounts, py::handle generator) {
    return playing_on_state(generator, [&](TwisterView twister) {
        return count_reaching_goal(amounts, twister, group_rule::kEstimateSessions);
    });
}

bool plays_natively(const AmountArguments &arguments, std::optional<SessionAmounts> &amounts, py::object &generator) {
    if (!estimate_runs_natively(global(key<"Velmora_Simulator">()))) return false;
    amounts = native_amounts(arguments);
    if (!amounts) return false;
    py::object kept;
    generator = py::reinterpret_borrow<py::object>(standard_generator(kept));
    return static_cast<bool>(generator);
}

// Each session calls the simulator as it stands in the namespace at that moment,
// over the fetched `range` (a replaced range is honoured), not a C++ count.
py::object generic_count(const AmountArguments &arguments) {
    py::object result = pyops::int_(0);
    py::object repetitions = state().builtins.range(group_rule::kEstimateSessions);
    for (py::handle ignored : repetitions) {
        (void)ignored;
        py::object answer = global(key<"Velmora_Simulator">())(arguments.base_unit, arguments.initial_balance,
                                                               arguments.goal, arguments.max_loss);
        pyops::add_in_place(result, own(PyObject_RichCompare(answer.ptr(), key<"yes">().ptr(), Py_EQ)));
    }
    return result;
}

}  // namespace

py::object percentage(PyObject *, const PercentageSignature::Arguments &arguments) {
    const AmountArguments amount_args = amount_arguments(arguments);
    if (!pyops::truthy(arguments.get<"already_checked">()))
        print_line(py::str("Please wait while calculating the probability ..."));
    std::optional<SessionAmounts> amounts;
    py::object generator;
    if (plays_natively(amount_args, amounts, generator)) {
        const std::int64_t reached = native_count(*amounts, generator);
        return py::float_(
            round2(static_cast<double>(reached * 100) / static_cast<double>(group_rule::kEstimateSessions)));
    }
    py::object share = (generic_count(amount_args) * pyops::int_(100)) / pyops::int_(group_rule::kEstimateSessions);
    return call_round2(share);
}

py::object optimal_base_unit(PyObject *, const OptimalSignature::Arguments &arguments) {
    const py::handle casino = arguments.get<"casino">(), table = arguments.get<"table">(),
                     currency = arguments.get<"currency">();
    const py::handle initial_balance = arguments.get<"initial_balance">(), goal = arguments.get<"goal">(),
                     max_loss = arguments.get<"max_loss">(), username = arguments.get<"username">();
    print_line(py::str("Please wait while calculating the optimal base unit ..."));
    py::handle already_checked = Py_True;
    py::list scores;
    py::object base_units = global(key<"Rotavia">()).attr(key<"get_base_units">())(casino, table, currency);
    for (py::handle base_unit : base_units) {
        const bool fits = pyops::compare(base_unit, goal, Py_LE) && pyops::compare(base_unit, initial_balance, Py_LE) &&
                          pyops::compare(base_unit, max_loss, Py_LE);
        if (fits)
            scores.append(global(key<"Velmora_Percentage">())(base_unit, initial_balance, goal, max_loss, username,
                                                              already_checked));
        else
            scores.append(py::float_(0.0));
    }
    py::object max_percentage = state().builtins.max(scores);
    py::object index = scores.attr(key<"index">())(max_percentage);
    py::object chosen = own(PyObject_GetItem(base_units.ptr(), index.ptr()));
    return py::make_tuple(chosen, max_percentage);
}

}  // namespace velmora
