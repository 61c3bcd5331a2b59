// Velmora_Simulator: one session of the six-group rule on random spins.
#include "functions.hpp"
#include "analysis_paths.hpp"
#include "simulation.hpp"

namespace velmora {
namespace {

using pyops::own;

py::object verdict(bool reached) { return py::str(reached ? "yes" : "no"); }

// The group and progression tables as interpreter objects, for the generic path.
const TableObjects &table_objects() {
    TableObjects &tables = state().tables;
    if (tables.groups[0]) return tables;
    std::array<std::vector<int>, rule::kGroups> members;
    for (int number = 0; number < rule::kPockets; ++number)
        if (rule::kGroupOf[number] >= 0) members[rule::kGroupOf[number]].push_back(number);
    for (int g = 0; g < rule::kGroups; ++g) {
        py::tuple group(members[g].size());
        for (std::size_t k = 0; k < members[g].size(); ++k) group[k] = pyops::int_(members[g][k]);
        tables.groups[g] = std::move(group);
    }
    for (std::size_t k = 0; k < rule::kProgression.size(); ++k) tables.progression[k] = pyops::int_(rule::kProgression[k]);
    return tables;
}

bool ge(py::handle a, py::handle b) { return pyops::compare(a, b, Py_GE); }
bool lt(py::handle a, py::handle b) { return pyops::compare(a, b, Py_LT); }

// Any amounts and any `random`: every operation goes through the interpreter.
bool generic_session(const AmountArguments &arguments) {
    const TableObjects &tables = table_objects();
    const py::handle base_unit = arguments.base_unit;
    const py::object six = pyops::int_(6), thirty_six = pyops::int_(36);
    const py::object zero = pyops::int_(0), top = pyops::int_(36);
    const py::object initial_balance = call_round2(arguments.initial_balance);
    const py::object max_loss = call_round2(arguments.max_loss);
    const py::object goal = call_round2(arguments.goal);
    py::object balance = initial_balance;
    std::size_t group_index = 0;
    std::size_t counter = 0;
    py::object bet_amount = call_round2(six * base_unit);
    while (ge(balance, (initial_balance - max_loss) + call_round2(bet_amount)) && lt(balance, initial_balance + goal)) {
        pyops::subtract_in_place(balance, call_round2(bet_amount));
        balance = call_round2(balance);
        py::object result = global(key<"random">()).attr(key<"randint">())(zero, top);
        const int hit = PySequence_Contains(tables.groups[group_index].ptr(), result.ptr());
        if (hit < 0) throw py::error_already_set();
        if (hit) {
            pyops::add_in_place(balance, thirty_six * call_round2(bet_amount / six));
            balance = call_round2(balance);
            bet_amount = call_round2(six * base_unit);
            group_index = (group_index + 1) % rule::kGroups;
            counter = 0;
        } else {
            ++counter;
            if (counter >= rule::kProgression.size()) break;
            bet_amount = call_round2((tables.progression[counter] * six) * base_unit);
        }
    }
    return ge(balance, initial_balance + goal);
}

}  // namespace

py::object simulator(PyObject *, const SimulatorSignature::Arguments &arguments) {
    const AmountArguments amounts_given = amount_arguments(arguments);
    if (const auto amounts = native_amounts(amounts_given)) {
        if (const py::object generator = standard_generator()) {
            GetrandbitsDraws draws(generator);
            return verdict(session_reaches_goal(*amounts, draws));
        }
    }
    return verdict(generic_session(amounts_given));
}

}  // namespace velmora
