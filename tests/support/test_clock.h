#pragma once
// A clock that records every pause and returns at once; installed for its lifetime.

#include <functional>
#include <mutex>
#include <vector>

#include "core/device/clock.h"

class TestClock final : public Clock {
  public:
    TestClock() { setVornClock(this); }
    ~TestClock() override { setVornClock(nullptr); }

    void sleepMs(unsigned ms) override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sleeps_.push_back(ms);
            hook = onSleep;
        }
        if (hook) hook();
    }
    std::vector<unsigned> sleeps() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sleeps_;
    }
    // Runs at every pause (to interleave events with a sequence).
    std::function<void()> onSleep;

  private:
    mutable std::mutex mutex_;
    std::vector<unsigned> sleeps_;
};
