// What the real vorn-hub-studio costs while a user leaves it open: CPU time and voluntary
// context switches (wake-ups) per second over 15 s, with no hub and connected to
// vorn-hub-sim, each beside a plain 10 ms sleep loop measured over the same seconds.
// Goals, with no hub and connected alike: at most 10 wake-ups per second for the whole
// process and no more CPU than the sleep loop; connected, the window thread at most 2
// wake-ups per second.
//
// VORN_BENCH_SECONDS shortens the measurement. Prints figures; exits 1 when a goal is missed.

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct TaskCounts {
    double cpu_s = 0;         // user + system
    long long voluntary = 0;  // voluntary context switches: the task slept and woke
};

TaskCounts readTask(const fs::path& task) {
    TaskCounts c;
    std::ifstream stat(task / "stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name in parentheses: 14 utime, 15 stime (1-based).
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos) {
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int k = 3; k <= 15 && rest >> field; ++k) {
            if (k == 14) utime = std::stoull(field);
            if (k == 15) stime = std::stoull(field);
        }
        c.cpu_s = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status(task / "status");
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            c.voluntary = std::stoll(line.substr(line.find(':') + 1));
    }
    return c;
}

// Every thread of a process, by thread id.
std::map<int, TaskCounts> readProcess(pid_t pid) {
    std::map<int, TaskCounts> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        out[std::stoi(e.path().filename().string())] = readTask(e.path());
    return out;
}

struct Rates {
    double cpu_ms_per_s = 0;
    double wakeups_per_s = 0;
    double window_wakeups_per_s = 0;  // the thread whose id is the process id
};

// Threads that ended in between are gone from /proc; threads that began count from zero.
Rates between(const std::map<int, TaskCounts>& a, const std::map<int, TaskCounts>& b, pid_t pid,
              double seconds) {
    Rates r;
    for (const auto& [tid, end] : b) {
        const auto it = a.find(tid);
        const TaskCounts start = it == a.end() ? TaskCounts{} : it->second;
        r.cpu_ms_per_s += (end.cpu_s - start.cpu_s) * 1000.0 / seconds;
        r.wakeups_per_s += static_cast<double>(end.voluntary - start.voluntary) / seconds;
        if (tid == pid)
            r.window_wakeups_per_s = static_cast<double>(end.voluntary - start.voluntary) / seconds;
    }
    return r;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    for (const std::string& e : env) envStrings.push_back(e);
    std::vector<char*> envp;
    for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

pid_t sleepLoop() {
    const pid_t pid = fork();
    if (pid == 0) {
        const timespec ten{0, 10'000'000};
        for (;;) nanosleep(&ten, nullptr);
    }
    return pid;
}

void end(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
}

struct Run {
    Rates studio;
    Rates loop;
};

Run measure(const std::vector<std::string>& env, double seconds) {
    const pid_t studio = spawn({VORN_STUDIO}, env);
    const pid_t loop = sleepLoop();
    // Start-up (pictures, fonts, the first full read) is not what is measured.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto s0 = readProcess(studio);
    const auto l0 = readProcess(loop);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const auto s1 = readProcess(studio);
    const auto l1 = readProcess(loop);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    end(studio);
    end(loop);
    return {between(s0, s1, studio, took), between(l0, l1, loop, took)};
}

void print(const char* what, const Run& r) {
    std::printf("%-10s studio: %6.1f ms CPU/s, %6.1f wake-ups/s (window thread %5.1f/s)\n", what,
                r.studio.cpu_ms_per_s, r.studio.wakeups_per_s, r.studio.window_wakeups_per_s);
    std::printf("%-10s 10 ms sleep loop: %6.1f ms CPU/s, %6.1f wake-ups/s\n", "",
                r.loop.cpu_ms_per_s, r.loop.wakeups_per_s);
}

}  // namespace

int main() {
    const char* secondsText = std::getenv("VORN_BENCH_SECONDS");
    const double seconds = secondsText != nullptr ? std::atof(secondsText) : 15.0;
    const fs::path dir =
        fs::temp_directory_path() / ("vorn-bench-idle-" + std::to_string(getpid()));
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    const std::vector<std::string> common = {"QT_QPA_PLATFORM=offscreen", "VORN_HUB_SERVER=",
                                             "XDG_RUNTIME_DIR=" + (dir / "run").string()};

    // No hub: the program's own backend, as a user without the hub plugged in runs it.
    const Run none = measure(common, seconds);
    print("no hub", none);

    const std::string socket = (dir / "hub.sock").string();
    const pid_t sim = spawn({VORN_SIM, "--socket", socket}, {});
    for (int k = 0; k < 200 && !fs::exists(socket); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> env = common;
    env.push_back("VORN_HUB_SOCKET=" + socket);
    const Run connected = measure(env, seconds);
    end(sim);
    print("connected", connected);
    fs::remove_all(dir);

    bool met = true;
    auto goal = [&met](bool ok, const char* text) {
        std::printf("goal %-62s %s\n", text, ok ? "met" : "MISSED");
        met = met && ok;
    };
    goal(none.studio.wakeups_per_s <= 10.0, "no hub: at most 10 wake-ups/s (whole process)");
    // CPU time comes in clock ticks: one tick over the run is the resolution.
    const double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    goal(none.studio.cpu_ms_per_s <= none.loop.cpu_ms_per_s + tick,
         "no hub: no more CPU than the sleep loop (within one clock tick)");
    goal(connected.studio.wakeups_per_s <= 10.0,
         "connected: at most 10 wake-ups/s (whole process)");
    goal(connected.studio.cpu_ms_per_s <= connected.loop.cpu_ms_per_s + tick,
         "connected: no more CPU than the sleep loop (within one clock tick)");
    goal(connected.studio.window_wakeups_per_s <= 2.0,
         "connected: window thread at most 2 wake-ups/s");
    return met ? 0 : 1;
}
