#pragma once
// Holds a thread at a point of its own (a firmware transfer's pause through the test clock, a
// monitor's exchange) until the test opens it, so a test acts while the other thread is known
// to wait there.

#include <condition_variable>
#include <mutex>

class Gate {
  public:
    void hold() {
        std::unique_lock<std::mutex> lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    bool waiting() {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_;
    }
    // For a test thread that runs no event loop of its own.
    void waitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return waiting_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool open_ = false;
};
