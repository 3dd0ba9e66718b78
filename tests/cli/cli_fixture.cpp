/*
 * Runs the simulator and the command-line program as real child processes and gives tests their
 * exit status, output and the requests the hub received. SetUp prepares a folder holding the
 * program, the catalogue, the socket path and the log; startHub must come before a command that
 * needs a hub. Commands are spawned with their streams on files, or on a pseudo-terminal, and
 * wait() turns their end into one number. The simulator's trace goes to the log, which
 * requestsNow() parses back into records, leaving out those counted in seen_.
 */
#include "cli_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace clitest {

namespace {

// A file that cannot be opened reads as an empty string, so a missing output or log shows up as a
// failed comparison and not as an exception.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pointers lead into the strings of args, so args must outlive the result and stay unchanged.
// The closing null pointer is how exec finds the end of the list.
std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> v;
    for (std::string& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

// The trace leaves out byte 0 of the report, so hex pair k goes to wire[k + 1]: "0a05" gives
// wire[1] = 0x0a and wire[2] = 0x05. Bytes past a short trace stay zero, and a single digit left
// at the end is ignored.
HidData_t parseTrace(const std::string& hex) {
    std::uint8_t wire[kReportSize] = {};
    for (std::size_t k = 0; k < kReportPayload && 2 * k + 1 < hex.size(); ++k)
        wire[k + 1] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * k, 2), nullptr, 16));
    return fromWire(wire, sizeof wire);
}

}  // namespace

bool SimProcess::start(const fs::path& socket, const fs::path& log,
                       const std::vector<std::string>& extra) {
    std::vector<std::string> args = {VORN_HUB_SIM, "--socket", socket.string(), "--trace"};
    args.insert(args.end(), extra.begin(), extra.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Appending keeps the requests of an earlier simulator when a test starts a second one on the
    // same log. seen_ counts from the top of the file, so truncating would make it skip new
    // requests.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> argv = argvOf(args);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, VORN_HUB_SIM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // Stored before the wait for the socket, so that stop() also ends a simulator that runs but
    // never came up.
    pid_ = pid;
    // The socket file is the sign that the hub is ready. 300 looks 10 ms apart give it about 3
    // seconds.
    for (int k = 0; k < 300 && !fs::exists(socket); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(socket);
}

void SimProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Makes a second call do nothing: TearDown stops the simulator and the destructor calls stop()
    // again.
    pid_ = -1;
}

void SimProcess::signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

void CliTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test programs running at the same time apart, and the test name does so
    // for tests within one program.
    dir = fs::temp_directory_path() / ("vorn-cli-" + std::to_string(getpid()) + "-" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "files");
    fs::copy_file(VORN_HUB_CLI, dir / "vorn-hub");
    for (const auto& e : fs::directory_iterator(VORN_BIN_FILES))
        if (e.path().extension() == ".json")
            fs::copy_file(e.path(), dir / "files" / e.path().filename());
    socket = dir / "hub.sock";
    log = dir / "sim.log";
}

void CliTest::TearDown() {
    // The simulator must be gone before its folder is removed, since its socket and log are in
    // there. After a failure the folder stays for a look at the files.
    sim.stop();
    if (!HasFailure()) fs::remove_all(dir);
}

void CliTest::startHub(const std::vector<std::string>& extra) {
    ASSERT_TRUE(sim.start(socket, log, extra)) << "vorn-hub-sim did not start";
}

