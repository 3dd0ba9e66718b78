// The full read on connect as the hub sees it, from the first read request to the answer of
// the eighth: the window starting up (vorn-hub-studio, offscreen, the hub there from the
// start, so its read runs while the window is being built) against the command-line tool
// (vorn-hub show --json) on the same simulated hub, in turns, beside the same eight
// exchanges made by this program itself (what the link gives anyway). Medians of
// VORN_BENCH_ROUNDS rounds (21 unless set). Goal: the window at most 1.1 times the
// command-line tool. Also the longest step of each (an exchange at the hub, or the program's
// time from one answer to its next request), where a stall shows.
// Prints the figures; exits 1 when the goal is missed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/device/cvorn.h"
#include "core/device/monitor.h"
#include "hub_model.h"
#include "socket_server.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFullReadCommands = 8;

// Each connection's read requests and answers, stamped as the hub takes and sends them.
class ReadClock {
  public:
    void request(int connection) {
        std::lock_guard<std::mutex> lock(mutex_);
        reads_[connection].requests.push_back(Clock::now());
    }
    void answer(int connection) {
        std::lock_guard<std::mutex> lock(mutex_);
        reads_[connection].answers.push_back(Clock::now());
        changed_.notify_all();
    }
    // Waits for a connection after `after` whose full read has been answered.
    bool waitForFullRead(int after, std::chrono::seconds deadline, int& connection) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] {
            for (const auto& [id, r] : reads_) {
                if (id > after && r.answers.size() >= kFullReadCommands) {
                    connection = id;
                    return true;
                }
            }
            return false;
        });
    }
    // The full read's span and its longest exchange, in milliseconds.
    void figures(int connection, double& span, double& longest) {
        std::lock_guard<std::mutex> lock(mutex_);
        const Reads& r = reads_[connection];
        const auto ms = [](Clock::time_point a, Clock::time_point b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        span = ms(r.requests.front(), r.answers[kFullReadCommands - 1]);
        // Request to answer at the hub, and the program's own time before its next request.
        longest = 0;
        for (std::size_t k = 0; k < kFullReadCommands; ++k) {
            longest = std::max(longest, ms(r.requests[k], r.answers[k]));
            if (k + 1 < kFullReadCommands)
                longest = std::max(longest, ms(r.answers[k], r.requests[k + 1]));
        }
    }
    int lastConnection() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reads_.empty() ? 0 : reads_.rbegin()->first;
    }

  private:
    struct Reads {
        std::vector<Clock::time_point> requests, answers;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, Reads> reads_;
};

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

struct Figures {
    std::vector<double> span, longest;
};

// One start of the program; false when its full read did not come.
bool measure(ReadClock& clock, const std::vector<std::string>& args,
             const std::vector<std::string>& env, bool endIt, Figures& out) {
    const int before = clock.lastConnection();
    const pid_t pid = spawn(args, env);
    if (pid <= 0) return false;
    int connection = 0;
    const bool read = clock.waitForFullRead(before, std::chrono::seconds(20), connection);
    if (endIt || !read) kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!read) return false;
    double span = 0, longest = 0;
    clock.figures(connection, span, longest);
    out.span.push_back(span);
    out.longest.push_back(longest);
    return true;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const char* roundsText = std::getenv("VORN_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 21);
    const fs::path dir =
        fs::temp_directory_path() / ("vorn-bench-read-" + std::to_string(getpid()));
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    const std::string socket = (dir / "hub.sock").string();

    HubModel model(kCurrentRevision);
    ReadClock clock;
    model.setObserver([&clock](const HidData_t& r) {
        if (r.type == kTypeRead) clock.request(servedConnection());
    });
    SocketServer server(model, socket);
    server.setAnswerObserver([&clock](int connection, const Report& answer) {
        if (answer[1] == kTypeRead) clock.answer(connection);
    });
    if (!server.start()) {
        std::fprintf(stderr, "bench_window_read: cannot serve %s\n", socket.c_str());
        return 1;
    }
    const std::vector<std::string> env = {"VORN_HUB_SOCKET=" + socket,
                                          "VORN_HUB_SERVER=", "QT_QPA_PLATFORM=offscreen",
                                          "XDG_RUNTIME_DIR=" + (dir / "run").string()};
    setenv("VORN_HUB_SOCKET", socket.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);

    Figures window, cli, here;
    bool ok = true;
    for (int round = 0; ok && round < rounds; ++round) {
        // Each takes the first place in turn.
        for (int k = 0; ok && k < 2; ++k) {
            if ((round + k) % 2 == 0)
                ok = measure(clock, {VORN_STUDIO}, env, true, window);
            else
                ok = measure(clock, {VORN_HUB_CLI, "show", "--json"}, env, false, cli);
        }
        // The same exchanges from this process: open, the eight reads, close.
        const int before = clock.lastConnection();
        if (ok && vorn.GetVornHandle()) {
            vorn.opened = 1;
            fullReadSequence(vorn);
            vorn.reset();
            int connection = 0;
            ok = clock.waitForFullRead(before, std::chrono::seconds(5), connection);
            double span = 0, longest = 0;
            if (ok) clock.figures(connection, span, longest);
            here.span.push_back(span);
            here.longest.push_back(longest);
        }
    }
    server.stop();
    fs::remove_all(dir);
    if (!ok) {
        std::fprintf(stderr, "bench_window_read: a full read did not come\n");
        return 1;
    }
    std::printf(
        "full read on connect as the hub sees it (first request to eighth answer), "
        "medians of %d rounds:\n",
        rounds);
    std::printf(
        "  window starting up      %6.2f ms  (longest step %5.2f ms; slowest read %.2f ms)\n",
        median(window.span), median(window.longest),
        *std::max_element(window.span.begin(), window.span.end()));
    std::printf(
        "  vorn-hub show --json    %6.2f ms  (longest step %5.2f ms; slowest read %.2f ms)\n",
        median(cli.span), median(cli.longest), *std::max_element(cli.span.begin(), cli.span.end()));
    std::printf("  this program, in-process %5.2f ms  (longest step %5.2f ms): the link's floor\n",
                median(here.span), median(here.longest));
    const double ratio = median(window.span) / median(cli.span);
    const bool met = ratio <= 1.1;
    std::printf("  window / command-line tool: %.2f (goal <= 1.1): %s\n", ratio,
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
