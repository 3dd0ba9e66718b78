#include "core/device/monitor.h"

#include <thread>

#include "core/base/log.h"
#include "core/device/cvorn.h"
#include "core/device/hub_lock.h"
#include "core/device/pending_load.h"

void fullReadSequence(CVorn& v) {
    // One exchange: a write of another program's between two reads would leave a mix.
    const CVorn::Hold hold(v);
    v.GetAnimation();
    v.GetCar();
    v.GetLED();
    v.GetFunction();
    v.GetName();
    v.GetUserName_z();
    v.GetDistributor();
    v.GetFactory();
}

namespace {

// Whether the window has news since the last report, and what it was told.
bool somethingToHandle(const CVorn& v, MonitorHandoff& h) {
    bool post = false;
    auto changed = [&post](int& posted, int now) {
        if (posted == now) return;
        posted = now;
        post = true;
    };
    changed(h.posted.opened, v.opened);
    changed(h.posted.denied, v.access_denied);
    changed(h.posted.other_updating, h.other_updating ? 1 : 0);
    if (std::string problem = h.lockProblem(); problem != h.posted.lock_problem) {
        h.posted.lock_problem = std::move(problem);
        post = true;
    }
    if (connectEventPending(v, h) && h.posted.connection != h.connections) {
        h.posted.connection = h.connections;
        post = true;
    }
    return post;
}

void leaveForOtherUpdate(CVorn& v) {
    v.setHandle(nullptr);
    v.opened = 0;
    v.connected = 0;
    v.lost = 1;
}

}  // namespace

bool MonitorHandoff::takeRefresh(SVorn_Flash& image) {
    if (!refreshed.exchange(false)) return false;
    std::lock_guard<std::mutex> lock(refresh_mutex);
    image = refresh_image;
    return true;
}

std::string MonitorHandoff::lockProblem() const {
    std::lock_guard<std::mutex> lock(problem_mutex);
    return lock_problem;
}

void MonitorHandoff::setLockProblem(const std::string& problem) {
    std::lock_guard<std::mutex> lock(problem_mutex);
    lock_problem = problem;
}

bool monitorCycle(CVorn& v, MonitorHandoff& handoff) {
    if (v.updating != 0) return false;
    const UpdateLockState update = checkUpdateLock();
    const bool other = update.otherUpdating;
    if (other != handoff.other_updating) {
        handoff.other_updating = other;
        if (other) {
            vlog::info("%s updates the hub's firmware: leaving the hub alone",
                       update.owner.c_str());
            leaveForOtherUpdate(v);
        }
    }
    if (!update.problem.empty() && handoff.lockProblem() != update.problem) {
        vlog::info("leaving the hub alone: %s", update.problem.c_str());
        if (v.opened != 0) leaveForOtherUpdate(v);
    }
    if (!update.problem.empty()) handoff.setLockProblem(update.problem);
    if (other || !update.problem.empty()) {
        handoff.search_failed = true;
        ++handoff.cycles;
        return somethingToHandle(v, handoff);
    }

    bool refreshed = false;
    const bool searching = v.opened == 0;
    // Edits left waiting when the link went down fail now, not on the next hub.
    if (searching && v.hasQueued()) v.flush();
    if (searching) handoff.published = false;
    v.ReadInput();
    // A hub whose lock cannot be taken is not opened (CVorn::search): the window says why.
    if (searching) handoff.setLockProblem(v.lockProblem());
    if (searching && v.opened == 1) ++handoff.connections;
    // Read once per connection: the cycle whose search found the hub.
    if (searching && v.connected == 1 && v.lost == 1 && isCurrentFirmware(v.revision)) {
        fullReadSequence(v);
        completePendingLoad(v);
        // The window reads the image only once data_ready is set: a copy taken now is safe.
        handoff.known = flash;
        handoff.data_ready = true;
    }
    handoff.published = true;

    if (!searching && v.opened == 1) {
        // Requests that found another program's exchange in progress.
        if (v.hasQueued()) v.flush();
        const auto now = std::chrono::steady_clock::now();
        if (now >= handoff.next_change_check) {
            handoff.next_change_check = now + std::chrono::milliseconds(kForeignChangeCheckMs);
            if (v.takeForeignChange() && isCurrentFirmware(v.revision)) {
                vlog::info("hub changed by another program: reading it again");
                // Into the monitor's own copy: the window thread owns the image meanwhile.
                v.setReadTarget(&handoff.known);
                fullReadSequence(v);
                v.setReadTarget(nullptr);
                {
                    std::lock_guard<std::mutex> lock(handoff.refresh_mutex);
                    handoff.refresh_image = handoff.known;
                }
                handoff.refreshed = true;
                refreshed = true;
            }
        }
    }
    handoff.search_failed = searching && v.opened == 0;
    ++handoff.cycles;
    return somethingToHandle(v, handoff) || refreshed;
}

void monitorRest(CVorn& v, MonitorHandoff& handoff) {
    using clock = std::chrono::steady_clock;
    if (v.updating == 0 && handoff.search_failed) {
        const bool grace = clock::now() < handoff.grace_until;
        const std::shared_ptr<HidTransport> transport = sharedHidTransport();
        if (transport->waitForChange(grace ? kMonitorCycleMs : kHotplugWaitMs)) {
            vlog::debug("hot-plug announcement");
            handoff.grace_until = clock::now() + std::chrono::milliseconds(kHotplugGraceMs);
        }
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kMonitorCycleMs));
}

bool connectEventPending(const CVorn& v, const MonitorHandoff& handoff) {
    return handoff.published && v.connected == 1 && v.lost == 1;
}
