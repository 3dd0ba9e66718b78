#pragma once
// Every pause of the device link goes through this, so tests can pace without waiting.

#include <cstdint>

class Clock {
  public:
    virtual ~Clock() = default;
    virtual void sleepMs(unsigned ms) = 0;
};

// The clock in use: real time unless a test installed another.
Clock& vornClock();
// nullptr restores real time. The caller keeps ownership.
void setVornClock(Clock* clock);

// Lets the calling thread's short sleeps end close to their deadline (Linux timer slack),
// so a 1 ms pause takes about 1 ms.
void lowerTimerSlack();
