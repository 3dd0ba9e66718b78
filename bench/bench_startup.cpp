// Start-up of vorn-hub-studio to its first painted frame, and its resident memory then,
// against a bare frameless Qt window of the same size started the same way, in rounds that
// take both (and the installed copy) in turns, so a machine that gets busier during the run
// weighs on all of them. Medians of VORN_BENCH_ROUNDS rounds (11 unless set), on the
// offscreen platform and under X (an Xvfb of its own, when installed, with no compositing
// manager: the tool's window is opaque and shaped there). Goals: at most 1.2 times the bare
// window's time and 1.3 times its memory; the installed copy at most 1.1 times the build
// tree's time. And the tool with a catalogue of 10,000 cars against the same
// with 100 cars (each car a list of 40 functions), each run from a program folder of its
// own: goal at most 1.2 times.
//
// Every program runs with a probe preloaded (bench_startup_probe) that reports the moment
// of the first frame, the resident memory and the window's size, then ends the process.
// The tool runs with no hub present (searching) and with a catalogue server that accepts
// the connection and never answers, so a start-up that waited for either would show here.
// Prints every figure beside its reference; exits 1 when a goal is missed.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "own_x_server.h"

extern char** environ;

namespace {

struct Sample {
    double seconds;
    double residentMiB;
    int width;
    int height;
};

// A TCP port on 127.0.0.1 that takes connections into its backlog and never answers.
class SilentServer {
  public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(fd_, 64) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    }
    ~SilentServer() {
        if (fd_ >= 0) close(fd_);
    }
    const std::string& url() const { return url_; }

  private:
    int fd_ = -1;
    std::string url_;
};

using Overrides = std::map<std::string, std::string>;

std::vector<std::string> childEnvironment(int probeFd, const std::string& server,
                                          const Overrides& platform) {
    Overrides overrides = {
        {"LD_PRELOAD", VORN_PROBE_LIB},
        {"VORN_PROBE_FD", std::to_string(probeFd)},
        {"VORN_HUB_SOCKET", "/nonexistent/vorn-bench-no-hub"},
        {"VORN_HUB_SERVER", server},
    };
    for (const auto& [key, value] : platform) overrides[key] = value;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string key = entry.substr(0, entry.find('='));
        if (!overrides.count(key)) env.push_back(entry);
    }
    for (const auto& [key, value] : overrides) env.push_back(key + "=" + value);
    return env;
}

// Starts the program and waits for the probe's report.
const Overrides kOffscreen = {{"QT_QPA_PLATFORM", "offscreen"}};

