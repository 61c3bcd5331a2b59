// Velmora_Simulator: one session of the six-group rule on random spins.
#include "functions.hpp"
#include "analysis_paths.hpp"
#include "generator_handover.hpp"
#include "python_number.hpp"
#include "kernel/block_draws.hpp"
#include "kernel/one_session.hpp"

namespace velmora {
namespace {

py::object verdict(bool reached) { return py::reinterpret_borrow<py::object>(reached ? key<"yes">() : key<"no">()); }

// The groups as interpreter tuples, for the generic path.
const TableObjects &table_objects() {
    TableObjects &tables = state().tables;
    if (tables.groups[0]) return tables;
    std::array<std::vector<int>, group_rule::kGroups> members;
    for (int number = 0; number < group_rule::kPockets; ++number)
        if (group_rule::kGroupOf[number] >= 0) members[group_rule::kGroupOf[number]].push_back(number);
    for (int g = 0; g < group_rule::kGroups; ++g) {
        py::tuple group(members[g].size());
        for (std::size_t k = 0; k < members[g].size(); ++k) group[k] = pyops::int_(members[g][k]);
        tables.groups[g] = std::move(group);
    }
    return tables;
}

// The rule's steps on interpreter numbers: any amounts, every operation the
// interpreter's. The floor and the target are computed afresh at each test,
// as the interpreted rule writes them.
class InterpreterBook {
public:
    using Balance = PyNumber;
    using Stake = PyNumber;

    explicit InterpreterBook(const AmountArguments &given)
        : base_unit_(given_number(given.base_unit)),
          initial_balance_(round2(given_number(given.initial_balance))),
          max_loss_(round2(given_number(given.max_loss))),
          goal_(round2(given_number(given.goal))) {}

    Balance opening() const { return initial_balance_; }
    Stake stake(std::size_t counter) const { return group_rule::stake_at(counter, base_unit_); }
    bool can_stake(const Balance &balance, const Stake &stake) const {
        return group_rule::can_stake(balance, initial_balance_ - max_loss_, stake);
    }
    bool short_of_goal(const Balance &balance) const {
        return group_rule::short_of_goal(balance, initial_balance_ + goal_);
    }
    bool reached_goal(const Balance &balance) const {
        return group_rule::reached_goal(balance, initial_balance_ + goal_);
    }
    static Balance after_stake(const Balance &balance, const Stake &stake) {
        return group_rule::after_stake(balance, stake);
    }
    static Balance settled(const Balance &balance, const Stake &stake, bool hit) {
        return hit ? group_rule::after_hit(balance, stake) : balance;
    }

private:
    static PyNumber given_number(py::handle value) { return PyNumber(py::reinterpret_borrow<py::object>(value)); }

    // In this order: the amounts are rounded in the order the rule rounds them.
    PyNumber base_unit_, initial_balance_, max_loss_, goal_;
};

// Spins through `random.randint` as the namespace holds it at each spin; the
// number it gives may be any object, so the hit is the group's `in` test.
class InterpreterDraws {
public:
    bool hits(int group_index) {
        py::object result = global(key<"random">()).attr(key<"randint">())(lowest_, highest_);
        return pyops::contains(tables_.groups[group_index], result);
    }

private:
    const TableObjects &tables_ = table_objects();
    const py::object lowest_ = pyops::int_(0), highest_ = pyops::int_(group_rule::kPockets - 1);
};

// A session takes some fifteen words on average: drawn a short window at a
// time, they come without a branch per word and with few drawn to spare.
constexpr std::size_t kSingleSessionWindow = 32;

}  // namespace

py::object simulator(PyObject *, const SimulatorSignature::Arguments &arguments) {
    if (const auto amounts = native_amounts(amount_arguments(arguments))) {
        py::object kept;
        if (const py::handle generator = standard_generator(kept)) {
            if (state_in_object(generator)) {
                BlockDraws draws(twister_in_object(generator), kSingleSessionWindow);
                const bool reached = session_reaches_goal(*amounts, draws);
                draws.settle();
                return verdict(reached);
            }
            GetrandbitsDraws draws(generator);
            return verdict(session_reaches_goal(*amounts, draws));
        }
    }
    InterpreterDraws draws;
    return verdict(play_session(InterpreterBook(amount_arguments(arguments)), draws));
}

}  // namespace velmora