namespace {

// Returns the child's pid without waiting, or -1 when it could not be spawned. posix_spawn does
// not search PATH, so program must be a path, and the file in must exist already.
int spawnCli(const fs::path& program, const std::vector<std::string>& args, const fs::path& socket,
             const fs::path& in, const fs::path& out, const fs::path& err) {
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> env;
    // An inherited socket variable is dropped so that the child finds one entry only. The 16
    // characters include the equals sign, so a longer name with the same beginning is kept.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "VORN_HUB_SOCKET=", 16) != 0) env.emplace_back(*e);
    env.push_back("VORN_HUB_SOCKET=" + socket.string());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv = argvOf(all);
    std::vector<char*> envp = argvOf(env);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

RunResult CliTest::run(const std::vector<std::string>& args, const std::string& input,
                       const fs::path& output) {
    const fs::path in = dir / "stdin", err = dir / "stderr";
    // With an output file given, the text stays in that file and result.out is left empty.
    const fs::path out = output.empty() ? dir / "stdout" : output;
    { std::ofstream(in, std::ios::binary) << input; }
    RunResult result;
    const int pid = spawnCli(dir / "vorn-hub", args, socket, in, out, err);
    if (pid > 0) result.status = wait(pid);
    if (output.empty()) result.out = slurp(out);
    result.err = slurp(err);
    return result;
}

RunResult CliTest::runOnTerminal(const std::vector<std::string>& args, const std::string& prompt,
                                 const std::string& answer) {
    // Everything the child needs is made before the fork: it only execs.
    std::vector<std::string> all = {(dir / "vorn-hub").string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "VORN_HUB_SOCKET=", 16) != 0) env.emplace_back(*e);
    env.push_back("VORN_HUB_SOCKET=" + socket.string());
    std::vector<char*> argv = argvOf(all);
    std::vector<char*> envp = argvOf(env);
    RunResult result;
    int master = -1;
    // The child gets the new terminal as its standard input, output and error, and the parent
    // keeps the master end.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return result;
    if (pid == 0) {
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed. _exit leaves the parent's exit handlers and buffered
        // output, copied by the fork, alone.
        _exit(127);
    }
    // Nothing to type counts as typed. An empty prompt with an answer is found at once, so the
    // answer then goes out before the first read.
    bool typed = prompt.empty() && answer.empty();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        if (!typed && result.out.find(prompt) != std::string::npos) {
            typed =
                write(master, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        }
        pollfd p{master, POLLIN, 0};
        // Waking every 100 ms lets a silent program meet the deadline. A killed one is still
        // reaped by wait() below, which gives 128 + 9 = 137.
        if (poll(&p, 1, 100) <= 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                break;
            }
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // the terminal's other side closed: the program ended
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    result.status = wait(pid);
    return result;
}

RunResult CliTest::runAsOtherUser(const std::vector<std::string>& args) {
    // Only root can switch to another user; otherwise the command runs as the current one.
    if (geteuid() != 0) return run(args);
    // The other user's own runtime and home folder, as its login would give it: the test's
    // are root's, and may lie where only root can reach (a checkout in a private home).
    std::string own = "/tmp/vorn-other-user-XXXXXX";
    // mkdtemp writes the real name over the X's in own, so the lines below use the folder it made.
    if (mkdtemp(own.data()) == nullptr || chown(own.c_str(), 65534, 65534) != 0) {
        ADD_FAILURE() << "no folder for the other user: " << std::strerror(errno);
        return {};
    }
    // env sets the two folders, setpriv then drops to 65534 without extra groups, and only then
    // does vorn-hub start. The output files are opened before that, still as root, so the other
    // user needs no right to create them.
    std::vector<std::string> all = {
        "XDG_RUNTIME_DIR=" + own, "HOME=" + own,    "/usr/bin/setpriv",         "--reuid=65534",
        "--regid=65534",          "--clear-groups", (dir / "vorn-hub").string()};
    all.insert(all.end(), args.begin(), args.end());
    const fs::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
    { std::ofstream(in, std::ios::binary); }
    RunResult result;
    const int pid = spawnCli("/usr/bin/env", all, socket, in, out, err);
    if (pid > 0) result.status = wait(pid);
    std::error_code ec;
    fs::remove_all(own, ec);
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
}

int CliTest::start(const std::vector<std::string>& args, const fs::path& out) {
    // A file apart from the one run() uses, so a run() meanwhile does not rewrite the input of the
    // background program.
    const fs::path in = dir / "stdin-bg";
    { std::ofstream(in, std::ios::binary); }
    return spawnCli(dir / "vorn-hub", args, socket, in, out, fs::path(out).concat(".err"));
}

int CliTest::wait(int pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // The shell's convention: an exit code as it is, a signal as 128 plus its number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<HidData_t> CliTest::requestsNow() {
    std::vector<HidData_t> all;
    std::istringstream lines(slurp(log));
    std::string line;
    std::size_t n = 0;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find(" bytes=");
        if (line.rfind("request ", 0) != 0 || at == std::string::npos) continue;
        // n counts request lines only, as seen_ does. With seen_ at 3 and five requests in the
        // log, the last two are returned.
        if (n++ >= seen_) all.push_back(parseTrace(line.substr(at + 7)));
    }
    return all;
}

std::vector<HidData_t> CliTest::requests(std::size_t atLeast) {
    std::vector<HidData_t> all;
    std::size_t last = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        all = requestsNow();
        // Settled: enough, and nothing new since the last look.
        if (all.size() >= atLeast && all.size() == last) break;
        if (std::chrono::steady_clock::now() > deadline) break;
        last = all.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(atLeast == 0 ? 100 : 30));
    }
    return all;
}

// Adds to seen_ because requests() already leaves out the earlier ones: 5 seen and 3 new make 8.
// The log itself is not touched.
void CliTest::clearRequests() { seen_ += requests().size(); }

std::vector<std::uint8_t> readBytes(const fs::path& file) {
    const std::string s = slurp(file);
    return {s.begin(), s.end()};
}

void writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so a program started next reads the
    // whole file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

HidData_t Composer::read(std::uint8_t command) {
    record.type = kTypeRead;
    record.command = command;
    return record;
}

// A negative index keeps the one from the request before, and data bytes past data.size() keep
// their old values too. data must fit into record.data.
HidData_t Composer::write(std::uint8_t command, int index, const std::vector<std::uint8_t>& data) {
    record.type = kTypeWrite;
    record.command = command;
    if (index >= 0) record.index = static_cast<std::uint16_t>(index);
    std::memcpy(record.data, data.data(), data.size());
    return record;
}

std::string describe(const HidData_t& r) {
    const Report w = toWire(r);
    std::string s;
    char b[4];
    // Starts at 1 because byte 0 is not part of the trace, which gives the same form parseTrace
    // reads.
    for (std::size_t k = 1; k < w.size(); ++k) {
        std::snprintf(b, sizeof b, "%02x", w[k]);
        s += b;
    }
    return s;
}

}  // namespace clitest
