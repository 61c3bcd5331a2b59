// The module namespace of Velmora: module-level names are looked up afresh at
// every use; five built-ins are fetched once at execute, `print` at first use.
#pragma once

#include "module_namespace.hpp"

namespace velmora {

using pyops::key;

struct Builtins {
    PyObject *open = nullptr;
    PyObject *range = nullptr;
    PyObject *round = nullptr;
    PyObject *enumerate = nullptr;
    PyObject *max = nullptr;
    PyObject *print = nullptr;  // fetched at first use
};

// Set by the execute step; references live for the process with the module.
struct Namespace {
    frame::ModuleNamespace space;
    Builtins fetched;
    PyObject *globals() const noexcept { return space.globals(); }
};

Namespace &ns();

inline py::object global(py::handle name) { return ns().space.lookup(name); }

// Binds the namespace and fetches the built-ins of the execute step.
void fetch_builtins(PyObject *module_dict);

// print(text) through the built-in `print`, fetched at first use.
void print_line(py::handle text);

inline py::object call_round2(py::handle value) {
    return pyops::own(PyObject_CallFunction(ns().fetched.round, "Oi", value.ptr(), 2));
}

}  // namespace velmora
