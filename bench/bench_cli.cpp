// vorn-hub show --json against a real vorn-hub-sim process, beside vorn-hub --version
// (process start alone) and the full read's own time in-process. Prints the medians and
// whether show stays within start-up + 1.2 x the full read. Arguments are ignored.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/base/paths.h"
#include "core/catalogue/function_list.h"
#include "core/device/cvorn.h"
#include "core/device/monitor.h"

// Starts one simulator on a socket in a temporary directory named after the process id, and sets
// VORN_HUB_SOCKET so that the child processes and this process reach the same hub. Three loops
// then gather samples in milliseconds: child runs timed from outside by runMs or from inside by
// the helper behind freshReadMs, reads through the global vorn, and catalogue loads. The last loop
// reduces every series twice, by median and by fastest. The goal's outcome is only printed; a miss
// does not change the exit status.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 60;

// Takes args by value because argv points into its strings, which must stay writable and alive
// until posix_spawn returns. There is no PATH search, so args[0] has to be a path. Returns -1 when
// the start fails; otherwise the caller must reap the child.
pid_t spawn(std::vector<std::string> args, bool quiet) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The time runs from before the spawn until waitpid has reaped the child, so it includes process
// creation and exit. A failed run ends the benchmark, because its time would distort the figures.
// The message reads args[1], so pass at least two strings.
double runMs(const std::vector<std::string>& args) {
    const auto t0 = Clock::now();
    const pid_t pid = spawn(args, true);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_cli: %s failed\n", args[1].c_str());
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The helper's own figure: one full read in a fresh process, in milliseconds.
double freshReadMs() {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(VORN_CLI_READ), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, read returns 0 if the helper exits without printing;
    // left open, it would block forever.
    close(fds[1]);
    char text[32] = {};
    // The last byte stays zero, so atof finds a terminated string.
    const ssize_t n = read(fds[0], text, sizeof text - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_cli: the full read failed\n");
        std::exit(1);
    }
    // Microseconds to milliseconds: "2500" gives 2.5.
    return std::atof(text) / 1000.0;
}

// Sorts a copy, so the caller's samples keep their order. With 60 samples it takes index 30, the
// upper of the two middle values. The vector must not be empty.
double median(const std::vector<double>& values) {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The fastest run: on a busy machine the figure least disturbed by other work.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vorn-bench-cli-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string socket = (dir / "hub.sock").string();
    const pid_t sim = spawn({VORN_HUB_SIM, "--socket", socket}, true);
    // Waits at most 300 x 10 ms = 3 s for the socket file.
    for (int k = 0; k < 300 && !std::filesystem::exists(socket); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Must come before the first measured child, which inherits environ as it stands at its start.
    setenv("VORN_HUB_SOCKET", socket.c_str(), 1);

    std::vector<double> version, show, read, fresh;
    // The three kinds of run alternate, so a slow change in machine load falls on all of them
    // alike.
    for (int k = 0; k < kRuns; ++k) {
        version.push_back(runMs({VORN_HUB_CLI, "--version"}));
        show.push_back(runMs({VORN_HUB_CLI, "show", "--json"}));
        fresh.push_back(freshReadMs());
    }
    // The full read as a connection gets it: open the hub, the eight read commands, close.
    std::vector<double> open, exchanges, catalogue;
    for (int k = 0; k < kRuns; ++k) {
        const auto t0 = Clock::now();
        if (!vorn.GetVornHandle()) {
            std::fprintf(stderr, "bench_cli: no simulated hub\n");
            return 1;
        }
        vorn.opened = 1;
        const auto t1 = Clock::now();
        fullReadSequence(vorn);
        const auto t2 = Clock::now();
        // Closing falls after t2 but before read's sample is taken, so read is slightly more than
        // open plus exchanges.
        vorn.reset();
        const auto ms = [](auto a, auto b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        open.push_back(ms(t0, t1));
        exchanges.push_back(ms(t1, t2));
        read.push_back(ms(t0, Clock::now()));
    }
    setProgramDir(std::filesystem::path(VORN_HUB_CLI).parent_path());
    for (int k = 0; k < kRuns; ++k) {
        // Cleared before the clock starts, so every round loads the names and the list anew.
        CfunctionList::reset();
        const auto t0 = Clock::now();
        CfunctionList::GetCarNames();
        CfunctionList::loadFunctionsOf(0);
        catalogue.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    std::filesystem::remove_all(dir);

    for (const auto& [what, pick] :
         {std::pair{"median", &median}, std::pair{"fastest", &fastest}}) {
        const double v = pick(version), s = pick(show), r = pick(fresh);
        // With v = 2 ms and r = 5 ms the goal is 2 + 1.2 x 5 = 8 ms.
        const double goal = v + 1.2 * r;
        std::printf("%s of %d runs each:\n", what, kRuns);
        std::printf("  vorn-hub --version        %7.2f ms  (process start)\n", v);
        std::printf(
            "  full read, fresh process  %7.2f ms  (open + eight exchanges, as show does)\n", r);
        std::printf("  full read, warm           %7.2f ms  (open %.2f ms + exchanges %.2f ms)\n",
                    pick(read), pick(open), pick(exchanges));
        std::printf("  catalogue names + 1 list  %7.2f ms  (part of show)\n", pick(catalogue));
        std::printf("  vorn-hub show --json      %7.2f ms  (goal <= %.2f ms: %s)\n", s, goal,
                    s <= goal ? "met" : "NOT met");
    }
    return 0;
}
