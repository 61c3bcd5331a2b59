// The number of each session state, by its balance: an open-addressing table
// whose growth is charged to the budget and whose rehash polls the cancel flag.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "amount.hpp"
#include "cancel.hpp"
#include "limits.hpp"

namespace odds {

using velmora::Amount;

class StateIndex {
    // An int and the float of the same value are different states (the
    // session's types differ), so the key keeps the type beside the bits.
    struct Slot {
        std::uint64_t bits = 0;
        std::uint32_t id = kEmpty;
        std::uint32_t is_int = 0;
    };
    static constexpr std::uint32_t kEmpty = 0xffffffffu;

public:
    // Each state holds at least this many bytes of the table (it is kept at
    // most half full).
    static constexpr std::size_t kBytesPerState = 2 * sizeof(Slot);

    // The number of `balance`, and whether it was new (it then gets `next`).
    std::pair<std::uint32_t, bool> find_or_add(Amount balance, std::uint32_t next, MemoryBudget &budget,
                                               const CancelFlag &cancel) {
        if (2 * (used_ + 1) > slots_.size()) grow(budget, cancel);
        const Slot key = slot_of(balance, next);
        for (std::size_t at = home(key);; at = (at + 1) & (slots_.size() - 1)) {
            Slot &slot = slots_[at];
            if (slot.id == kEmpty) {
                slot = key;
                ++used_;
                return {next, true};
            }
            if (slot.bits == key.bits && slot.is_int == key.is_int) return {slot.id, false};
        }
    }

    // Room for `states` states without a rehash.
    void expect(std::size_t states, MemoryBudget &budget, const CancelFlag &cancel) {
        while (2 * states > slots_.size()) grow(budget, cancel);
    }

    // Once every state is found: the table goes back to the budget.
    void clear(MemoryBudget &budget) {
        budget.free(slots_);
        used_ = 0;
    }

private:
    static Slot slot_of(Amount a, std::uint32_t id) noexcept {
        return {a.is_int ? static_cast<std::uint64_t>(a.i) : std::bit_cast<std::uint64_t>(a.f), id,
                a.is_int ? 1u : 0u};
    }

    std::size_t home(const Slot &key) const noexcept {
        const std::uint64_t mixed = (key.bits ^ (std::uint64_t{key.is_int} << 63)) * 0x9e3779b97f4a7c15ULL;
        return static_cast<std::size_t>(mixed >> (64 - std::countr_zero(slots_.size())));
    }

    void grow(MemoryBudget &budget, const CancelFlag &cancel) {
        const std::size_t size = slots_.empty() ? 16 : 2 * slots_.size();
        budget.charge(static_cast<double>(size) * sizeof(Slot));
        std::vector<Slot> old(size);
        old.swap(slots_);
        used_ = 0;
        std::size_t moved = 0;
        for (const Slot &slot : old) {
            if ((++moved & 0xffff) == 0) cancel.poll();
            if (slot.id == kEmpty) continue;
            for (std::size_t at = home(slot);; at = (at + 1) & (slots_.size() - 1))
                if (slots_[at].id == kEmpty) {
                    slots_[at] = slot;
                    break;
                }
            ++used_;
        }
        budget.free(old);
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace odds
