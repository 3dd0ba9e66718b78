#pragma once
// The hot-plug wait of transports that hear of changes from their own code (the in-process
// hub, the scripted link): announce() wakes a waiting wait(), as does interrupt().

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class ChangeSignal {
  public:
    void announce() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++changes_;
        }
        changed_.notify_all();
    }

    // True when a change was announced within timeout_ms; false on a timeout or interrupt.
    bool wait(int timeout_ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::uint64_t seen = changes_;
        changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [&] { return changes_ != seen || interrupted_; });
        const bool woken = interrupted_;
        interrupted_ = false;
        return !woken && changes_ != seen;
    }

    void interrupt() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            interrupted_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t changes_ = 0;
    bool interrupted_ = false;
};
