#include "core/device/monitor.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include "core/base/log.h"
#include "core/device/cvorn.h"
#include "core/device/hub_lock.h"
#include "core/device/pending_load.h"

namespace {

struct ReadStep {
    std::uint8_t command;
    bool (CVorn::*read)();
};
constexpr ReadStep kFullRead[] = {
    {kReadAnimation, &CVorn::GetAnimation},
    {kReadCar, &CVorn::GetCar},
    {kReadLed, &CVorn::GetLED},
    {kReadFunction, &CVorn::GetFunction},
    {kReadName, &CVorn::GetName},
    {kReadUserName, &CVorn::GetUserName_z},
    {kReadDistributor, &CVorn::GetDistributor},
    {kReadFactory, &CVorn::GetFactory},
};

}  // namespace

std::string FullRead::what() const { return readCommandName(unanswered); }

FullRead fullReadSequence(CVorn& v) {
    // One exchange: a write of another program's between two reads would leave a mix.
    const CVorn::Hold hold(v);
    for (const ReadStep& step : kFullRead) {
        if ((v.*step.read)()) continue;
        // The rest would wait as long again for a configuration nobody takes.
        FullRead result;
        result.unanswered = step.command;
        result.gone = v.opened == 0;
        return result;
    }
    return {};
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
    changed(h.posted.unanswered, h.unanswered);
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

void closeLink(CVorn& v) {
    v.setHandle(nullptr);
    v.opened = 0;
    v.connected = 0;
    v.lost = 1;
}

// The full read into a copy: the image gets only a complete one. False (the link closed,
// the command noted for the window) when the hub left a read unanswered; a hub gone
// during the read is an ordinary lost link.
bool readWhole(CVorn& v, MonitorHandoff& h, SVorn_Flash& image) {
    SVorn_Flash staged = image;
    v.setReadTarget(&staged);
    const FullRead read = fullReadSequence(v);
    v.setReadTarget(nullptr);
    if (read.complete()) {
        image = staged;
        h.unanswered = 0;
        return true;
    }
    if (read.gone) return false;
    vlog::info("the hub did not answer (%s): its configuration is not taken; asking again in %d ms",
               read.what().c_str(), kUnansweredRetryMs);
    closeLink(v);
    h.unanswered = read.unanswered;
    h.retry_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUnansweredRetryMs);
    return false;
}

}  // namespace

bool MonitorHandoff::takeConnection(SVorn_Flash& image) {
    if (!data_ready.exchange(false)) return false;
    std::lock_guard<std::mutex> lock(image_mutex);
    image = connection_image;
    return true;
}

