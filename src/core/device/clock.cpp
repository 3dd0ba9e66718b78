#include "core/device/clock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "core/base/log.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {
// A timer sleep overshoots by the wake-up latency (a tenth of a millisecond or more here),
// which adds up over the forty 1 ms pauses of a bulk write. Sleep short of the deadline,
// then yield until it has passed: every pause lasts at least its time and little more.
constexpr auto kSpinMargin = std::chrono::microseconds(400);

class RealClock final : public Clock {
  public:
    void sleepMs(unsigned ms) override {
        using clock = std::chrono::steady_clock;
        const auto deadline = clock::now() + std::chrono::milliseconds(ms);
        const auto coarse = std::chrono::milliseconds(ms) - kSpinMargin;
        if (coarse.count() > 0) std::this_thread::sleep_for(coarse);
        while (clock::now() < deadline) std::this_thread::yield();
    }
};
RealClock g_real;
std::atomic<Clock*> g_clock{&g_real};
}  // namespace

Clock& vornClock() { return *g_clock.load(); }

void setVornClock(Clock* clock) { g_clock.store(clock ? clock : &g_real); }

void lowerTimerSlack() {
#ifdef __linux__
    // Without it pauses only last longer.
    if (prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) != 0)
        vlog::debug("timer slack kept: %s", vlog::errnoText(errno).c_str());
#endif
}
