// An interpreter number with the interpreter's own arithmetic, so that the
// rules' steps play on Python objects exactly as Python code would: every
// operation is the interpreter's, rounding is the module's `round`, and a
// comparison is the rich comparison then its truth (no identity shortcut).
#pragma once

#include "namespace.hpp"

namespace velmora {

class PyNumber : public py::object {
public:
    PyNumber() = default;
    explicit PyNumber(py::object value) : py::object(std::move(value)) {}

    static PyNumber integer(long long value) { return PyNumber(pyops::int_(value)); }

    PyNumber &operator+=(const PyNumber &other) {
        pyops::add_in_place(*this, other);
        return *this;
    }
    PyNumber &operator-=(const PyNumber &other) {
        pyops::subtract_in_place(*this, other);
        return *this;
    }
};

inline PyNumber operator+(const PyNumber &a, const PyNumber &b) {
    return PyNumber(pyops::own(PyNumber_Add(a.ptr(), b.ptr())));
}
inline PyNumber operator-(const PyNumber &a, const PyNumber &b) {
    return PyNumber(pyops::own(PyNumber_Subtract(a.ptr(), b.ptr())));
}
inline PyNumber operator*(const PyNumber &a, const PyNumber &b) {
    return PyNumber(pyops::own(PyNumber_Multiply(a.ptr(), b.ptr())));
}
// True division by an int, as `x / 3` is.
inline PyNumber divided_by(const PyNumber &a, int divisor) {
    return PyNumber(pyops::own(PyNumber_TrueDivide(a.ptr(), pyops::int_(divisor).ptr())));
}
inline PyNumber round2(const PyNumber &a) { return PyNumber(call_round2(a)); }

inline bool operator>=(const PyNumber &a, const PyNumber &b) { return pyops::compare(a, b, Py_GE); }
inline bool operator<=(const PyNumber &a, const PyNumber &b) { return pyops::compare(a, b, Py_LE); }
inline bool operator>(const PyNumber &a, const PyNumber &b) { return pyops::compare(a, b, Py_GT); }
inline bool operator<(const PyNumber &a, const PyNumber &b) { return pyops::compare(a, b, Py_LT); }
inline bool operator!=(const PyNumber &a, const PyNumber &b) { return pyops::compare(a, b, Py_NE); }

}  // namespace velmora