bool MonitorHandoff::takeRefresh(SVorn_Flash& image) {
    if (!refreshed.exchange(false)) return false;
    std::lock_guard<std::mutex> lock(image_mutex);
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
    using clock = std::chrono::steady_clock;
    if (v.updating != 0) return false;
    const auto now = clock::now();
    // Connected, the update lock is looked at with the change generation, not every cycle.
    bool other = handoff.other_updating;
    std::string problem = handoff.lockProblem();
    if (v.opened == 0 || other || !problem.empty() || now >= handoff.next_change_check) {
        const UpdateLockState update = checkUpdateLock();
        other = update.otherUpdating;
        if (other != handoff.other_updating) {
            handoff.other_updating = other;
            if (other) {
                vlog::info("%s updates the hub's firmware: leaving the hub alone",
                           update.owner.c_str());
                closeLink(v);
            }
        }
        if (!update.problem.empty() && problem != update.problem) {
            vlog::info("leaving the hub alone: %s", update.problem.c_str());
            if (v.opened != 0) closeLink(v);
        }
        if (!update.problem.empty()) handoff.setLockProblem(update.problem);
        problem = update.problem;
    }
    if (other || !problem.empty()) {
        handoff.search_failed = true;
        ++handoff.cycles;
        return somethingToHandle(v, handoff);
    }

    bool refreshed = false;
    const bool searching = v.opened == 0;
    if (searching && now < handoff.retry_at) {
        // A hub that left a read unanswered is asked again once its retry time has come.
        handoff.search_failed = true;
        ++handoff.cycles;
        return somethingToHandle(v, handoff);
    }
    // Edits left waiting when the link went down fail now, not on the next hub.
    if (searching && v.hasQueued()) v.flush();
    if (searching) handoff.published = false;
    if (searching)
        v.ReadInput();
    else
        v.checkLink();
    // A hub whose lock cannot be taken is not opened (CVorn::search): the window says why.
    if (searching) handoff.setLockProblem(v.lockProblem());
    if (searching && v.opened == 1) ++handoff.connections;
    if (searching && v.opened == 0) handoff.unanswered = 0;  // no hub there to ask
    // Read once per connection: the cycle whose search found the hub.
    if (searching && v.connected == 1 && v.lost == 1 && isCurrentFirmware(v.revision)) {
        // Into the monitor's own copy: the window thread may still be using the image.
        if (readWhole(v, handoff, handoff.known)) {
            completePendingLoad(v, handoff.known);
            {
                std::lock_guard<std::mutex> lock(handoff.image_mutex);
                handoff.connection_image = handoff.known;
            }
            handoff.data_ready = true;
        }
    }
    handoff.published = true;

    if (!searching && v.opened == 1) {
        // Requests that found another program's exchange in progress.
        if (v.hasQueued()) v.flush();
        if (now >= handoff.next_change_check) {
            handoff.next_change_check = now + std::chrono::milliseconds(kForeignChangeCheckMs);
            if (v.takeForeignChange() && isCurrentFirmware(v.revision)) {
                vlog::info("hub changed by another program: reading it again");
                // Into the monitor's own copy: the window thread owns the image meanwhile.
                if (readWhole(v, handoff, handoff.known)) {
                    {
                        std::lock_guard<std::mutex> lock(handoff.image_mutex);
                        handoff.refresh_image = handoff.known;
                    }
                    handoff.refreshed = true;
                    refreshed = true;
                }
            }
        }
    }
    // Also the cycle that closed a hub for an unanswered read: the rest waits for its retry.
    handoff.search_failed = v.opened == 0 && (searching || handoff.unanswered != 0);
    ++handoff.cycles;
    return somethingToHandle(v, handoff) || refreshed;
}

void monitorRest(CVorn& v, MonitorHandoff& handoff) {
    using clock = std::chrono::steady_clock;
    if (v.updating == 0 && handoff.search_failed) {
        const std::shared_ptr<HidTransport> transport = sharedHidTransport();
        if (clock::now() < handoff.retry_at) {
            // Announcements do not bring the retry forward; an interrupt (shutting down)
            // ends the wait as a timeout does.
            for (;;) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(handoff.retry_at - clock::now());
                if (left.count() <= 0 || !transport->waitForChange(static_cast<int>(left.count())))
                    break;
            }
            return;
        }
        const bool grace = clock::now() < handoff.grace_until;
        if (transport->waitForChange(grace ? kMonitorCycleMs : kHotplugWaitMs)) {
            vlog::debug("hot-plug announcement");
            handoff.grace_until = clock::now() + std::chrono::milliseconds(kHotplugGraceMs);
        }
        return;
    }
    if (v.updating == 0 && v.opened == 1) {
        // Connected and idle: nothing is read. The link's hang-up and the hot-plug
        // announcements end the wait at once, a request queued for the monitor too, and
        // the next look for another program's change ends it at the latest.
        // A millisecond past it: a wait ends up to one early, and would only wake again.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(handoff.next_change_check - clock::now());
        const int wait = static_cast<int>(
            std::clamp<std::int64_t>(left.count() + 1, 1, kForeignChangeCheckMs + 1));
        if (sharedHidTransport()->waitForChange(wait)) vlog::debug("connected: link news");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kMonitorCycleMs));
}

bool connectEventPending(const CVorn& v, const MonitorHandoff& handoff) {
    return handoff.published && v.connected == 1 && v.lost == 1;
}
