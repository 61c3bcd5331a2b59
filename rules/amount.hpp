// An amount as the interpreter holds it: an int (exact, kept small enough that
// every sum and product of a session stays exact) or a float.
#pragma once

#include <cstdint>

#include "rounding.hpp"

namespace velmora {

struct Amount {
    bool is_int = true;
    std::int64_t i = 0;
    double f = 0.0;

    static constexpr Amount integer(std::int64_t value) noexcept { return {true, value, 0.0}; }
    static constexpr Amount real(double value) noexcept { return {false, 0, value}; }

    // Ints of the native path stay below 2**53 in every session, so converting
    // one to a double is exact, as the interpreter's int/float mixing requires.
    double as_double() const noexcept { return is_int ? static_cast<double>(i) : f; }
};

inline Amount operator+(Amount a, Amount b) noexcept {
    if (a.is_int && b.is_int) return Amount::integer(a.i + b.i);
    return Amount::real(a.as_double() + b.as_double());
}
inline Amount operator-(Amount a, Amount b) noexcept {
    if (a.is_int && b.is_int) return Amount::integer(a.i - b.i);
    return Amount::real(a.as_double() - b.as_double());
}
inline Amount operator*(Amount a, Amount b) noexcept {
    if (a.is_int && b.is_int) return Amount::integer(a.i * b.i);
    return Amount::real(a.as_double() * b.as_double());
}
inline Amount &operator+=(Amount &a, Amount b) noexcept { return a = a + b; }
inline Amount &operator-=(Amount &a, Amount b) noexcept { return a = a - b; }

// True division: always a float.
inline Amount divided_by(Amount a, double divisor) noexcept { return Amount::real(a.as_double() / divisor); }

// Mixed comparisons are exact because ints here convert exactly.
inline bool operator>=(Amount a, Amount b) noexcept {
    if (a.is_int && b.is_int) return a.i >= b.i;
    return a.as_double() >= b.as_double();
}
inline bool operator<(Amount a, Amount b) noexcept {
    if (a.is_int && b.is_int) return a.i < b.i;
    return a.as_double() < b.as_double();
}
inline bool operator>(Amount a, Amount b) noexcept { return b < a; }
inline bool operator<=(Amount a, Amount b) noexcept { return b >= a; }
inline bool operator!=(Amount a, Amount b) noexcept {
    if (a.is_int && b.is_int) return a.i != b.i;
    return a.as_double() != b.as_double();
}

// round(x, 2): an int comes back unchanged.
inline Amount round2(Amount a) noexcept { return a.is_int ? a : Amount::real(round2(a.f)); }

}  // namespace velmora
