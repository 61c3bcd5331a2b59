// Test-only window on the native rounding, so it can be compared with the
// interpreter's built-in `round` over millions of values.
#include <pybind11/pybind11.h>

#include <cstring>
#include <string>

#include "rounding.hpp"

namespace py = pybind11;

PYBIND11_MODULE(_native_probe, module) {
    module.def("round2", [](double x) { return velmora::round2(x); });
    // Rounds a buffer of native doubles; returns the results as bytes of doubles.
    module.def("round2_many", [](py::buffer values) {
        py::buffer_info info = values.request();
        if (info.itemsize != sizeof(double) || info.format != py::format_descriptor<double>::format())
            throw py::type_error("expected a buffer of doubles");
        const auto *in = static_cast<const double *>(info.ptr);
        std::string out(static_cast<std::size_t>(info.size) * sizeof(double), '\0');
        for (py::ssize_t k = 0; k < info.size; ++k) {
            const double rounded = velmora::round2(in[k]);
            std::memcpy(out.data() + static_cast<std::size_t>(k) * sizeof(double), &rounded, sizeof(double));
        }
        return py::bytes(out);
    });
}
