// Start-up of vorn-hub-studio to its first painted frame, and its resident memory then,
// against a bare Qt window started the same way in the same run. Goals: at most 2 times
// the bare window's time, at most 1.7 times its memory. And the tool with a catalogue of
// 10,000 cars against the same with 100 cars (each car a list of 40 functions), each run
// from a program folder of its own: goal at most 1.2 times.
//
// Both programs run on the offscreen platform with a probe preloaded (bench_startup_probe)
// that reports the moment of the first frame and the resident memory, then ends the
// process. The tool runs with no hub present (searching) and with a catalogue server that
// accepts the connection and never answers, so a start-up that waited for either would
// show here.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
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

extern char** environ;

namespace {

struct Sample {
    double seconds;
    double residentMiB;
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

std::vector<std::string> childEnvironment(int probeFd, const std::string& server) {
    const std::map<std::string, std::string> overrides = {
        {"LD_PRELOAD", VORN_PROBE_LIB},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"VORN_PROBE_FD", std::to_string(probeFd)},
        {"VORN_HUB_SOCKET", "/nonexistent/vorn-bench-no-hub"},
        {"VORN_HUB_SERVER", server},
    };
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
std::optional<Sample> startOnce(const char* program, const std::string& server) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return std::nullopt;
    std::vector<std::string> env = childEnvironment(pipeFds[1], server);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path(program);
    char* argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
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
    if (std::sscanf(line, "%lld %ld", &frameNs, &rssKiB) != 2) return std::nullopt;
    const long long startNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    return Sample{static_cast<double>(frameNs - startNs) * 1e-9, rssKiB / 1024.0};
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

std::map<std::string, std::vector<Sample>>& results() {
    static std::map<std::string, std::vector<Sample>> r;
    return r;
}

void runStartup(benchmark::State& state, const char* name, const char* program) {
    SilentServer server;
    // One start first, so both programs are measured with warm caches.
    if (!startOnce(program, server.url())) {
        state.SkipWithError("the program did not report a first frame");
        return;
    }
    std::vector<Sample>& samples = results()[name];
    for (auto _ : state) {
        const std::optional<Sample> s = startOnce(program, server.url());
        if (!s) {
            state.SkipWithError("the program did not report a first frame");
            return;
        }
        samples.push_back(*s);
        state.SetIterationTime(s->seconds);
    }
    double rss = 0;
    for (const Sample& s : samples) rss += s.residentMiB;
    state.counters["rss_MiB"] = samples.empty() ? 0 : rss / static_cast<double>(samples.size());
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_BareWindowFirstFrame(benchmark::State& state) {
    runStartup(state, "bare", VORN_BARE_WINDOW);
}
void BM_StudioFirstFrame(benchmark::State& state) { runStartup(state, "studio", VORN_STUDIO); }

// The same program installed into a prefix (cmake --install): its pictures' decoded copies
// must still be taken there, so it starts as fast as from the build tree.
// A prefix of its own for the installed copy, removed when the benchmark ends.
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

void BM_InstalledStudioFirstFrame(benchmark::State& state) {
    static const InstalledCopy copy;
    const std::string& program = copy.program;
    if (program.empty()) {
        state.SkipWithError("cmake --install failed");
        return;
    }
    runStartup(state, "installed", program.c_str());
}

BENCHMARK(BM_BareWindowFirstFrame)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioFirstFrame)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstalledStudioFirstFrame)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Both catalogues in turns, so a machine that gets busier during the run weighs on both.
void BM_StudioFirstFrame100And10000Cars(benchmark::State& state) {
    SilentServer server;
    const ProgramFolder few(100);
    const ProgramFolder many(10000);
    if (few.program().empty() || many.program().empty()) {
        state.SkipWithError("could not make the program folders");
        return;
    }
    const ProgramFolder* folders[] = {&few, &many};
    const char* names[] = {"cars100", "cars10000"};
    for (const ProgramFolder* f : folders) startOnce(f->program().c_str(), server.url());
    int turn = 0;
    for (auto _ : state) {
        double both = 0;
        for (int k = 0; k < 2; ++k) {
            const int which = (turn + k) % 2;
            const std::optional<Sample> s =
                startOnce(folders[which]->program().c_str(), server.url());
            if (!s) {
                state.SkipWithError("the program did not report a first frame");
                return;
            }
            results()[names[which]].push_back(*s);
            both += s->seconds;
        }
        ++turn;
        state.SetIterationTime(both);
    }
}
BENCHMARK(BM_StudioFirstFrame100And10000Cars)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& r = results();
    const auto column = [&](const char* name, double Sample::*field) {
        std::vector<double> v;
        for (const Sample& s : r.at(name)) v.push_back(s.*field);
        return median(v);
    };
    if (r.count("cars100") && r.count("cars10000")) {
        std::printf(
            "first frame, 10,000 cars / 100 cars (medians): time %.2f (%.1f / %.1f ms, goal <= "
            "1.2), resident memory %.1f / %.1f MiB\n",
            column("cars10000", &Sample::seconds) / column("cars100", &Sample::seconds),
            column("cars10000", &Sample::seconds) * 1e3, column("cars100", &Sample::seconds) * 1e3,
            column("cars10000", &Sample::residentMiB), column("cars100", &Sample::residentMiB));
    }
    if (!r.count("bare") || !r.count("studio")) return 0;
    const double timeRatio = column("studio", &Sample::seconds) / column("bare", &Sample::seconds);
    const double rssRatio =
        column("studio", &Sample::residentMiB) / column("bare", &Sample::residentMiB);
    std::printf(
        "first frame, studio / bare window (medians): time %.2f (goal <= 2), "
        "resident memory %.2f (goal <= 1.7)\n",
        timeRatio, rssRatio);
    return 0;
}
