/*
 * Runs a program as a forked child and owns it until it is reaped. A positive pid means a child is
 * still to be collected: wait polls for it, stop signals it and then waits, and the destructor
 * kills whatever is left. Output sent to files can be read back with readText once the child has
 * ended.
 */
#pragma once
// Starting real programs from a test: arguments, extra environment, output to files.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ChildProcess {
    pid_t pid = -1;

    // argv[0] is what the process shows as its name; program is the file run.
    static ChildProcess start(const std::string& program, const std::vector<std::string>& argv,
                              const std::vector<std::pair<std::string, std::string>>& env = {},
                              const std::string& out = "/dev/null",
                              const std::string& err = "/dev/null") {
        ChildProcess child;
        child.pid = fork();
        if (child.pid == 0) {
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            // O_APPEND lets out and err name the same file without one stream overwriting the
            // other.
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (o >= 0) dup2(o, 1);
            if (e >= 0) dup2(e, 2);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(program.c_str(), args.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers
            // copied from the test process; wait then reports 127.
            _exit(127);
        }
        return child;
    }

    // The exit status, or 128 + signal; -1 when it did not end within timeoutMs.
    int wait(int timeoutMs = 10000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pid > 0) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                // The child is reaped, so its number may be reused; clearing it keeps stop and the
                // destructor from signalling a stranger.
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            // On timeout pid stays set, so the caller can wait again or stop the child.
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    int stop(int sig = SIGTERM) {
        if (pid <= 0) return -1;
        kill(pid, sig);
        return wait();
    }

    ~ChildProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    ChildProcess() = default;
    ChildProcess(ChildProcess&& o) noexcept : pid(std::exchange(o.pid, -1)) {}
    // The swap hands this object's former child to o, whose destructor ends it.
    ChildProcess& operator=(ChildProcess&& o) noexcept {
        std::swap(pid, o.pid);
        return *this;
    }
};

inline std::string readText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
