// vorn-hub watch's idle cost. Goals: one scan over 1,000 processes costs at most 1 ms of
// CPU (ScanSteady: what every wake-up pays; ScanCold: a watcher's first scan, which reads
// every process); the running watcher wakes at most once a second while nothing changes
// (IdleWatcher: wake-ups and CPU per second, measured from /proc of the real process).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "core/games/proc_fixture.h"
#include "core/games/process_scan.h"

namespace {

constexpr int kProcesses = 1000;

const std::vector<GameRule> kRules{
    {MatchKind::SteamAppId, "805550", "ACC", std::nullopt},
    {MatchKind::Exe, "acs.exe", "AC", std::nullopt},
    {MatchKind::Exe, "rbr", "RBR", std::nullopt},
    {MatchKind::Cmdline, "--track monza", "Monza", std::nullopt},
};

// 1,000 processes with command lines and environments of a desktop session, two of them games.
ProcFixture& fixture() {
    static ProcFixture proc;
    static bool made = false;
    if (!made) {
        std::vector<std::string> env;
        for (int k = 0; k < 40; ++k)
            env.push_back("VARIABLE_" + std::to_string(k) + "=/usr/share/x:/opt/y");
        for (int pid = 1; pid <= kProcesses; ++pid) {
            std::vector<std::string> args{
                "/usr/lib/x86_64-linux-gnu/program-" + std::to_string(pid), "--type=renderer",
                "--lang=en-GB", "--field-trial-handle=" + std::to_string(pid * 7919)};
            if (pid == 500) args = {"Z:\\Games\\AC\\acs.exe"};
            std::vector<std::string> e = env;
            if (pid == 700) e.push_back("SteamAppId=805550");
            proc.add(pid, args, e, 1000 + static_cast<unsigned long long>(pid));
        }
        made = true;
    }
    return proc;
}

void ScanSteady(benchmark::State& state) {
    ProcessScanner scanner(fixture().root(), getuid());
    scanner.setRules(kRules);
    scanner.scan();
    std::size_t found = 0;
    for (auto _ : state) found = scanner.scan().size();
    state.counters["games"] = static_cast<double>(found);
    state.counters["processes"] = kProcesses;
}
BENCHMARK(ScanSteady)->Unit(benchmark::kMicrosecond);

void ScanCold(benchmark::State& state) {
    ProcessScanner scanner(fixture().root(), getuid());
    std::size_t found = 0;
    for (auto _ : state) {
        scanner.setRules(kRules);  // forgets every process read before
        found = scanner.scan().size();
    }
    state.counters["games"] = static_cast<double>(found);
}
BENCHMARK(ScanCold)->Unit(benchmark::kMicrosecond);

// The machine's own /proc, for comparison.
void ScanRealProc(benchmark::State& state) {
    ProcessScanner scanner("/proc", getuid());
    scanner.setRules(kRules);
    scanner.scan();
    for (auto _ : state) benchmark::DoNotOptimize(scanner.scan());
}
BENCHMARK(ScanRealProc)->Unit(benchmark::kMicrosecond);

struct Usage {
    long wakeups = 0;    // voluntary switches: each sleep the watcher ends
    long preempted = 0;  // switches forced by other load on the machine
    double cpuNs = 0;    // time on a CPU (schedstat)
};

Usage usageOf(pid_t pid) {
    Usage u;
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream status(dir + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            u.wakeups = std::stol(line.substr(line.find(':') + 1));
        if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            u.preempted = std::stol(line.substr(line.find(':') + 1));
    }
    std::istringstream(readText(dir + "/schedstat")) >> u.cpuNs;
    return u;
}

// The real watcher with rules and no game running, over the machine's /proc.
void IdleWatcher(benchmark::State& state) {
    char tmpl[] = "/tmp/vorn-bench-watch-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string root = tmpl;
    const std::vector<std::pair<std::string, std::string>> env{
        {"XDG_CONFIG_HOME", root + "/config"},
        {"XDG_STATE_HOME", root + "/state"},
        {"XDG_RUNTIME_DIR", root + "/run"},
        {"VORN_HUB_SOCKET", root + "/hub.sock"}};
    ChildProcess::start(WATCH_DRIVER,
                        {"vorn-hub", "games", "add", "--exe", "acs.exe", "--preset", "AC"}, env)
        .wait();
    const double seconds = 10;
    for (auto _ : state) {
        ChildProcess watcher = ChildProcess::start(WATCH_DRIVER, {"vorn-hub", "watch"}, env);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past its start-up
        const Usage before = usageOf(watcher.pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const Usage after = usageOf(watcher.pid);
        watcher.stop(SIGTERM);
        state.counters["wakeups_per_s"] =
            static_cast<double>(after.wakeups - before.wakeups) / seconds;
        state.counters["preempted_per_s"] =
            static_cast<double>(after.preempted - before.preempted) / seconds;
        state.counters["cpu_us_per_s"] = (after.cpuNs - before.cpuNs) / 1000.0 / seconds;
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(IdleWatcher)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
