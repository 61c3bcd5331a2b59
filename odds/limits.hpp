// What the engine may spend before it refuses with a clear error, and the
// ledger of the bytes its tables hold.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace odds {

struct Limits {
    std::size_t max_states = 300'000;
    std::size_t max_bytes = std::size_t{1} << 31;
    std::size_t max_excursion_spins = 100'000;
    double max_band_work = 3e9;  // multiply-adds of the banded elimination
    double max_step_work = 3e9;  // state visits of a session stepped forward spin by spin
};

class LimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void refuse_states(std::size_t limit) {
    throw LimitError("these amounts need more than " + std::to_string(limit) +
                     " session states; the exact engine stops there");
}

[[noreturn]] inline void refuse_work(double work, double limit) {
    throw LimitError("these amounts would need about " + std::to_string(static_cast<long long>(work)) +
                     " steps of elimination; the exact engine stops at " +
                     std::to_string(static_cast<long long>(limit)));
}

[[noreturn]] inline void refuse_bytes(double bytes, std::size_t limit) {
    throw LimitError("these amounts need " + std::to_string(static_cast<long long>(bytes)) +
                     " bytes or more of tables; the exact engine stops at " + std::to_string(limit));
}

// Every table that grows with the states is charged here before it grows,
// so the engine refuses before it allocates past its limit. A table that
// grows is held twice while it moves, and charged so.
class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t limit) : limit_(limit) {}

    void charge(double bytes) {
        const double wanted = static_cast<double>(held_) + bytes;
        if (wanted > static_cast<double>(limit_)) refuse_bytes(wanted, limit_);
        held_ += static_cast<std::size_t>(bytes);
    }

    // Room for `needed` elements, growing by half so that growth stays
    // amortised without holding much more than is used.
    template <class T>
    void reserve(std::vector<T> &table, std::size_t needed) {
        if (needed <= table.capacity()) return;
        const std::size_t wanted = std::max(needed, table.capacity() + table.capacity() / 2);
        const std::size_t moved = table.capacity() * sizeof(T);
        charge(static_cast<double>(wanted) * sizeof(T));
        table.reserve(wanted);
        held_ -= moved;
    }

    // A table no longer needed: its bytes go back to the budget.
    template <class T>
    void free(std::vector<T> &table) {
        held_ -= std::min(held_, table.capacity() * sizeof(T));
        std::vector<T>().swap(table);
    }

private:
    std::size_t limit_;
    std::size_t held_ = 0;
};

}  // namespace odds
