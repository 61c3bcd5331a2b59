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

// The one state of type `State` in this module, made at first use and never
// freed: its references go with the process, as the module does.
template <class State>
State &state_of_module() {
    static State *const instance = new State;
    return *instance;
}

}  // namespace frame
