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

// Takes the stream because --help prints to stdout and a usage error to stderr.
void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: vorn-hub-sim --version | --help\n"
                 "       vorn-hub-sim --socket PATH [--release 0x0400] [--state FILE] [--trace]\n"
                 "                    [--silent N] [--firmware-dump DIR]\n"
                 "       vorn-hub-sim --gadget [--release 0x0400] [--state FILE]\n"
                 "  SIGUSR1 unplugs the hub, or plugs it back in; SIGINT/SIGTERM end it.\n"
                 "  --gadget serves a USB HID gadget on the first device controller\n"
                 "  (VORN_HUB_UDC picks another); it needs root and configfs.\n"
                 "  --state keeps the hub's configuration in FILE (235 bytes) across runs.\n"
                 "  --silent N: read command N is never answered (repeatable).\n"
                 "  --firmware-dump DIR writes what the loaders of releases 1 and 2 hold\n"
                 "  (loader1.bin, loader2.bin, 65536 bytes each) into DIR at exit.\n");
}

// Reads into a local copy, so a file of the wrong length cannot leave the model half changed. When
// nothing is read the model keeps its own configuration without a message, as on a first run.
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

// A failed save is reported but does not change the exit code.
void saveState(const HubModel& model, const std::string& path) {
    if (path.empty()) return;
    const SVorn_Flash c = model.config();
    if (!replaceFile(path, &c, sizeof c))
        std::fprintf(stderr, "vorn-hub-sim: the configuration could not be kept in %s\n",
                     path.c_str());
}

// Each loader gets its own file, and a failure on the first does not stop the second.
void dumpFirmware(HubModel& model, const std::string& folder) {
    if (folder.empty()) return;
    for (std::uint16_t loader : {std::uint16_t{1}, std::uint16_t{2}}) {
        const std::vector<std::uint8_t> store = model.firmware().stored(loader);
        const std::string path = folder + "/loader" + std::to_string(loader) + ".bin";
        if (!replaceFile(path, store.data(), store.size()))
            std::fprintf(stderr, "vorn-hub-sim: cannot write %s\n", path.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    std::string error;
    if (!parseSimOptions(argc, argv, options, error)) {
        if (!error.empty()) std::fprintf(stderr, "vorn-hub-sim: %s\n", error.c_str());
        usage(stderr);
        return 2;
    }
    if (options.version) {
        std::printf("vorn-hub-sim %s\n", VORN_HUB_VERSION);
        // Output is buffered, so a full disk may show only at the flush; a failure there or
        // earlier gives 7 instead of 0.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 7;
    }
    if (options.help) {
        usage(stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 7;
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit this mask, which leaves the signals pending for sigwait() below. Blocked
    // later, a signal could land on a connection thread and end the process by its default action,
    // before the state is saved.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts

    HubModel model(options.release);
    // Done before anything serves, so the first client already reads the restored configuration.
    loadState(model, options.state);
    for (std::uint8_t command : options.silent) model.setSilent(command);
    if (options.trace) {
        // The request's fields, then all 64 bytes it carried, so tests can compare them.
        model.setObserver([](const HidData_t& r) {
            const Report wire = toWire(r);
            // Two hex digits for each byte and a closing NUL: 64 bytes need 129 characters.
            char bytes[2 * kReportPayload + 1];
            // wire[0] is the report ID, so payload byte k sits at k + 1. Each snprintf writes two
            // digits and a NUL, which the next round overwrites.
            for (std::size_t k = 0; k < kReportPayload; ++k)
                std::snprintf(bytes + 2 * k, 3, "%02x", wire[k + 1]);
            std::fprintf(stderr, "request type=0x%02x command=%u index=%u bytes=%s conn=%d\n",
                         r.type, r.command, r.index, bytes, servedConnection());
        });
    }

    if (options.gadget) {
        // Blocks until the gadget front ends; the state is saved whatever code it returns.
        const int rc = runGadget(model, options);
        saveState(model, options.state);
        return rc;
    }

    SocketServer server(model, options.socket);
    // Set before start(), because the connection threads read the observer without a lock.
    if (options.trace) {
        // Which connection each answer goes to, so a log shows every request paired with its own.
        server.setAnswerObserver([](int connection, const Report& answer) {
            std::fprintf(stderr, "answer conn=%d to=0x%02x/%u\n", connection, answer[1], answer[2]);
        });
    }
    if (!server.start()) {
        std::fprintf(stderr, "vorn-hub-sim: cannot listen on %s: %s\n", options.socket.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "vorn-hub-sim: serving release 0x%04x on %s\n", options.release,
                 options.socket.c_str());

    for (;;) {
        int sig = 0;
        // Signals are taken here one at a time as ordinary code on the main thread, so plug() and
        // unplug() may lock and print, which a signal handler must not do.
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
        // SIGINT or SIGTERM: leave the loop and shut down in order.
        break;
    }
    // Joins the connection threads first, so no client can change the configuration or the
    // firmware store while they are being written out.
    server.stop();
    saveState(model, options.state);
    dumpFirmware(model, options.firmware_dump);
    return 0;
}
