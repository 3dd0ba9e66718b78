// Hot-plug latency: the hub's node appears (the simulator's socket is created) -> the
// monitor, resting in its hot-plug wait, has the hub open. Median and worst over 20 plugs,
// with the monitor loop of the programs on its own thread. Goal: at most 20 ms.
//
// The hidraw node of a real (USB gadget) hub is measured the same way by the QEMU test.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/device/cvorn.h"
#include "core/device/hid_transport.h"
#include "core/device/monitor.h"
#include "hub_model.h"
#include "socket_server.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("vorn-bench-plug-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string socket = (dir / "hub.sock").string();
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    std::shared_ptr<HidTransport> transport = makeSocketTransport(socket);
    setHidTransport(transport);

    std::atomic<bool> stop{false};
    MonitorHandoff handoff;
    std::thread monitor([&] {
        while (!stop) {
            if (monitorCycle(vorn, handoff) && connectEventPending(vorn, handoff)) {
                vorn.connected = 0;  // the window thread's part
                vorn.lost = 0;
            }
            if (stop) break;
            monitorRest(vorn, handoff);
        }
    });

    constexpr int kPlugs = 20;
    std::vector<double> ms;
    HubModel model;
    for (int plug = 0; plug < kPlugs; ++plug) {
        // Past the search's grace period: the monitor sleeps in its long wait.
        std::this_thread::sleep_for(400ms);
        SocketServer server(model, socket);
        const auto appeared = Clock::now();
        if (!server.start()) {
            std::fprintf(stderr, "cannot serve %s\n", socket.c_str());
            return 2;
        }
        while (vorn.opened == 0 && Clock::now() - appeared < 3s) std::this_thread::sleep_for(100us);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - appeared).count());
        // Let the full read finish before the hub goes again.
        while (handoff.data_ready == false && Clock::now() - appeared < 5s)
            std::this_thread::sleep_for(1ms);
        handoff.data_ready = false;
        server.stop();
        while (vorn.opened == 1) std::this_thread::sleep_for(1ms);
    }
    stop = true;
    transport->interruptWait();
    monitor.join();
    setHidTransport(nullptr);
    fs::remove_all(dir);

    std::sort(ms.begin(), ms.end());
    const double median = (ms[kPlugs / 2 - 1] + ms[kPlugs / 2]) / 2;
    std::printf("hot-plug (virtual hub link, %d plugs): median %.2f ms, worst %.2f ms\n", kPlugs,
                median, ms.back());
    const bool met = ms.back() <= 20.0;
    std::printf("goal %-40s %s\n", "hub opened at most 20 ms after its node appears",
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
