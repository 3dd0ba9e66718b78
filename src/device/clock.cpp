/*
 * Gives waiting code a replaceable clock through an atomic pointer, so one thread may swap it
 * while another fetches it.
 */
#include "device/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {
class RealClock final : public Clock {
public:
    void sleepMs(unsigned ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};
RealClock g_real;
std::atomic<Clock*> g_clock{&g_real};
}  // namespace

Clock& vornClock() { return *g_clock.load(); }

// Null restores the real clock. The pointer is not owned, so the clock must outlive its use.
void setVornClock(Clock* clock) { g_clock.store(clock ? clock : &g_real); }

void lowerTimerSlack() {
#ifdef __linux__
    // Asks for one nanosecond of slack, for the calling thread.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
#endif
}
