// The solves running, any of them without the interpreter lock (a long one
// gives it up). A thread that takes the lock back once the interpreter
// finalizes is ended inside C++, which aborts the process; so the exit
// cancels every solve and waits until each has either returned or parked its
// thread for good without the lock, and it refuses any solve that starts after.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "cancel.hpp"

namespace odds {

class SolvesInFlight {
public:
    // With the interpreter lock held; false once the exit has begun.
    bool enter(CancelFlag &cancel) {
        const std::lock_guard lock(mutex_);
        if (closed_) return false;
        running_.push_back(&cancel);
        return true;
    }

    // With the interpreter lock held again.
    void leave(CancelFlag &cancel) {
        const std::lock_guard lock(mutex_);
        remove(cancel);
    }

    // Without the lock, once the solve's work is done: while the exit runs,
    // the thread never comes back (the process ends around it).
    void park_if_closed(CancelFlag &cancel) {
        std::unique_lock lock(mutex_);
        if (!closed_) return;
        remove(cancel);
        parked_.wait(lock, [] { return false; });
    }

    // Without the lock: the solves need it to return.
    void close() {
        std::unique_lock lock(mutex_);
        closed_ = true;
        for (CancelFlag *cancel : running_) cancel->request();
        idle_.wait(lock, [&] { return running_.empty(); });
    }

private:
    void remove(CancelFlag &cancel) {
        running_.erase(std::find(running_.begin(), running_.end(), &cancel));
        if (running_.empty()) idle_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable idle_, parked_;
    std::vector<CancelFlag *> running_;  // a flag shared by several solves is here once for each
    bool closed_ = false;
};

// Never destroyed: parked threads wait on it while the process ends.
inline SolvesInFlight &solves_in_flight() {
    static auto *solves = new SolvesInFlight;
    return *solves;
}

// A solve's place among those in flight, from its start with the lock held
// to its return with the lock held again.
class InFlight {
public:
    explicit InFlight(CancelFlag &cancel) : cancel_(cancel) {
        if (!solves_in_flight().enter(cancel_)) throw Cancelled();
    }
    ~InFlight() { solves_in_flight().leave(cancel_); }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;

    void park_if_closed() { solves_in_flight().park_if_closed(cancel_); }

private:
    CancelFlag &cancel_;
};

}  // namespace odds
