#pragma once
// The device monitor's work, free of any toolkit so that it runs the same in the window,
// the tests and the real-hardware test program.

#include <atomic>
#include <cstdint>

class CVorn;

// The eight read commands after a connection, in their fixed order.
void fullReadSequence(CVorn& v);

// Hands a connection over to the window thread without loss. The monitor holds the
// connect event back (published false) from the search that may raise it until that
// connection's full read has finished, so the window never takes the event before its
// data_ready is set.
struct MonitorHandoff {
    std::atomic<bool> data_ready{false};
    std::atomic<bool> published{true};
    std::atomic<std::uint64_t> cycles{0};
};

// One monitor cycle without its sleep and progress report: nothing while an update owns
// the link; else one search or one liveness read, and the full read when the search has
// just found a hub with the current firmware.
void monitorCycle(CVorn& v, MonitorHandoff& handoff);

// What the window thread looks at: a connect event is pending and may be handled.
bool connectEventPending(const CVorn& v, const MonitorHandoff& handoff);
