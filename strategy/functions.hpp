// Bodies of the seven module functions; their C entries and binding live in
// velmora_module.cpp.
#pragma once

#include "namespace.hpp"

namespace velmora {

py::object read_data_from_file(PyObject *self, PyObject *file_path);
py::object process_data(PyObject *self, PyObject *data);
py::object fibo(PyObject *self, PyObject *n);

// argv in parameter order, as bound by the frame.
py::object strategy(PyObject *self, PyObject *const *argv);
py::object simulator(PyObject *self, PyObject *const *argv);
py::object percentage(PyObject *self, PyObject *const *argv);
py::object optimal_base_unit(PyObject *self, PyObject *const *argv);

}  // namespace velmora
