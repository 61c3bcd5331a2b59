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

class CancelFlag {
public:
    void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }
    void poll() const {
        if (requested()) throw Cancelled();
    }

private:
    std::atomic<bool> requested_{false};
};

}  // namespace odds
