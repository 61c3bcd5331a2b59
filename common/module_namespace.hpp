// A module's global names as the interpreter resolves them: the module's own
// dict first, then the built-ins, NameError otherwise.
#pragma once

#include <string>

#include "py_ops.hpp"

namespace frame {

class ModuleNamespace {
public:
    // Called by the execute step with the module's dict.
    void bind(PyObject *module_dict) {
        globals_ = module_dict;
        if (builtins_ == nullptr) {
            PyObject *builtins = PyEval_GetBuiltins();
            if (builtins == nullptr) throw py::error_already_set();
            builtins_ = Py_NewRef(builtins);  // kept for the process, as the module is
        }
    }

    PyObject *globals() const noexcept { return globals_; }

    py::object lookup(py::handle name) const {
        PyObject *value = find(globals_, name);
        if (value == nullptr) value = find(builtins_, name);
        if (value == nullptr) raise_name_error(name);
        return py::reinterpret_borrow<py::object>(value);
    }

    // A built-in taken once; a new reference kept by the caller.
    PyObject *fetch_builtin(py::handle name) const {
        PyObject *value = find(builtins_, name);
        if (value == nullptr) raise_name_error(name);
        return Py_NewRef(value);
    }

private:
    static PyObject *find(PyObject *dict, py::handle name) {
        PyObject *value = PyDict_GetItemWithError(dict, name.ptr());
        if (value == nullptr && PyErr_Occurred()) throw py::error_already_set();
        return value;
    }

    [[noreturn]] static void raise_name_error(py::handle name) {
        const std::string text = "name '" + py::str(name).cast<std::string>() + "' is not defined";
        py::object error = pyops::own(PyObject_CallFunction(PyExc_NameError, "s", text.c_str()));
        py::setattr(error, "name", name);
        PyErr_SetObject(PyExc_NameError, error.ptr());
        throw py::error_already_set();
    }

    PyObject *globals_ = nullptr;
    PyObject *builtins_ = nullptr;
};

}  // namespace frame
