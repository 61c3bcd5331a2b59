// _exact_odds: exact chances of the six-group rule and of the live rule.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "interruptible.hpp"
#include "python_amount.hpp"
#include "rule_players.hpp"
#include "six_group_rule.hpp"
#include "solve_many.hpp"
#include "time_steps.hpp"

namespace py = pybind11;

namespace {

// Amounts as the sessions hold them natively. An int from 2**32 to 2**40
// (the command's amounts reach 10**12) is taken as a float: every sum and
// stake a session makes of such amounts stays far below 2**53, so float
// arithmetic gives exactly the interpreter's int results.
odds::Amount amount(py::handle value, const char *name) {
    if (const auto native = velmora::native_amount(value.ptr())) return *native;
    constexpr long long exact_limit = 1LL << 40;
    if (PyLong_CheckExact(value.ptr())) {
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow == 0 && number > -exact_limit && number < exact_limit)
            return odds::Amount::real(static_cast<double>(number));
    }
    throw py::type_error(std::string(name) + " must be an int below 2**40 or a float, got " +
                         py::repr(value).cast<std::string>());
}

odds::Amounts amounts(py::handle base_unit, py::handle initial_balance, py::handle goal, py::handle max_loss) {
    return {amount(base_unit, "base_unit"), amount(initial_balance, "initial_balance"), amount(goal, "goal"),
            amount(max_loss, "max_loss")};
}

odds::LiveRule live(py::handle base_unit, py::handle initial_balance, py::handle goal, py::handle max_loss,
                    std::optional<long long> reset, std::optional<double> table_limit) {
    return odds::LiveRule(amounts(base_unit, initial_balance, goal, max_loss),
                          reset.value_or(odds::LiveRule::kNeverReset),
                          odds::Amount::real(table_limit.value_or(std::numeric_limits<double>::infinity())));
}

odds::Limits limits(std::size_t max_states, std::size_t max_bytes) {
    odds::Limits chosen;
    chosen.max_states = max_states;
    chosen.max_bytes = max_bytes;
    return chosen;
}

using Cancellation = std::shared_ptr<odds::CancelFlag>;

// The caller's cancellation, or one of the solve's own.
odds::CancelFlag &flag_of(Cancellation &cancel) {
    if (!cancel) cancel = std::make_shared<odds::CancelFlag>();
    return *cancel;
}

// Solves on the calling thread, stopping at Ctrl-C or when `cancel` is requested.
template <std::size_t Outcomes, class Rule>
odds::Answer<Outcomes> interruptible_solve(const Rule &rule, const odds::Limits &chosen, Cancellation cancel) {
    return odds::run_interruptible(
        [&](const odds::CancelFlag &flag) { return odds::solve<Outcomes>(rule, chosen, flag); }, flag_of(cancel));
}

// Solves the rule `make(point)` of each point over up to `threads` threads;
// gives (answers, refusal): a LimitError stops every solve, and `refusal` is
// (index, message) of the point refused, None when none was, and an answer
// None where its solve was stopped.
template <std::size_t Outcomes, class Make, class ToPython>
py::tuple solve_points(const py::list &points, Make make, ToPython to_python, std::size_t threads,
                       const odds::Limits &chosen, Cancellation cancel) {
    using Rule = decltype(make(py::tuple()));
    std::vector<Rule> rules;
    rules.reserve(points.size());
    for (const py::handle point : points) rules.push_back(make(point.cast<py::tuple>()));
    std::vector<std::optional<odds::Answer<Outcomes>>> answers(rules.size());
    const auto refusal = odds::solve_many(
        rules.size(), threads,
        [&](std::size_t k, const odds::CancelFlag &flag) {
            answers[k] = odds::solve<Outcomes>(rules[k], chosen, flag);
        },
        flag_of(cancel));
    py::list found;
    for (const auto &answer : answers) found.append(answer ? to_python(*answer) : py::none());
    return py::make_tuple(found, refusal ? py::object(py::make_tuple(refusal->index, refusal->message)) : py::none());
}

// A struct sequence type: a tuple whose items are also read by name.
py::object named_result_type(const char *name, const char *doc, std::initializer_list<const char *> fields) {
    std::vector<PyStructSequence_Field> described;
    for (const char *field : fields) described.push_back({field, nullptr});
    described.push_back({nullptr, nullptr});
    PyStructSequence_Desc desc{name, doc, described.data(), static_cast<int>(fields.size())};
    PyTypeObject *type = PyStructSequence_NewType(&desc);
    if (type == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject *>(type));
}

template <std::size_t Outcomes, class Rule>
py::object interruptible_statistics(const py::object &statistics_type, const Rule &rule, const odds::Limits &chosen,
                                    Cancellation cancel) {
    const auto found = odds::run_interruptible(
        [&](const odds::CancelFlag &flag) { return odds::statistics<Outcomes>(rule, chosen, flag); }, flag_of(cancel));
    py::list outcomes, final_balance, largest_stake;
    for (double p : found.answer.outcome) outcomes.append(p);
    for (const auto &[key, p] : found.final_balance) final_balance.append(py::make_tuple(key.first, key.second, p));
    for (const auto &[stake, p] : found.largest_stake) largest_stake.append(py::make_tuple(stake, p));
    return statistics_type(py::make_tuple(outcomes, found.answer.spins, found.answer.final_balance, found.answer.states,
                                          found.spins_sd, found.expected_staked, final_balance, largest_stake,
                                          found.p_reset, found.spins_times_final_balance));
}

