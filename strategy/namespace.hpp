// The module namespace of Velmora: module-level names are looked up afresh at
// every use; five built-ins are fetched once at execute, `print` at first use.
#pragma once

#include "py_ops.hpp"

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

// Set once by the execute step; references live for the process with the module.
struct Namespace {
    PyObject *globals = nullptr;   // the module's dict
    PyObject *builtins = nullptr;  // the interpreter's built-ins dict
    Builtins fetched;
};

Namespace &ns();

// Module namespace first, then the built-ins; NameError otherwise.
py::object global(py::handle name);

// Fetches the built-ins of the execute step; NameError when one is missing.
void fetch_builtins(PyObject *module_dict);

// print(*args) through the built-in `print`, fetched at first use.
void print_line(py::handle text);

inline py::object call_round2(py::handle value) {
    return pyops::own(PyObject_CallFunction(ns().fetched.round, "Oi", value.ptr(), 2));
}

}  // namespace velmora
