#pragma once
// The transfer and download threads run at the highest priority an unprivileged thread may
// take: the lowest niceness, as far as RLIMIT_NICE allows. Not a real-time class: that could
// starve the desktop while the hub or the server is slow.

#include <cstdint>

// The lowest niceness a soft RLIMIT_NICE of `limit` allows: 20 - limit, the limit counted up
// to the whole range of 40 (RLIM_INFINITY included).
int niceFloor(std::uint64_t limit);

// Lowers the calling thread's niceness as far as it may (Linux keeps it per thread) and
// returns the niceness it then runs at. It never raises it; what is refused is logged.
int raiseThreadPriority();
