#include "core/device/monitor.h"

#include "core/device/cvorn.h"
#include "core/device/pending_load.h"

void fullReadSequence(CVorn& v) {
    v.GetAnimation();
    v.GetCar();
    v.GetLED();
    v.GetFunction();
    v.GetName();
    v.GetUserName_z();
    v.GetDistributor();
    v.GetFactory();
}

void monitorCycle(CVorn& v, MonitorHandoff& handoff) {
    if (v.updating != 0) return;
    const bool searching = v.opened == 0;
    if (searching) handoff.published = false;
    v.ReadInput();
    // Read once per connection: the cycle whose search found the hub.
    if (searching && v.connected == 1 && v.lost == 1 && isCurrentFirmware(v.revision)) {
        fullReadSequence(v);
        completePendingLoad(v);
        handoff.data_ready = true;
    }
    handoff.published = true;
    ++handoff.cycles;
}

bool connectEventPending(const CVorn& v, const MonitorHandoff& handoff) {
    return handoff.published && v.connected == 1 && v.lost == 1;
}
