// vorn-hub watch's idle cost. Goals: one scan over 1,000 processes costs at most 1 ms of
// CPU (ScanSteady: what every wake-up pays; ScanCold: a watcher's first scan, which reads
// every process); the running watcher wakes at most once a second while nothing changes
// (IdleWatcher: wake-ups and CPU per second, measured from /proc of the real process); a
// game's preset is on the hub within a second of the start delay's end (GameToPreset), and
// within 1.2 s of the hub being plugged in while a game waits for it (PlugInToPreset: the
// watcher looks for a hub once a second): real watcher, real simulator, median and worst.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "core/catalogue/function_list.h"
#include "core/device/flash.h"
#include "core/games/proc_fixture.h"
#include "core/games/process_scan.h"
#include "hub_model.h"

namespace {

// The fixture's pids run from 1 to this number. Its two games sit at pids 500 and 700, so a value
// below 700 would leave out at least one of them.
constexpr int kProcesses = 1000;

// The fixture holds text for two of these rules: acs.exe at pid 500 and the Steam id at pid 700.
// No process made there carries "rbr" or "--track monza".
const std::vector<GameRule> kRules{
    {MatchKind::SteamAppId, "805550", "ACC", std::nullopt},
    {MatchKind::Exe, "acs.exe", "AC", std::nullopt},
    {MatchKind::Exe, "rbr", "RBR", std::nullopt},
    {MatchKind::Cmdline, "--track monza", "Monza", std::nullopt},
};

// 1,000 processes with command lines and environments of a desktop session, two of them games.
ProcFixture& fixture() {
    // Built on the first call and then shared by ScanSteady and ScanCold. The benchmark library
    // may call a benchmark function several times while it settles the iteration count, and the
    // flag keeps the processes from being added again.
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
            // Replaces the whole argument list, so this process has a single argument, a Windows
            // path with backslashes.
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
    // The first scan is made outside the timed loop; otherwise the first iteration would include
    // the cold read that ScanCold measures.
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
        // This call is inside the timed loop, so its own cost is part of the ScanCold figure.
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
    // The result is not used otherwise, so DoNotOptimize keeps the compiler from dropping it. The
    // time depends on what the machine is running.
    for (auto _ : state) benchmark::DoNotOptimize(scanner.scan());
}
BENCHMARK(ScanRealProc)->Unit(benchmark::kMicrosecond);

// The figures are totals since the process started, so only the difference between two readings
// says anything about an interval.
struct Usage {
    long wakeups = 0;    // voluntary switches: each sleep the watcher ends
    long preempted = 0;  // switches forced by other load on the machine
    double cpuNs = 0;    // time on a CPU (schedstat)
};

// A value whose file or line cannot be read stays 0, and no error is reported.
Usage usageOf(pid_t pid) {
    Usage u;
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream status(dir + "/status");
    for (std::string line; std::getline(status, line);) {
        // rfind with position 0 tests for a prefix. A plain find would also hit the "nonvoluntary"
        // line, which contains this text.
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            u.wakeups = std::stol(line.substr(line.find(':') + 1));
        if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            u.preempted = std::stol(line.substr(line.find(':') + 1));
    }
    // The first number in schedstat is the time on a CPU in nanoseconds; the numbers after it are
    // left unread.
    std::istringstream(readText(dir + "/schedstat")) >> u.cpuNs;
    return u;
}

// The real watcher with rules and no game running, over the machine's /proc.
void IdleWatcher(benchmark::State& state) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vorn-bench-watch-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string root = tmpl;
    // Configuration, state, runtime folder and hub socket all point into the temporary folder,
    // which keeps the run apart from the user's own watcher and hub.
    const std::vector<std::pair<std::string, std::string>> env{
        {"XDG_CONFIG_HOME", root + "/config"},
        {"XDG_STATE_HOME", root + "/state"},
        {"XDG_RUNTIME_DIR", root + "/run"},
        {"VORN_HUB_SOCKET", root + "/hub.sock"}};
    // Waits for the command to end, so that the rule is stored before the watcher starts.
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
        // Ten more voluntary switches over the 10 s give 1.0 per second.
        state.counters["wakeups_per_s"] =
            static_cast<double>(after.wakeups - before.wakeups) / seconds;
        state.counters["preempted_per_s"] =
            static_cast<double>(after.preempted - before.preempted) / seconds;
        // Nanoseconds to microseconds, then per second: 5,000,000 ns over 10 s gives 500.
        state.counters["cpu_us_per_s"] = (after.cpuNs - before.cpuNs) / 1000.0 / seconds;
    }
    std::filesystem::remove_all(root);
}
// The results are the counters; the reported time is mostly the 11.5 s of sleeping in the single
// iteration.
BENCHMARK(IdleWatcher)->Iterations(1)->Unit(benchmark::kSecond);

