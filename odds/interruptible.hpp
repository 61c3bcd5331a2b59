// Runs native work on the calling thread. A short solve keeps the interpreter
// lock, as starting a thread or handing the lock over costs more than it
// does; past kHoldLockFor the work goes on without the lock, so that other
// threads run meanwhile, and takes it back every kSignalCheck to run the
// signal handlers. A handler that raises (Ctrl-C) cancels the work, and the
// call raises what the handler raised. A request on `cancel` from elsewhere
// (another thread, the interpreter's exit) stops it with Cancelled.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <optional>

#include "cancel.hpp"
#include "in_flight.hpp"

namespace odds {

inline constexpr std::chrono::milliseconds kSignalCheck{10};
inline constexpr std::chrono::microseconds kHoldLockFor{1000};

namespace detail {

// The solving thread's hold on the interpreter lock, given up once the solve
// proves long and taken back for good at the end.
class LockWhileShort final : public PollWatch {
public:
    LockWhileShort(const CancelFlag &shared, InFlight &in_flight) : shared_(shared), in_flight_(in_flight) {}
    ~LockWhileShort() { take_lock(); }
    LockWhileShort(const LockWhileShort &) = delete;
    LockWhileShort &operator=(const LockWhileShort &) = delete;

    const CancelFlag &flag() const { return own_; }
    bool interrupted() const { return interrupted_; }

    void polled() override {
        if (shared_.requested()) throw Cancelled();
        // A poll is a state or a row: the clock is read once in a few.
        if (--polls_to_clock_ > 0) return;
        polls_to_clock_ = kPollsPerClock;
        const auto now = Clock::now();
        if (!released_) {
            if (now - started_ < kHoldLockFor) return;
            released_.emplace();
            checked_ = now;
            return;
        }
        if (now - checked_ < kSignalCheck) return;
        checked_ = now;
        take_lock();
        if (PyErr_CheckSignals() != 0) {
            interrupted_ = true;
            throw Cancelled();
        }
        released_.emplace();
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int kPollsPerClock = 16;

    // Once the interpreter's exit has begun, the thread never takes the lock
    // back (the process ends around it).
    void take_lock() {
        if (!released_) return;
        in_flight_.park_if_closed();
        released_.reset();
    }

    const CancelFlag &shared_;
    InFlight &in_flight_;
    CancelFlag own_{*this};
    std::optional<pybind11::gil_scoped_release> released_;
    Clock::time_point started_ = Clock::now(), checked_;
    int polls_to_clock_ = kPollsPerClock;
    bool interrupted_ = false;
};

}  // namespace detail

// `work(const CancelFlag &)` must not touch Python objects.
template <class Work>
auto run_interruptible(Work work, CancelFlag &cancel) {
    InFlight in_flight(cancel);
    {
        detail::LockWhileShort solving(cancel, in_flight);
        try {
            return work(solving.flag());
        } catch (const Cancelled &) {
            if (!solving.interrupted()) throw;
        }
    }
    throw pybind11::error_already_set();
}

}  // namespace odds
