// Many independent solves over threads of their own, with the interpreter
// lock given up once for all of them: a small solve costs less than handing
// the lock over, or a Python thread's turn, does. The calling thread waits,
// taking the lock back every kSignalCheck to run the signal handlers; Ctrl-C
// (the call raises what the handler raised), a request on `cancel` (Cancelled)
// stops every solve within milliseconds; a refusal stops every solve after it.
#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cancel.hpp"
#include "in_flight.hpp"
#include "interruptible.hpp"
#include "limits.hpp"

namespace odds {

// The solve refused by the engine's limits: the lowest index refused, and why.
struct Refusal {
    std::size_t index;
    std::string message;
};

namespace detail {

// The work shared by the solving threads: the next index to take, and how
// the solves ended.
template <class Solve>
class ManySolves {
public:
    ManySolves(std::size_t count, Solve &solve) : count_(count), solve_(solve) {}

    void work() noexcept {
        try {
            for (std::size_t k = take(); k < count_; k = take()) {
                Watch watch(*this, k);
                try {
                    solve_(k, CancelFlag(watch));
                } catch (const LimitError &error) {
                    refuse(k, error.what());
                }
            }
        } catch (const Cancelled &) {
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            stop_.request();
        }
        const std::lock_guard lock(mutex_);
        if (--working_ == 0) finished_.notify_all();
    }

    // Waits until every thread is done or `timeout` passes; true once done.
    template <class Duration>
    bool wait_for(Duration timeout) {
        std::unique_lock lock(mutex_);
        return finished_.wait_for(lock, timeout, [&] { return working_ == 0; });
    }

    void started() {
        const std::lock_guard lock(mutex_);
        ++working_;
    }
    void not_started() {
        const std::lock_guard lock(mutex_);
        --working_;
    }
    void stop() noexcept { stop_.request(); }
    std::optional<Refusal> refusal() const { return refusal_; }
    void rethrow_failure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    // A solve stops when all stop, or once a point before it is refused: the points before a
    // refusal still solve, so the one named is the lowest refused, as one by one.
    class Watch final : public PollWatch {
    public:
        Watch(const ManySolves &solves, std::size_t index) : solves_(solves), index_(index) {}
        void polled() override {
            if (solves_.stop_.requested() || solves_.lowest_refused_.load(std::memory_order_relaxed) < index_)
                throw Cancelled();
        }

    private:
        const ManySolves &solves_;
        const std::size_t index_;
    };

    // Indices are taken in order, so once a point is refused every point before it is taken.
    std::size_t take() {
        const std::lock_guard lock(mutex_);
        return stop_.requested() || next_ > lowest_refused_.load(std::memory_order_relaxed) ? count_ : next_++;
    }

    void refuse(std::size_t k, const char *why) {
        const std::lock_guard lock(mutex_);
        if (!refusal_ || k < refusal_->index) {
            refusal_ = Refusal{k, why};
            lowest_refused_.store(k, std::memory_order_relaxed);
        }
    }

    const std::size_t count_;
    Solve &solve_;
    CancelFlag stop_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::size_t next_ = 0, working_ = 0;
    std::atomic<std::size_t> lowest_refused_{SIZE_MAX};
    std::optional<Refusal> refusal_;
    std::exception_ptr failure_;
};

}  // namespace detail

// Calls `solve(index, const CancelFlag &)` for each index below `count`, on
// up to `threads` threads; `solve` must not touch Python objects, and may
// throw LimitError. Called with the interpreter lock held.
template <class Solve>
std::optional<Refusal> solve_many(std::size_t count, std::size_t threads, Solve solve, CancelFlag &cancel) {
    if (count == 0) return std::nullopt;
    InFlight in_flight(cancel);
    detail::ManySolves<Solve> solves(count, solve);
    bool interrupted = false;
    {
        std::optional<pybind11::gil_scoped_release> released(std::in_place);
        std::vector<std::thread> pool;
        for (std::size_t t = 0, wanted = std::min(threads, count); t < std::max<std::size_t>(wanted, 1); ++t) {
            solves.started();
            try {
                pool.emplace_back([&solves] { solves.work(); });
            } catch (const std::system_error &) {  // no more threads to be had: those started do the work
                solves.not_started();
                if (!pool.empty()) break;
                in_flight.park_if_closed();
                throw;
            }
        }
        while (!solves.wait_for(kSignalCheck)) {
            if (cancel.requested()) solves.stop();
            if (interrupted) continue;
            in_flight.park_if_closed();
            released.reset();
            interrupted = PyErr_CheckSignals() != 0;
            released.emplace();
            if (interrupted) solves.stop();
        }
        for (std::thread &thread : pool) thread.join();
        in_flight.park_if_closed();
    }
    if (interrupted) throw pybind11::error_already_set();
    if (cancel.requested()) throw Cancelled();
    solves.rethrow_failure();
    return solves.refusal();
}

}  // namespace odds
