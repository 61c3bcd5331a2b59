// Velmora's state and namespace. Module-level names (`Rotavia`, `random`,
// `fibo` ...) are looked up afresh at every use, so a host that replaces one
// is heard at once; only the built-ins below are taken once.
#pragma once

#include <array>

#include "change_watch.hpp"
#include "module_state.hpp"
#include "six_group_rule.hpp"

namespace velmora {

using pyops::key;

// Built-ins taken at the execute step, whatever the module's dict later
// holds; `print` at its first use.
struct Builtins {
    py::object open, range, round, enumerate, max;
    py::object print;
};

// What the execute step saw, so that the fast-path check can recognise the
// standard generator and the module's own simulator later.
struct FastPathBaseline {
    py::object random_module;
    py::object random_type;                      // random.Random
    py::object randint, randrange, randbelow;    // its functions
    py::object getrandbits, getstate, setstate;  // the C methods of its base class
    py::object own_simulator;
    bool round_is_builtin = false;
};

// The last generator the fast-path check accepted, and what its answer rests
// on: the dicts it read are watched, the type's version tag is kept. Valid
// while no watched dict changed, the generator keeps its type and its own dict,
// and the type (or a base) is unchanged.
struct CheckedGenerator {
    py::object generator, instance_dict;
    PyTypeObject *type = nullptr;
    unsigned int type_version = 0;
    std::uint64_t dict_changes = 0;

    bool still_holds() const noexcept {
        if (!generator || dict_changes != frame::DictChanges::count()) return false;
        if (Py_TYPE(generator.ptr()) != type || !frame::type_unchanged(type, type_version)) return false;
        // A dict assigned to the instance's __dict__ changes none of the watched ones. Read
        // where the object keeps it: the check made it, so nothing is made or counted here.
        PyObject *const *own_dict = _PyObject_GetDictPtr(generator.ptr());
        return own_dict != nullptr && *own_dict == instance_dict.ptr();
    }
};

// Whether the generator's words and index may be read and written in its
// object, as the round trip through getstate and setstate at first use showed.
enum class DirectState { unchecked, usable, refused };

// The rule tables as interpreter objects, made at first use.
struct TableObjects {
    std::array<py::object, group_rule::kGroups> groups;  // the numbers of each six-number group
    std::array<py::object, 12> squares;                  // two corner bets per six-number block
};

struct State : frame::ModuleState {
    Builtins builtins;
    FastPathBaseline baseline;
    frame::DictChanges watched;
    CheckedGenerator checked;
    DirectState direct_state = DirectState::unchecked;
    TableObjects tables;
};

// The module's one state.
inline State &state() { return frame::state_of_module<State>(); }

inline py::object global(py::handle name) { return state().space.lookup(name); }

// Whether the `range` of the execute step is the interpreter's own, whose
// loops may then be counted natively.
inline bool range_is_builtin() { return state().builtins.range.ptr() == reinterpret_cast<PyObject *>(&PyRange_Type); }

// Binds the namespace and takes the built-ins of the execute step.
void fetch_builtins(PyObject *module_dict);

// print(text) through the built-in `print`, taken at first use.
void print_line(py::handle text);

inline py::object call_round2(py::handle value) { return state().builtins.round(value, 2); }

}  // namespace velmora
