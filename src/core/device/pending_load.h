#pragma once
// A preset Load that the hub's going away cut short: the hub holds part old, part new. It
// is kept, in memory and in a state file, until it is completed: sent again, whole, after
// the full read of the same hub's next connection, in this run or the next start of the
// window. A different hub coming back ends it as not completed, and so does a kept file
// that fails its checks (set aside, never sent).
//
// The same hub: the bytes its full read fills ahead of the preset, which a Load leaves
// alone: the factory bytes, the user's and the distributor's names and the car. The device
// node is no help (another port, another number at each plug).

#include <cstdint>
#include <filesystem>

#include "core/device/flash.h"

class CVorn;

enum class LoadOutcome {
    None,          // nothing to tell
    Completed,     // a cut Load was sent again in full
    NotCompleted,  // a cut Load could not be completed (another hub came back)
    // A Load cut in an earlier run could not be completed (another hub, or its kept copy
    // was damaged): the hub it went to may hold a mix of two configurations.
    EarlierNotCompleted,
};

// The window thread, after a Load: the image as the Load meant it and whether every
// request of its SetAll went out. A Load that went through forgets an older cut one.
void noteLoad(const SVorn_Flash& image, bool sentWhole);

// Start-up, before the monitor runs: takes up the Load a former run left cut.
void resumePendingLoad();

// The monitor thread, right after a full read into its own copy: when a cut Load waits and
// the hub read is the one it was meant for, puts the Load's tail into that copy and sends
// it all again. Called before the connection is handed over, so the pages show the result.
void completePendingLoad(CVorn& v, SVorn_Flash& image);

bool loadPending();
// What became of the last cut Load; the window thread takes it once.
LoadOutcome takeLoadOutcome();
// Nothing pending, nothing to tell, nothing kept on disk (each test).
void resetPendingLoad();

// Where a cut Load is kept: "load" in the state folder (cliStateDir()).
std::filesystem::path pendingLoadFile();
