// The rule's amounts in whole cents, for the books that play a session in
// cents. After the session's first rounding every balance and stake is a
// whole number of cents, and while the amounts stay well inside the range
// where a double holds every cent, each step of the rule moves a balance by
// the same number of cents wherever it stands, and each comparison passes
// from one smallest balance on.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "amount.hpp"

namespace velmora::cents {

// Every amount of a book stays below 2**44 cents, so no balance in play
// passes 2**46 cents (7 * 10**9 units): there a double's error after a step
// stays under a tenth of a cent, and rounding to cents undoes it.
inline constexpr std::int64_t kLimit = std::int64_t{1} << 44;

inline bool within_limit(std::int64_t cents) noexcept { return cents > -kLimit && cents < kLimit; }

// The balance of n cents as the rule holds it after rounding (an int balance
// compares as this double does).
inline Amount amount_of(std::int64_t cents) noexcept { return Amount::real(static_cast<double>(cents) / 100.0); }

// The whole cents nearest to an amount within the limit; an int's exactly.
inline std::optional<std::int64_t> nearest_cents(Amount amount) noexcept {
    if (amount.is_int) {
        if (!within_limit(amount.i) || !within_limit(amount.i * 100)) return std::nullopt;
        return amount.i * 100;
    }
    if (!(std::abs(amount.f) < static_cast<double>(kLimit) / 100.0)) return std::nullopt;  // NaN too
    return std::llround(amount.f * 100.0);
}

// The cents of an amount that the rule has rounded, if it holds them exactly.
inline std::optional<std::int64_t> cents_of(Amount amount) noexcept {
    const auto cents = nearest_cents(amount);
    if (!cents || !(amount.is_int || amount_of(*cents).f == amount.f)) return std::nullopt;
    return cents;
}

}  // namespace velmora::cents
