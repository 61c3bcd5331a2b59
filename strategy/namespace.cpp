#include "namespace.hpp"

namespace velmora {

Namespace &ns() {
    static Namespace instance;
    return instance;
}

namespace {

[[noreturn]] void raise_name_error(py::handle name) {
    py::object error = pyops::own(PyObject_CallFunction(PyExc_NameError, "s",
                                                        ("name '" + py::str(name).cast<std::string>() +
                                                         "' is not defined").c_str()));
    py::setattr(error, "name", name);
    PyErr_SetObject(PyExc_NameError, error.ptr());
    throw py::error_already_set();
}

PyObject *lookup(PyObject *dict, py::handle name) {
    PyObject *value = PyDict_GetItemWithError(dict, name.ptr());
    if (value == nullptr && PyErr_Occurred()) throw py::error_already_set();
    return value;
}

PyObject *fetch_builtin(py::handle name) {
    PyObject *value = lookup(ns().builtins, name);
    if (value == nullptr) raise_name_error(name);
    return Py_NewRef(value);
}

}  // namespace

py::object global(py::handle name) {
    PyObject *value = lookup(ns().globals, name);
    if (value == nullptr) value = lookup(ns().builtins, name);
    if (value == nullptr) raise_name_error(name);
    return py::reinterpret_borrow<py::object>(value);
}

void fetch_builtins(PyObject *module_dict) {
    Namespace &space = ns();
    space.globals = module_dict;
    if (space.builtins == nullptr) {
        PyObject *builtins = PyEval_GetBuiltins();
        if (builtins == nullptr) throw py::error_already_set();
        space.builtins = Py_NewRef(builtins);
    }
    Builtins fetched;
    fetched.open = fetch_builtin(key<"open">());
    fetched.range = fetch_builtin(key<"range">());
    fetched.round = fetch_builtin(key<"round">());
    fetched.enumerate = fetch_builtin(key<"enumerate">());
    fetched.max = fetch_builtin(key<"max">());
    space.fetched = fetched;
}

void print_line(py::handle text) {
    Builtins &fetched = ns().fetched;
    if (fetched.print == nullptr) fetched.print = fetch_builtin(key<"print">());
    pyops::own(PyObject_CallOneArg(fetched.print, text.ptr()));
}

}  // namespace velmora