using Clock = std::chrono::steady_clock;

// Polls every 2 ms, so a time taken after it returns can be late by about that much plus one call
// of done. The condition is tested once more after the deadline, which catches a change during the
// last sleep.
template <class Done>
bool waitFor(Done done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A simulator holding car 0 and a watcher with one rule for this run's own game name, whose
// preset lies in car 0's folder.
class WatchedHub {
  public:
    // Each step needs the one before it: files, simulator, stored rule, watcher. An early return
    // leaves ready_ false, so callers must check ready() before anything else.
    explicit WatchedHub(double startDelay) {
        char tmpl[] = "/tmp/vorn-bench-switch-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return;
        root_ = tmpl;
        const std::filesystem::path files = root_ / "prog" / "files";
        std::filesystem::create_directories(files.parent_path());
        // The preset is written into this copy, so the source data files stay as they are.
        std::filesystem::copy(VORN_DATA_FILES, files, std::filesystem::copy_options::recursive);
        CfunctionList::loadFrom(files);
        // Without a car, carsInfo[0] below would have nothing to name.
        if (CfunctionList::car_number == 0) return;
        SVorn_Flash own = HubModel::demoConfig();
        own.car = 0;
        // The temporary stream closes at the end of the statement, so the state is on disk before
        // the simulator is started to read it.
        std::ofstream(root_ / "hub.state", std::ios::binary)
            .write(reinterpret_cast<const char*>(&own), sizeof own);
        SVorn_Flash preset = own;
        preset.day_brightness = 33;
        // The path is built before reset(), while the list that holds the car's name is still
        // loaded.
        const std::filesystem::path folder = files / CfunctionList::carsInfo[0].name;
        CfunctionList::reset();
        std::filesystem::create_directories(folder);
        // Unlike hub.state, which takes the whole structure, a preset file holds only the
        // kPresetSize bytes that begin at kPresetOffset.
        std::ofstream(folder / "Race", std::ios::binary)
            .write(reinterpret_cast<const char*>(&preset) + kPresetOffset, kPresetSize);
        env_ = {{"XDG_CONFIG_HOME", (root_ / "config").string()},
                {"XDG_STATE_HOME", (root_ / "state").string()},
                {"XDG_RUNTIME_DIR", (root_ / "run").string()},
                {"VORN_HUB_SOCKET", (root_ / "hub.sock").string()},
                {"VORN_HUB_LOG", "info"},
                {"VORN_TEST_PROGRAM_DIR", (root_ / "prog").string()}};
        sim_ = ChildProcess::start(VORN_HUB_SIM,
                                   {"vorn-hub-sim", "--socket", (root_ / "hub.sock").string(),
                                    "--state", (root_ / "hub.state").string(), "--trace"},
                                   {}, "/dev/null", trace());
        // The socket's appearance is the sign that the simulator is up; the watcher is started
        // only after it.
        if (!waitFor([&] { return std::filesystem::exists(root_ / "hub.sock"); }, 30)) return;
        ChildProcess::start(WATCH_DRIVER,
                            {"vorn-hub", "games", "add", "--exe", exe(), "--preset", "Race"}, env_)
            .wait();
        char delay[32];
        std::snprintf(delay, sizeof delay, "%g", startDelay);
        watcher_ = ChildProcess::start(WATCH_DRIVER, {"vorn-hub", "watch", "--start-delay", delay},
                                       env_, "/dev/null", log());
        // The watcher counts as ready once it has logged its rules, so its start-up does not enter
        // the measured times.
        ready_ = waitFor([&] { return logged("rule(s) from"); }, 30);
    }
    ~WatchedHub() {
        // The children are let go in the reverse of their starting order, and before the folder
        // with their socket and logs is removed.
        game_ = {};
        watcher_ = {};
        sim_ = {};
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    // A copy would remove the same folder a second time and share the same children.
    WatchedHub(const WatchedHub&) = delete;
    WatchedHub& operator=(const WatchedHub&) = delete;

    bool ready() const { return ready_; }
    // The process id in the name keeps two runs at the same time from matching each other's game.
    std::string exe() const { return "vornbench-" + std::to_string(getpid()) + ".exe"; }
    std::string trace() const { return (root_ / "sim.trace").string(); }
    std::string log() const { return (root_ / "watch.log").string(); }
    bool logged(const std::string& line) const {
        return readText(log()).find(line) != std::string::npos;
    }
    // Counts over the whole trace since the simulator started, so callers compare it with a count
    // taken earlier.
    std::size_t setRequests() const { return occurrences(readText(trace()), "type=0x12"); }
    std::size_t restored() const {
        return occurrences(readText(log()), "restored the configuration");
    }
    // Only sends the signal and returns; a caller that needs the new state has to wait for it in
    // the trace.
    void togglePlugged() const { kill(sim_.pid, SIGUSR1); }
    // Runs sleep with a Windows path as its first argument, which is what the command line in
    // /proc then shows. It ends by itself after 120 s, longer than any single wait here.
    void startGame() { game_ = ChildProcess::start("/bin/sleep", {"Z:\\Games\\" + exe(), "120"}); }
    void endGame() { game_.stop(SIGTERM); }

  private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::string>> env_;
    ChildProcess sim_, watcher_, game_;
    bool ready_ = false;
};

// Sorts its own copy. For an even count it takes the upper of the two middle values: 1, 2, 3, 4
// gives 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// From a game's start to its preset's last write traced by the hub, less the start delay.
void GameToPreset(benchmark::State& state) {
    constexpr double kDelay = 0.5;
    WatchedHub hub(kDelay);
    if (!hub.ready()) {
        state.SkipWithError("no watcher");
        return;
    }
    std::vector<double> seconds;
    for (auto _ : state) {
        const std::size_t before = hub.setRequests();
        const std::size_t restoredBefore = hub.restored();
        const auto start = Clock::now();
        hub.startGame();
        // The 43rd new set request is taken as the preset's last write: with 86 counted before,
        // the wait ends at 129.
        if (!waitFor([&] { return hub.setRequests() >= before + 43; }, 30)) {
            state.SkipWithError("no preset reached the hub");
            return;
        }
        // The start delay is the watcher's set waiting time, not its latency: 1.3 s measured
        // counts as 0.8 s.
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count() - kDelay);
        hub.endGame();
        // Ending the game makes the watcher put the old configuration back. Starting the next
        // round earlier could count those writes as part of its preset.
        if (!waitFor([&] { return hub.restored() > restoredBefore; }, 30)) {
            state.SkipWithError("the configuration from before did not come back");
            return;
        }
    }
    state.counters["median_s"] = median(seconds);
    // Every failure returns earlier, so the list is not empty here and the iterator can be
    // dereferenced.
    state.counters["worst_s"] = *std::max_element(seconds.begin(), seconds.end());
}
BENCHMARK(GameToPreset)->Iterations(5)->Unit(benchmark::kSecond);

// From the hub's plug-in (the simulator's own replug) to the preset's last write, while a
// game waits for a hub.
void PlugInToPreset(benchmark::State& state) {
    WatchedHub hub(0.2);
    if (!hub.ready()) {
        state.SkipWithError("no watcher");
        return;
    }
    std::vector<double> seconds;
    for (auto _ : state) {
        const std::size_t restoredBefore = hub.restored();
        hub.togglePlugged();  // unplugged
        // The trace keeps earlier rounds, so the two counts are compared: in the second round, two
        // "unplugged" against one "plugged in" means the hub is away.
        if (!waitFor(
                [&] {
                    return occurrences(readText(hub.trace()), "unplugged") >
                           occurrences(readText(hub.trace()), "plugged in");
                },
                30)) {
            state.SkipWithError("the simulator did not unplug");
            return;
        }
        const std::size_t waits = occurrences(readText(hub.log()), "waiting: no hub");
        hub.startGame();
        // The hub comes back only after the watcher has logged a new wait; otherwise the time to
        // notice the game would be measured too.
        if (!waitFor([&] { return occurrences(readText(hub.log()), "waiting: no hub") > waits; },
                     30)) {
            state.SkipWithError("the watcher did not wait for the hub");
            return;
        }
        const std::size_t before = hub.setRequests();
        // Read before the signal is sent, so the simulator's own replugging is included. Unlike in
        // GameToPreset, no start delay is subtracted.
        const auto plugged = Clock::now();
        hub.togglePlugged();
        if (!waitFor([&] { return hub.setRequests() >= before + 43; }, 30)) {
            state.SkipWithError("no preset reached the hub");
            return;
        }
        seconds.push_back(std::chrono::duration<double>(Clock::now() - plugged).count());
        hub.endGame();
        if (!waitFor([&] { return hub.restored() > restoredBefore; }, 30)) {
            state.SkipWithError("the configuration from before did not come back");
            return;
        }
    }
    state.counters["median_s"] = median(seconds);
    state.counters["worst_s"] = *std::max_element(seconds.begin(), seconds.end());
}
BENCHMARK(PlugInToPreset)->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
