// What a module keeps across calls, in one place: its namespace and the
// interned names of its hot paths here, and in the module's own state,
// derived from this, the built-ins its execute step took. Every field owns
// its references, so the state could live in PEP 489 module state; a module
// here lives once per process, so its state is made once and kept.
#pragma once

#include "module_namespace.hpp"

namespace frame {

struct ModuleState {
    ModuleNamespace space;
    InternedNames names;
};

// Where state_of_module keeps the state of each type.
template <class State>
struct KeptState {
    static inline State *instance = nullptr;
};

// The one state of type `State` in this module, made at first use and never
// freed: its references go with the process, as the module does. Every use
// holds the interpreter lock, so the first needs no guard of its own, and
// the others read one pointer, inline.
template <class State>
State &state_of_module() {
    State *kept = KeptState<State>::instance;
    if (kept == nullptr) kept = KeptState<State>::instance = new State;
    return *kept;
}

}  // namespace frame
