// Hot-plug latency of the window's monitor loop (on its own thread, as the window runs it):
//  - the hub's node appears (the simulator's socket is created) -> the hub open;
//  - the real vorn-hub-sim unplugged and plugged back in by SIGUSR1, which keeps its socket
//    file -> the monitor has the link down, then the hub open again;
//  - the same replug seen by `vorn-hub watch-events` (signal -> its line), and what that
//    command costs while idle: wake-ups per second with no hub and connected.
// Medians and worst over 20 plugs. Goals: node appearing at most 20 ms worst; unplug and
// replug, window and watch-events, at most 20 ms median. Exits 1 when a goal is missed.
//
// The hidraw node of a real (USB gadget) hub is measured the same way by the QEMU test.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/device/cvorn.h"
#include "core/device/hid_transport.h"
#include "core/device/monitor.h"
#include "hub_model.h"
#include "socket_server.h"

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPlugs = 20;
// Past the search's grace period: the monitor sleeps in its long hot-plug wait.
constexpr auto kSettle = 400ms;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Figures {
    std::vector<double> ms;
    double median() {
        if (ms.empty()) return -1;
        std::sort(ms.begin(), ms.end());
        const std::size_t n = ms.size();
        return n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    }
    double worst() const { return ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end()); }
};

template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(100us);
    }
    return true;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> all;
    for (char** e = environ; *e != nullptr; ++e) all.emplace_back(*e);
    all.insert(all.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (const std::string& e : all) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void end(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Voluntary context switches of every thread of a process: how often it slept and woke.
long long wakeups(pid_t pid) {
    long long sum = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream status(e.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                sum += std::stoll(line.substr(line.find(':') + 1));
    }
    return sum;
}

double wakeupsPerSecond(pid_t pid, std::chrono::milliseconds over) {
    const long long before = wakeups(pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(over);
    return static_cast<double>(wakeups(pid) - before) / (msSince(t0) / 1000.0);
}

// The lines a child writes to a pipe, one at a time.
class Lines {
  public:
    explicit Lines(int fd) : fd_(fd) {}
    // The next line holding word, or false after limit.
    bool next(const char* word, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        for (;;) {
            const std::size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                const std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (line.find(word) != std::string::npos) return true;
                continue;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[512];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

  private:
    int fd_;
    std::string buffer_;
};

bool startSim(const std::string& socket, pid_t* pid) {
    *pid = spawn({VORN_HUB_SIM, "--socket", socket}, {}, -1);
    return *pid > 0 && waitFor([&] { return fs::exists(socket); }, 5000ms);
}

}  // namespace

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
    auto connected = [&](Clock::time_point since) {
        // Let the full read finish before the hub goes again.
        const bool ok = waitFor([&] { return handoff.data_ready.load(); }, 5000ms);
        handoff.data_ready = false;
        (void)since;
        return ok;
    };

    Figures appear;
    {
        HubModel model;
        for (int plug = 0; plug < kPlugs; ++plug) {
            std::this_thread::sleep_for(kSettle);
            SocketServer server(model, socket);
            const auto appeared = Clock::now();
            if (!server.start()) {
                std::fprintf(stderr, "cannot serve %s\n", socket.c_str());
                return 2;
            }
            waitFor([] { return vorn.opened == 1; }, 3000ms);
            appear.ms.push_back(msSince(appeared));
            connected(appeared);
            server.stop();
            waitFor([] { return vorn.opened == 0; }, 3000ms);
        }
    }

    // The simulator process, unplugged and plugged back in by its own signal.
    Figures unplug, replug;
    pid_t sim = -1;
    if (!startSim(socket, &sim)) {
        std::fprintf(stderr, "vorn-hub-sim did not start\n");
        return 2;
    }
    waitFor([] { return vorn.opened == 1; }, 5000ms);
    connected(Clock::now());
    for (int plug = 0; plug < kPlugs; ++plug) {
        std::this_thread::sleep_for(50ms);  // connected for a while: reports stream in
        if (vorn.opened == 0) {
            std::fprintf(stderr, "the link went down by itself\n");
            return 2;
        }
        auto t = Clock::now();
        kill(sim, SIGUSR1);
        if (waitFor([] { return vorn.opened == 0; }, 5000ms)) unplug.ms.push_back(msSince(t));
        std::this_thread::sleep_for(kSettle);
        t = Clock::now();
        kill(sim, SIGUSR1);
        if (waitFor([] { return vorn.opened == 1; }, 5000ms)) replug.ms.push_back(msSince(t));
        connected(t);
    }
    stop = true;
    transport->interruptWait();
    monitor.join();
    setHidTransport(nullptr);
    vorn.reset();

    // watch-events against the same simulator.
    Figures eventsUnplug, eventsReplug;
    double idleNoHub = -1, idleConnected = -1;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return 2;
    const std::vector<std::string> env = {"VORN_HUB_SOCKET=" + socket,
                                          "XDG_RUNTIME_DIR=" + dir.string()};
    const pid_t events = spawn({VORN_HUB_CLI, "watch-events"}, env, pipeFds[1]);
    close(pipeFds[1]);
    Lines lines(pipeFds[0]);
    if (events > 0 && lines.next("read", 5000ms)) {
        std::this_thread::sleep_for(500ms);
        idleConnected = wakeupsPerSecond(events, 3000ms);
        for (int plug = 0; plug < kPlugs; ++plug) {
            std::this_thread::sleep_for(50ms);
            auto t = Clock::now();
            kill(sim, SIGUSR1);
            if (!lines.next("disconnect", 5000ms)) break;
            eventsUnplug.ms.push_back(msSince(t));
            std::this_thread::sleep_for(kSettle);
            if (plug == 0) idleNoHub = wakeupsPerSecond(events, 3000ms);
            t = Clock::now();
            kill(sim, SIGUSR1);
            if (!lines.next("connect", 5000ms)) break;
            eventsReplug.ms.push_back(msSince(t));
            lines.next("read", 5000ms);
        }
    }
    end(events);
    close(pipeFds[0]);
    end(sim);
    fs::remove_all(dir);

    std::printf("hot-plug, window's monitor, virtual hub link (%d plugs each):\n", kPlugs);
    std::printf("  node appears -> hub open:          median %6.2f ms, worst %6.2f ms\n",
                appear.median(), appear.worst());
    std::printf("  vorn-hub-sim SIGUSR1 unplug -> down: median %6.2f ms, worst %6.2f ms\n",
                unplug.median(), unplug.worst());
    std::printf("  vorn-hub-sim SIGUSR1 replug -> open: median %6.2f ms, worst %6.2f ms\n",
                replug.median(), replug.worst());
    std::printf("vorn-hub watch-events:\n");
    std::printf("  SIGUSR1 unplug -> \"disconnect\":      median %6.2f ms, worst %6.2f ms\n",
                eventsUnplug.median(), eventsUnplug.worst());
    std::printf("  SIGUSR1 replug -> \"connect\":         median %6.2f ms, worst %6.2f ms\n",
                eventsReplug.median(), eventsReplug.worst());
    std::printf("  idle: %.1f wake-ups/s with no hub, %.1f wake-ups/s connected\n", idleNoHub,
                idleConnected);

    bool met = true;
    auto goal = [&met](bool ok, const char* text) {
        std::printf("goal %-58s %s\n", text, ok ? "met" : "MISSED");
        met = met && ok;
    };
    const auto within = [](Figures& f, double limit) {
        return static_cast<int>(f.ms.size()) == kPlugs && f.median() <= limit;
    };
    goal(static_cast<int>(appear.ms.size()) == kPlugs && appear.worst() <= 20.0,
         "hub opened at most 20 ms after its node appears");
    goal(within(unplug, 20.0) && within(replug, 20.0),
         "window: the simulator's unplug and replug seen in 20 ms (median)");
    goal(within(eventsUnplug, 20.0) && within(eventsReplug, 20.0),
         "watch-events: the simulator's unplug and replug in 20 ms (median)");
    goal(idleNoHub >= 0 && idleNoHub <= 10.0, "watch-events with no hub: at most 10 wake-ups/s");
    return met ? 0 : 1;
}
