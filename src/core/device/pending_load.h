#pragma once
// A preset Load that the hub's going away cut short: the hub holds part old, part new. It
// is kept for the rest of the run and sent again, whole, after the full read of the same
// hub's next connection; a different hub coming back ends it as not completed.

#include <cstdint>

#include "core/device/flash.h"

class CVorn;

enum class LoadOutcome {
    None,          // nothing to tell
    Completed,     // a cut Load was sent again in full
    NotCompleted,  // a cut Load could not be completed (another hub came back)
};

// The window thread, after a Load: the image as the Load meant it and whether every
// request of its SetAll went out. A Load that went through forgets an older cut one.
void noteLoad(const SVorn_Flash& image, bool sentWhole);

// The monitor thread, right after a full read: when a cut Load waits and the hub read is
// the one it was meant for (the same image head: factory bytes, names, car), puts the
// Load's tail into the image and sends SetAll again. Called before data_ready is raised,
// so the pages show the result.
void completePendingLoad(CVorn& v);

bool loadPending();
// What became of the last cut Load; the window thread takes it once.
LoadOutcome takeLoadOutcome();
// Nothing pending, nothing to tell (start-up and each test).
void resetPendingLoad();
