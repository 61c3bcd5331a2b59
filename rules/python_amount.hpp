// An interpreter number as a native amount, where native arithmetic is
// exactly the interpreter's: an exact float, or an exact int below 2**32 (so
// that every stake, sum and product of a session stays below 2**53).
#pragma once

#include <Python.h>

#include <optional>

#include "amount.hpp"

namespace velmora {

inline std::optional<Amount> native_amount(PyObject *value) noexcept {
    constexpr long long limit = 1LL << 32;
    if (PyFloat_CheckExact(value)) return Amount::real(PyFloat_AS_DOUBLE(value));
    if (PyLong_CheckExact(value)) {
        // An int of one digit is read in place: its value is below 2**30.
        const auto *digits = reinterpret_cast<const PyLongObject *>(value);
        if (PyUnstable_Long_IsCompact(digits)) return Amount::integer(PyUnstable_Long_CompactValue(digits));
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (overflow == 0 && number > -limit && number < limit) return Amount::integer(number);
    }
    return std::nullopt;
}

}  // namespace velmora
