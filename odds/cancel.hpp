// A request to stop, shared by the thread that asks and every thread that
// works; the work polls it often enough to stop within milliseconds.
#pragma once

#include <atomic>
#include <exception>

namespace odds {

class Cancelled : public std::exception {
public:
    const char *what() const noexcept override { return "the exact solve was cancelled"; }
};

// Told of each poll of one solve, on the thread that solves; may throw Cancelled.
class PollWatch {
public:
    virtual void polled() = 0;

protected:
    ~PollWatch() = default;
};

class CancelFlag {
public:
    CancelFlag() = default;
    // The flag of one solve, whose polls `watch` sees.
    explicit CancelFlag(PollWatch &watch) : watch_(&watch) {}

    void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }
    void poll() const {
        if (requested()) throw Cancelled();
        if (watch_ != nullptr) watch_->polled();
    }

private:
    std::atomic<bool> requested_{false};
    PollWatch *watch_ = nullptr;
};

}  // namespace odds
