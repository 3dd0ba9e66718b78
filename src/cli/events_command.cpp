// watch-events: one line per connect, disconnect and finished read, for scripts.

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "cli/cli.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "cli/config_json.h"
#include "cli/hub_session.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/device/hid_transport.h"
#include "core/device/monitor.h"
#include "core/presets/presets.h"

namespace cli {

namespace {

std::atomic<bool> g_stop{false};
// The transport the loop waits on: a signal ends its wait at once (an eventfd write).
std::atomic<HidTransport*> g_waiting{nullptr};
void onSignal(int) {
    g_stop = true;
    if (HidTransport* transport = g_waiting.load()) transport->interruptWait();
}

std::string releaseText() {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(vorn.revision.load()));
    return text;
}

bool emit(bool json, const Json& event, const std::string& line) {
    return printResult(json ? dumpJson(event, -1) + "\n" : line + "\n");
}

}  // namespace

int runWatchEvents(const Argv& argv) {
    const Args args(argv, {"--json"}, {});
    if (args.help()) return printCommandHelp("watch-events");
    if (!args.ok()) return usageError("watch-events", args.error());
    if (!args.positional().empty())
        return usageError("watch-events", "watch-events takes no arguments");
    const bool json = args.has("--json");
    loadCatalogue();

    // Kept alive while the handler may use it.
    struct Waiting {
        std::shared_ptr<HidTransport> transport = sharedHidTransport();
        Waiting() { g_waiting = transport.get(); }
        ~Waiting() { g_waiting = nullptr; }
    } waiting;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    MonitorHandoff handoff;
    bool open = false;
    std::string lockProblem;
    while (!g_stop) {
        monitorCycle(vorn, handoff);
        // No event while the hub is left alone for it, but never in silence.
        if (std::string now = handoff.lockProblem(); now != lockProblem) {
            lockProblem = std::move(now);
            if (!lockProblem.empty())
                note("the hub is left alone: a lock cannot be taken: %s", lockProblem.c_str());
        }
        if (connectEventPending(vorn, handoff)) {
            // Taken once, as the window takes it.
            vorn.lost = 0;
            open = true;
            const bool current = isCurrentFirmware(vorn.revision);
            const char* state = current ? "ready" : "needs-update";
            if (!emit(json, {{"event", "connect"}, {"release", releaseText()}, {"state", state}},
                      "connect " + releaseText() + " " + state))
                return kExitFile;
            if (SVorn_Flash read{}; handoff.takeConnection(read)) {
                flash = read;
                const std::string car = carName(flash.car);
                const std::string name = withoutLineBreaks(nameField(flash.config_name));
                if (!emit(json,
                          {{"event", "read"},
                           {"car", {{"id", flash.car}, {"name", car}}},
                           {"config_name", name}},
                          "read car " + std::to_string(flash.car) + " " + car))
                    return kExitFile;
            }
        } else if (open && vorn.opened == 0 && !g_stop) {
            open = false;
            if (!emit(json, {{"event", "disconnect"}}, "disconnect")) return kExitFile;
        }
        // As the window's monitor rests: on hot-plug announcements while no hub is there.
        if (!g_stop) monitorRest(vorn, handoff);
    }
    return kExitOk;
}

}  // namespace cli