// ended_by: per spin, the chance per outcome; endings: (outcome, final balance,
// probability), outcome `Outcomes` for a player who leaves at the last spin.
template <std::size_t Outcomes, class Rule>
py::object interruptible_time_steps(const py::object &time_type, const Rule &rule, std::size_t max_spins,
                                    const odds::Limits &chosen, Cancellation cancel) {
    const auto found = odds::run_interruptible(
        [&](const odds::CancelFlag &flag) { return odds::time_steps<Outcomes>(rule, max_spins, chosen, flag); },
        flag_of(cancel));
    py::list ended_by, final_balance;
    for (const auto &spin : found.ended_by) {
        py::tuple chances(Outcomes);
        for (std::size_t c = 0; c < Outcomes; ++c) chances[c] = py::float_(spin[c]);
        ended_by.append(chances);
    }
    for (const auto &[key, p] : found.final_balance) final_balance.append(py::make_tuple(key.first, key.second, p));
    return time_type(py::make_tuple(ended_by, final_balance, found.states));
}

}  // namespace

PYBIND11_MODULE(_exact_odds, module) {
    module.doc() = "Exact chances of the six-group rule and of the live rule, from their absorbing chains.";
    py::register_exception<odds::LimitError>(module, "LimitError", PyExc_ValueError);
    py::register_exception<odds::Cancelled>(module, "Cancelled", PyExc_RuntimeError);

    // The limits a solve is given unless its caller chooses others, and the
    // sessions of the estimate that the six-group rule's odds stand beside.
    module.attr("MAX_STATES") = odds::Limits{}.max_states;
    module.attr("MAX_BYTES") = odds::Limits{}.max_bytes;
    module.attr("ESTIMATE_SESSIONS") = velmora::group_rule::kEstimateSessions;

    const py::object group_answer =
        named_result_type("velmora_tools._exact_odds.GroupRuleAnswer", "The six-group rule's session, exactly.",
                          {"reach_goal", "expected_spins", "expected_final_balance", "states"});
    const py::object live_answer =
        named_result_type("velmora_tools._exact_odds.LiveRuleAnswer", "The live rule's session, exactly.",
                          {"won", "lost", "table_limit", "tied", "expected_spins", "expected_final_balance", "states"});
    // endings: (outcome, final balance, probability); largest_stake: (stake, probability), stakes rising.
    const py::object statistics = named_result_type(
        "velmora_tools._exact_odds.Statistics", "Everything exact about a rule's session.",
        {"outcomes", "expected_spins", "expected_final_balance", "states", "spins_sd", "expected_total_staked",
         "endings", "largest_stake", "p_reset", "expected_spins_times_final_balance"});
    const auto group_answer_of = [group_answer](const odds::Answer<odds::GroupRule::kOutcomes> &answer) {
        return group_answer(py::make_tuple(answer.outcome[0], answer.spins, answer.final_balance, answer.states));
    };
    const auto live_answer_of = [live_answer](const odds::Answer<odds::LiveRule::kOutcomes> &answer) {
        return live_answer(py::make_tuple(answer.outcome[0], answer.outcome[1], answer.outcome[2], answer.outcome[3],
                                          answer.spins, answer.final_balance, answer.states));
    };
    module.attr("GroupRuleAnswer") = group_answer;
    module.attr("LiveRuleAnswer") = live_answer;
    const py::object time_steps =
        named_result_type("velmora_tools._exact_odds.TimeSteps", "A rule's session stepped forward spin by spin.",
                          {"ended_by", "endings", "states"});
    module.attr("Statistics") = statistics;
    module.attr("TimeSteps") = time_steps;

    py::class_<odds::CancelFlag, Cancellation>(module, "Cancellation",
                                               "A request to stop the solves that were given it.")
        .def(py::init<>())
        .def("request", &odds::CancelFlag::request, "Stops those solves within milliseconds (they raise Cancelled).")
        .def_property_readonly("requested", &odds::CancelFlag::requested);

    // Threads left inside a solve would be ended inside C++ as the interpreter
    // finalizes, which aborts the process: its exit stops them first.
    py::module_::import("atexit").attr("register")(py::cpp_function([] {
        const py::gil_scoped_release released;
        odds::solves_in_flight().close();
    }));

    module.def(
        "group_rule",
        [group_answer_of](py::handle base_unit, py::handle initial_balance, py::handle goal, py::handle max_loss,
                          std::size_t max_states, std::size_t max_bytes, Cancellation cancel) {
            return group_answer_of(interruptible_solve<odds::GroupRule::kOutcomes>(
                odds::GroupRule(amounts(base_unit, initial_balance, goal, max_loss)), limits(max_states, max_bytes),
                cancel));
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"), py::arg("max_states"),
        py::arg("max_bytes"), py::arg("cancel") = py::none(), "The GroupRuleAnswer of one simulated session.");

    module.def(
        "group_rule_statistics",
        [statistics](py::handle base_unit, py::handle initial_balance, py::handle goal, py::handle max_loss,
                     std::size_t max_states, std::size_t max_bytes, Cancellation cancel) {
            return interruptible_statistics<odds::GroupRule::kOutcomes>(
                statistics, odds::GroupRule(amounts(base_unit, initial_balance, goal, max_loss)),
                limits(max_states, max_bytes), cancel);
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"), py::arg("max_states"),
        py::arg("max_bytes"), py::arg("cancel") = py::none(), "The six-group rule's Statistics.");

    module.def(
        "live_rule",
        [live_answer_of](py::handle base_unit, py::handle initial_balance, py::handle goal, py::handle max_loss,
                         std::optional<long long> reset, std::optional<double> table_limit, std::size_t max_states,
                         std::size_t max_bytes, Cancellation cancel) {
            return live_answer_of(interruptible_solve<odds::LiveRule::kOutcomes>(
                live(base_unit, initial_balance, goal, max_loss, reset, table_limit), limits(max_states, max_bytes),
                cancel));
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"), py::arg("reset"),
        py::arg("table_limit"), py::arg("max_states"), py::arg("max_bytes"), py::arg("cancel") = py::none(),
        "The LiveRuleAnswer of one session.");

    // Many points at once, each a tuple of the one-point call's amounts (and for
    // the live rule its reset and table limit): (answers, refusal), as solve_points gives.
    module.def(
        "group_rules",
        [group_answer_of](const py::list &points, std::size_t threads, std::size_t max_states, std::size_t max_bytes,
                          Cancellation cancel) {
            return solve_points<odds::GroupRule::kOutcomes>(
                points, [](const py::tuple &p) { return odds::GroupRule(amounts(p[0], p[1], p[2], p[3])); },
                group_answer_of, threads, limits(max_states, max_bytes), cancel);
        },
        py::arg("points"), py::arg("threads"), py::arg("max_states"), py::arg("max_bytes"),
        py::arg("cancel") = py::none(), "The GroupRuleAnswer of each point, solved over up to `threads` threads.");

    module.def(
        "live_rules",
        [live_answer_of](const py::list &points, std::size_t threads, std::size_t max_states, std::size_t max_bytes,
                         Cancellation cancel) {
            return solve_points<odds::LiveRule::kOutcomes>(
                points,
                [](const py::tuple &p) {
                    return live(p[0], p[1], p[2], p[3], p[4].cast<std::optional<long long>>(),
                                p[5].cast<std::optional<double>>());
                },
                live_answer_of, threads, limits(max_states, max_bytes), cancel);
        },
        py::arg("points"), py::arg("threads"), py::arg("max_states"), py::arg("max_bytes"),
        py::arg("cancel") = py::none(), "The LiveRuleAnswer of each point, solved over up to `threads` threads.");

    module.def(
        "live_rule_statistics",
        [statistics](py::handle base_unit, py::handle initial_balance, py::handle goal, py::handle max_loss,
                     std::optional<long long> reset, std::optional<double> table_limit, std::size_t max_states,
                     std::size_t max_bytes, Cancellation cancel) {
            return interruptible_statistics<odds::LiveRule::kOutcomes>(
                statistics, live(base_unit, initial_balance, goal, max_loss, reset, table_limit),
                limits(max_states, max_bytes), cancel);
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"), py::arg("reset"),
        py::arg("table_limit"), py::arg("max_states"), py::arg("max_bytes"), py::arg("cancel") = py::none(),
        "The live rule's Statistics.");

    module.def(
        "group_rule_time",
        [time_steps](py::handle base_unit, py::handle initial_balance, py::handle goal, py::handle max_loss,
                     std::size_t max_spins, std::size_t max_states, std::size_t max_bytes, Cancellation cancel) {
            return interruptible_time_steps<odds::GroupRule::kOutcomes>(
                time_steps, odds::GroupRule(amounts(base_unit, initial_balance, goal, max_loss)), max_spins,
                limits(max_states, max_bytes), cancel);
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"), py::arg("max_spins"),
        py::arg("max_states"), py::arg("max_bytes"), py::arg("cancel") = py::none(),
        "The six-group rule's TimeSteps up to max_spins.");

    module.def(
        "live_rule_time",
        [time_steps](py::handle base_unit, py::handle initial_balance, py::handle goal, py::handle max_loss,
                     std::optional<long long> reset, std::optional<double> table_limit, std::size_t max_spins,
                     std::size_t max_states, std::size_t max_bytes, Cancellation cancel) {
            return interruptible_time_steps<odds::LiveRule::kOutcomes>(
                time_steps, live(base_unit, initial_balance, goal, max_loss, reset, table_limit), max_spins,
                limits(max_states, max_bytes), cancel);
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"), py::arg("reset"),
        py::arg("table_limit"), py::arg("max_spins"), py::arg("max_states"), py::arg("max_bytes"),
        py::arg("cancel") = py::none(), "The live rule's TimeSteps up to max_spins.");
}
