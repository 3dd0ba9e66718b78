// vorn-hub-sim: a simulated Vorn-Hub for trying and testing the tool without hardware.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/zfile.h"
#include "hub_model.h"
#include "sim_options.h"
#include "socket_server.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: vorn-hub-sim --socket PATH [--release 0x0400] [--state FILE] [--trace]\n"
                 "       vorn-hub-sim --gadget [--release 0x0400] [--state FILE]\n"
                 "  SIGUSR1 unplugs the hub, or plugs it back in; SIGINT/SIGTERM end it.\n"
                 "  --gadget serves a USB HID gadget on the first device controller\n"
                 "  (VORN_HUB_UDC picks another); it needs root and configfs.\n"
                 "  --state keeps the hub's configuration in FILE (235 bytes) across runs.\n");
}

void loadState(HubModel& model, const std::string& path) {
    if (path.empty()) return;
    SVorn_Flash c = model.config();
    const std::size_t n = readBlock(path, &c, sizeof c);
    if (n == sizeof c)
        model.setConfig(c);
    else if (n > 0)
        std::fprintf(stderr, "vorn-hub-sim: %s holds %zu of %zu bytes; not used\n", path.c_str(), n,
                     sizeof c);
}

void saveState(const HubModel& model, const std::string& path) {
    if (path.empty()) return;
    const SVorn_Flash c = model.config();
    if (!replaceFile(path, &c, sizeof c))
        std::fprintf(stderr, "vorn-hub-sim: the configuration could not be kept in %s\n",
                     path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    std::string error;
    if (!parseSimOptions(argc, argv, options, error)) {
        if (!error.empty()) std::fprintf(stderr, "vorn-hub-sim: %s\n", error.c_str());
        usage();
        return 2;
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts

    HubModel model(options.release);
    loadState(model, options.state);
    if (options.trace) {
        model.setObserver([](const HidData_t& r) {
            std::fprintf(stderr, "request type=0x%02x command=%u index=%u\n", r.type, r.command,
                         r.index);
        });
    }

    if (options.gadget) {
        const int rc = runGadget(model, options);
        saveState(model, options.state);
        return rc;
    }

    SocketServer server(model, options.socket);
    if (!server.start()) {
        std::fprintf(stderr, "vorn-hub-sim: cannot listen on %s: %s\n", options.socket.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "vorn-hub-sim: serving release 0x%04x on %s\n", options.release,
                 options.socket.c_str());

    for (;;) {
        int sig = 0;
        if (sigwait(&signals, &sig) != 0) continue;
        if (sig == SIGUSR1) {
            if (server.plugged())
                server.unplug();
            else
                server.plug();
            std::fprintf(stderr, "vorn-hub-sim: %s\n",
                         server.plugged() ? "plugged in" : "unplugged");
            continue;
        }
        break;
    }
    server.stop();
    saveState(model, options.state);
    return 0;
}
