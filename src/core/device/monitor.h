#pragma once
// The device monitor's work, free of any toolkit so that it runs the same in the window,
// the tests and the real-hardware test program.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/device/flash.h"

class CVorn;

// The monitor's pace while this program updates the firmware, and after a hot-plug
// announcement while searching. Connected and idle it reads nothing: it waits for the link's
// hang-up, a hot-plug announcement or a queued request, and looks whether another program
// changed the hub every kForeignChangeCheckMs.
constexpr int kMonitorCycleMs = 10;
// While no hub is present the monitor sleeps on the hot-plug announcements this long at
// most (a lost announcement costs at most this), and after an announcement searches every
// cycle for a while, since a node can be announced before it opens.
constexpr int kHotplugWaitMs = 1000;
constexpr int kHotplugGraceMs = 250;
// How often a connected monitor looks whether another program changed the hub, or
// updates its firmware.
constexpr int kForeignChangeCheckMs = 200;
// A hub that left a read unanswered is closed and opened again after this long at the
// earliest, whatever hot-plug announcements come in between.
constexpr int kUnansweredRetryMs = 1000;

// What a full read came to: every read command answered, or the first one that was not.
struct FullRead {
    std::uint8_t unanswered = 0;  // that command's number; 0 when all eight were answered
    bool gone = false;            // the link went down during the read
    bool complete() const { return unanswered == 0; }
    // What the unanswered command reads ("car", "LEDs", ...).
    std::string what() const;
};

// The eight read commands after a connection, in their fixed order, up to the first that
// is not answered: then what was read is not the hub's configuration, and no caller keeps
// it. The window, vorn-hub and the watcher all judge a read by this result.
FullRead fullReadSequence(CVorn& v);

// Hands a connection over to the window thread without loss. The monitor holds the
// connect event back (published false) from the search that may raise it until that
// connection's full read has finished, so the window never takes the event before its
// data_ready is set.
struct MonitorHandoff {
    std::atomic<bool> data_ready{false};
    std::atomic<bool> published{true};
    std::atomic<std::uint64_t> cycles{0};
    // The hub was read again because another program changed it; the window clears it
    // once the panels show it.
    std::atomic<bool> refreshed{false};
    // Another program updates the firmware: the monitor leaves the hub alone.
    std::atomic<bool> other_updating{false};
    // A lock shared with the other programs cannot be taken (the hub's or the update's): the
    // monitor leaves the hub alone, and this says why; empty otherwise.
    std::string lockProblem() const;
    void setLockProblem(const std::string& problem);
    // The read command the hub last left unanswered (its full read was not taken, the link
    // closed, and it is asked again after kUnansweredRetryMs); 0 while none. Cleared when a
    // full read is complete or the search finds no hub.
    std::atomic<std::uint8_t> unanswered{0};

    // The monitor reads into copies of its own, never into the image another thread is
    // using. The thread that takes the connect event takes its full read with
    // takeConnection() (true once per complete full read, clearing data_ready), and a
    // fresh read with takeRefresh() when it handles refreshed.
    bool takeConnection(SVorn_Flash& image);
    bool takeRefresh(SVorn_Flash& image);
    std::mutex image_mutex;
    SVorn_Flash connection_image{};      // under image_mutex
    SVorn_Flash refresh_image{};         // under image_mutex
    SVorn_Flash known = initialFlash();  // the monitor's: the hub as last read by it

    mutable std::mutex problem_mutex;
    std::string lock_problem;  // under problem_mutex

    // The monitor thread's own bookkeeping.
    struct Posted {
        int opened = -1;
        int denied = -1;
        int other_updating = -1;
        std::string lock_problem;
        int unanswered = -1;
        std::uint64_t connection = 0;
    } posted;
    std::uint64_t connections = 0;  // searches that found the hub
    bool search_failed = false;     // the last cycle searched and found nothing usable
    std::chrono::steady_clock::time_point grace_until{};
    std::chrono::steady_clock::time_point next_change_check{};
    std::chrono::steady_clock::time_point retry_at{};  // no search before (unanswered)
};

// One monitor cycle without its rest: nothing while an update owns the link (this
// program's or another's); else one search or one liveness look (nothing waited for), the full read
// when the search has just found a hub with the current firmware, the requests queued behind a busy
// link, and a fresh read when another program changed the hub. A full or fresh read that
// is not complete is not handed over: the link closes and unanswered names the command.
// True when the window thread has something to handle: the hub came or went, a connect
// event (posted once, after its full read), a fresh read, a change of access, of another
// program's update or of the unanswered command.
bool monitorCycle(CVorn& v, MonitorHandoff& handoff);

// The rest after a cycle: 10 ms while this program updates; connected, a wait for the
// link's hang-up, a hot-plug announcement or a queued request until the next change check;
// while searching, a wait for a hot-plug announcement (after an unanswered read, for the
// retry).
void monitorRest(CVorn& v, MonitorHandoff& handoff);

// What the window thread looks at: a connect event is pending and may be handled.
bool connectEventPending(const CVorn& v, const MonitorHandoff& handoff);