std::optional<Sample> startOnce(const std::string& program, const std::string& server,
                                const Overrides& platform = kOffscreen,
                                const std::vector<std::string>& args = {}) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return std::nullopt;
    std::vector<std::string> env = childEnvironment(pipeFds[1], server, platform);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return std::nullopt;
    }
    char line[128] = {};
    std::size_t got = 0;
    while (got < sizeof line - 1) {
        const ssize_t n = read(pipeFds[0], line + got, sizeof line - 1 - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        if (std::memchr(line, '\n', got)) break;
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    long long frameNs = 0;
    long rssKiB = 0;
    int width = 0, height = 0;
    if (std::sscanf(line, "%lld %ld %d %d", &frameNs, &rssKiB, &width, &height) != 4)
        return std::nullopt;
    const long long startNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    return Sample{static_cast<double>(frameNs - startNs) * 1e-9, rssKiB / 1024.0, width, height};
}

// A portable program folder: a copy of the tool, the build's pictures and a generated
// catalogue of `cars` cars.
class ProgramFolder {
  public:
    explicit ProgramFolder(int cars) {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / "vorn-bench-cars-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) return;
        dir_ = tmpl;
        const fs::path studio(VORN_STUDIO);
        std::error_code ec;
        fs::copy_file(studio, dir_ / studio.filename(), ec);
        if (ec) return;
        fs::create_directory_symlink(studio.parent_path() / "images", dir_ / "images", ec);
        if (ec) return;
        const fs::path files = dir_ / "files";
        fs::create_directory(files, ec);
        std::string garage = "{\n  \"Result\": true,\n  \"FunctionNo\": " + std::to_string(cars) +
                             ",\n  \"Data\": [\n";
        for (int car = 0; car < cars; ++car) {
            const std::string name = "Generated Car " + std::to_string(car);
            garage += std::string(car ? ",\n" : "") + "    {\"ID\": " + std::to_string(1000 + car) +
                      ", \"CarTypeName\": \"" + name + "\", \"Remark\": \"\"}";
            std::string list = "{\n  \"Result\": true,\n  \"FunctionNo\": 40,\n  \"Data\": [\n";
            for (int f = 0; f < 40; ++f) {
                list += std::string(f ? ",\n" : "") + "    {\"SortNo\": " + std::to_string(f) +
                        ", \"CustomizeName\": \"Function " + std::to_string(f) + "\"}";
            }
            std::ofstream(files / (name + ".json"), std::ios::binary) << list << "\n  ]\n}\n";
        }
        std::ofstream(files / "garage.json", std::ios::binary) << garage << "\n  ]\n}\n";
        program_ = (dir_ / studio.filename()).string();
    }
    ~ProgramFolder() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    // Empty when the folder could not be made.
    const std::string& program() const { return program_; }

  private:
    std::filesystem::path dir_;
    std::string program_;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double medianOf(const std::vector<Sample>& samples, double Sample::*field) {
    std::vector<double> v;
    for (const Sample& s : samples) v.push_back(s.*field);
    return median(v);
}

// The same program installed into a prefix (cmake --install): its pictures' decoded copies
// must still be taken there, so it starts as fast as from the build tree. Removed at the end.
struct InstalledCopy {
    std::string prefix;
    std::string program;
    InstalledCopy() {
        char folder[] = "/tmp/vorn-bench-prefix-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        prefix = folder;
        const std::string command = std::string("cmake --install '") + VORN_BUILD_DIR +
                                    "' --component studio --prefix '" + prefix + "' >/dev/null";
        if (std::system(command.c_str()) == 0) program = prefix + "/bin/vorn-hub-studio";
    }
    ~InstalledCopy() {
        if (!prefix.empty()) std::system(("rm -rf '" + prefix + "'").c_str());
    }
};

bool goalsMet = true;

void printGoal(const char* what, double value, const char* unit, double reference,
               const char* referenceName, double goal) {
    const double ratio = reference > 0 ? value / reference : 0;
    const bool met = reference > 0 && ratio <= goal;
    goalsMet = goalsMet && met;
    std::printf("  %-16s %7.1f %-3s  %-30s %7.1f %-3s  ratio %.2f (goal <= %.1f): %s\n", what,
                value, unit, referenceName, reference, unit, ratio, goal, met ? "met" : "MISSED");
}

// The bare window, the tool and its installed copy in turns on one platform.
void compareWithBareWindow(const char* platformName, const Overrides& platform,
                           const std::string& installed, int rounds) {
    SilentServer server;
    // One start each first, so every program is measured with warm caches; the tool's
    // tells the size of the bare window to compare with.
    const std::optional<Sample> first = startOnce(VORN_STUDIO, server.url(), platform);
    if (!first) {
        std::printf("%s: the tool did not report a first frame\n", platformName);
        goalsMet = false;
        return;
    }
    const std::vector<std::string> size = {std::to_string(first->width),
                                           std::to_string(first->height)};
    struct Contender {
        std::string program;
        std::vector<std::string> args;
        std::vector<Sample> samples;
    };
    std::vector<Contender> contenders = {{VORN_BARE_WINDOW, size, {}}, {VORN_STUDIO, {}, {}}};
    if (!installed.empty()) contenders.push_back({installed, {}, {}});
    for (Contender& c : contenders) startOnce(c.program, server.url(), platform, c.args);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            // Each takes each place in the order in turn.
            Contender& c = contenders[(k + static_cast<std::size_t>(round)) % contenders.size()];
            const std::optional<Sample> s = startOnce(c.program, server.url(), platform, c.args);
            if (!s) {
                std::printf("%s: %s did not report a first frame\n", platformName,
                            c.program.c_str());
                goalsMet = false;
                return;
            }
            c.samples.push_back(*s);
        }
    }
    const auto ms = [](const Contender& c) { return medianOf(c.samples, &Sample::seconds) * 1e3; };
    const auto mib = [](const Contender& c) { return medianOf(c.samples, &Sample::residentMiB); };
    const std::string bare = "bare window " + size[0] + " x " + size[1];
    std::printf("%s, medians of %d rounds:\n", platformName, rounds);
    printGoal("first frame", ms(contenders[1]), "ms", ms(contenders[0]), bare.c_str(), 1.2);
    printGoal("resident memory", mib(contenders[1]), "MiB", mib(contenders[0]), bare.c_str(), 1.3);
    if (contenders.size() > 2)
        printGoal("installed copy", ms(contenders[2]), "ms", ms(contenders[1]), "build tree", 1.1);
    else
        std::printf("  installed copy: cmake --install failed\n");
}

// Both catalogues in turns, so a machine that gets busier during the run weighs on both.
void compareCatalogues(int rounds) {
    SilentServer server;
    const ProgramFolder few(100);
    const ProgramFolder many(10000);
    if (few.program().empty() || many.program().empty()) {
        std::printf("catalogues: could not make the program folders\n");
        goalsMet = false;
        return;
    }
    const ProgramFolder* folders[] = {&few, &many};
    std::vector<Sample> samples[2];
    for (const ProgramFolder* f : folders) startOnce(f->program(), server.url());
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const int which = (round + k) % 2;
            const std::optional<Sample> s = startOnce(folders[which]->program(), server.url());
            if (!s) {
                std::printf("catalogues: the tool did not report a first frame\n");
                goalsMet = false;
                return;
            }
            samples[which].push_back(*s);
        }
    }
    std::printf("offscreen, catalogue of 10,000 cars against 100 cars, medians of %d rounds:\n",
                rounds);
    printGoal("first frame", medianOf(samples[1], &Sample::seconds) * 1e3, "ms",
              medianOf(samples[0], &Sample::seconds) * 1e3, "100 cars", 1.2);
    std::printf("  resident memory %.1f MiB with 10,000 cars, %.1f MiB with 100\n",
                medianOf(samples[1], &Sample::residentMiB),
                medianOf(samples[0], &Sample::residentMiB));
}

}  // namespace

int main() {
    const char* roundsText = std::getenv("VORN_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 11);
    const InstalledCopy installed;
    compareWithBareWindow("offscreen", kOffscreen, installed.program, rounds);
    {
        const OwnXServer x("1920x1080x24");
        if (x.display().empty())
            std::printf("under X: skipped, Xvfb could not be started\n");
        else
            compareWithBareWindow("under X (Xvfb)",
                                  {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display()}},
                                  installed.program, rounds);
    }
    compareCatalogues(rounds * 2);
    return goalsMet ? 0 : 1;
}
