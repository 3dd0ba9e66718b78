// flash: the firmware update with the window's checks, bounds and failure texts. Once the
// transfer has begun nothing stops it: a hub cut off in its loader stays there until it
// is flashed again.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "cli/cli.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "cli/hub_session.h"
#include "core/base/paths.h"
#include "core/device/cvorn.h"
#include "core/device/firmware.h"

namespace cli {

namespace {

using firmware::Failure;

int statusOf(const firmware::Result& r) {
    switch (r.failure) {
        case Failure::None:
            return kExitOk;
        case Failure::ImageMissing:
        case Failure::ImageUnreadable:
        case Failure::ImageEmpty:
        case Failure::ImageTooShort:
        case Failure::ImageOddSize:
        case Failure::ImageTooLarge:
        case Failure::SampleImage:
        case Failure::UpdateLockFailed:
            return kExitFile;
        case Failure::NoHub:
            return kExitNoHub;
        case Failure::OtherProgramUpdating:
            return kExitBusy;
        default:
            return kExitHubError;
    }
}

int failed(const firmware::Result& r) {
    const std::vector<std::string> lines = firmware::failureLines(r);
    std::string more;
    for (std::size_t k = 1; k < lines.size(); ++k) more += "  " + lines[k] + "\n";
    note("%s", lines.front().c_str());
    printMessage(more);
    return statusOf(r);
}

std::string release(std::int32_t revision) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(revision) & 0xFFFF);
    return text;
}

// The signals that end a program from a terminal, a session's end or a service manager.
// They are blocked from the command's start on, so every thread started later (the
// transfer, the catalogue's readers) inherits the block, and a signal can never land in a
// thread that would die of it or in a read it would cut short. Before the transfer begins
// they are let through as usual; from then on they are only counted.
class HeldSignals {
  public:
    HeldSignals() {
        sigemptyset(&held_);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held_, sig);
        pthread_sigmask(SIG_BLOCK, &held_, &before_);
        fd_ = signalfd(-1, &held_, SFD_CLOEXEC | SFD_NONBLOCK);
        // A reader that went away makes a progress line fail, not the update.
        previous_pipe_ = signal(SIGPIPE, SIG_IGN);
    }
    ~HeldSignals() {
        if (fd_ >= 0) close(fd_);
        signal(SIGPIPE, previous_pipe_);
        // Once the update could not be stopped, the program ends with the update's status:
        // signals still on their way die with it.
        if (!holding_) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

    int fd() const { return fd_; }

    // Before the transfer: a signal that came meanwhile takes its ordinary effect now
    // (it ends the program, unless the caller ignores it).
    void letThrough() {
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        pthread_sigmask(SIG_BLOCK, &held_, nullptr);
    }
    // From here on signals only say that they came.
    void hold() { holding_ = true; }
    // Whether one or more signals came since the last call; they are used up.
    bool take() {
        bool any = false;
        signalfd_siginfo info;
        while (fd_ >= 0 && read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            any = true;
        return any;
    }

  private:
    sigset_t held_{};
    sigset_t before_{};
    int fd_ = -1;
    bool holding_ = false;
    void (*previous_pipe_)(int) = SIG_DFL;
};

// "Update the hub from 0x0300 to 0x0400? [y/N]" on a terminal; yes only for y or yes. A
// signal while it waits ends the program as it would without the question.
bool confirmed(HeldSignals& signals, std::int32_t from) {
    printMessage("Update the hub from " + release(from) + " to " + release(kCurrentRevision) +
                 "? [y/N] ");
    std::string answer;
    for (;;) {
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {signals.fd(), POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if ((p[1].revents & POLLIN) != 0) {
            printMessage("\n");
            signals.letThrough();
            continue;  // the signal was ignored by whoever started us: ask on
        }
        char c = 0;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n <= 0 || c == '\n') break;
        if (answer.size() < 16)
            answer += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back())))
        answer.pop_back();
    return answer == "y" || answer == "yes";
}

// Each step of the update as it really went: on a terminal a bar redrawn in place, one line
// per step; otherwise a plain line at every tenth and at the step's end.
class ProgressView {
  public:
    explicit ProgressView(bool terminal) : terminal_(terminal) {}

    void show(const std::vector<firmware::Step>& steps) {
        for (std::size_t k = 0; k < steps.size(); ++k) {
            if (k < shown_) continue;
            const bool ended = k + 1 < steps.size() || finished_;
            draw(steps[k], ended);
            if (!ended) return;
            ++shown_;
            last_ = -1;
            if (terminal_) printMessage("\n");
            open_ = false;
        }
    }
    // The last step has ended too (the update has returned).
    void finish(const std::vector<firmware::Step>& steps) {
        finished_ = true;
        show(steps);
    }
    // A message between the lines: the bar's line is ended first.
    void say(const char* text) {
        if (open_) printMessage("\n");
        open_ = false;
        last_ = -1;
        note("%s", text);
    }

  private:
    void draw(const firmware::Step& s, bool ended) {
        const std::uint32_t total = std::max<std::uint32_t>(s.total, 1);
        const unsigned percent = static_cast<unsigned>(100ull * s.done / total);
        const char* word = s.kind == firmware::StepKind::Transfer ? "transfer" : "check";
        if (terminal_) {
            constexpr unsigned kWidth = 40;
            const unsigned filled = percent * kWidth / 100;
            char line[160];
            std::snprintf(line, sizeof line, "\r%s %d [%s%s] %3u%%", word, s.transfer,
                          std::string(filled, '#').c_str(),
                          std::string(kWidth - filled, '.').c_str(), percent);
            printMessage(line);
            open_ = true;
            return;
        }
        const int tenth = static_cast<int>(percent / 10);
        if (tenth == last_ && (!ended || s.done == last_done_)) return;
        last_ = tenth;
        last_done_ = s.done;
        char line[160];
        std::snprintf(line, sizeof line, "%s %d: %u%% (%u of %u %s)\n", word, s.transfer, percent,
                      s.done, s.total,
                      s.kind == firmware::StepKind::Transfer ? "packets" : "blocks");
        printMessage(line);
    }

    bool terminal_;
    bool finished_ = false;
    bool open_ = false;      // a bar's line is not ended yet
    std::size_t shown_ = 0;  // steps drawn to their end
    int last_ = -1;          // the tenth last printed of the current step
    std::uint32_t last_done_ = 0;
};

}  // namespace

int runFlash(const Argv& argv) {
    const Args args(argv, {"--force", "--yes"}, {"--boot", "--app"});
    if (args.help()) return printCommandHelp("flash");
    if (!args.ok()) return usageError("flash", args.error());
    if (!args.positional().empty())
        return usageError("flash", "flash [--boot FILE] [--app FILE] [--force] [--yes]");

    HeldSignals signals;
    if (int rc = openHub(Need::AnyFirmware); rc != kExitOk) return rc;
    // The hub comes back under another node in each firmware mode: --device picks the hub
    // to start with, the update then follows it wherever it appears.
    setHubNode({});
    if (isCurrentFirmware(vorn.revision) && !args.has("--force")) {
        note("the hub's firmware %s is current; nothing to do (--force flashes %s)",
             release(vorn.revision).c_str(), release(kCurrentRevision).c_str());
        return kExitOk;
    }
    firmware::Transfer transfer(vorn);
    transfer.setImagePaths(args.value("--boot").value_or(std::string()),
                           args.value("--app").value_or(std::string()));
    // Sample images are for the simulator; only there may they go out.
    transfer.setAllowSampleImages(simulatorLink());
    if (const firmware::Result r = transfer.checkImages(); !r.ok()) return failed(r);

    const std::int32_t from = vorn.revision;
    if (isatty(STDIN_FILENO) == 1 && !args.has("--yes") && !confirmed(signals, from)) {
        note("nothing was sent: the hub keeps %s", release(from).c_str());
        return kExitOk;
    }
    signals.letThrough();
    signals.hold();

    note("updating the firmware from %s; keep the hub plugged in", release(from).c_str());
    vorn.updating = 1;
    std::thread worker([&transfer] { transfer.FirmwareUpdate(); });
    ProgressView view(stderrIsTerminal());
    const firmware::Progress& progress = transfer.progress();
    bool told = false;
    // Waits up to ms for a signal; the first one is answered, once.
    auto answerSignals = [&](int ms, std::chrono::seconds left) {
        pollfd p{signals.fd(), POLLIN, 0};
        if (poll(&p, 1, ms) <= 0 || !signals.take() || told) return;
        told = true;
        const std::string text = "The update cannot be stopped now; it ends in about " +
                                 std::to_string(std::max<long long>(1, left.count())) + " s";
        view.say(text.c_str());
    };
    while (!progress.finished.load(std::memory_order_acquire)) {
        view.show(transfer.steps());
        answerSignals(100, transfer.timeLeft());
    }
    worker.join();
    view.finish(transfer.steps());
    const firmware::Result r = transfer.result();
    if (!r.ok()) return failed(r);
    vorn.updating = 0;

    // The hub restarts into the new firmware; wait for it to come back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (auto now = std::chrono::steady_clock::now(); now < deadline;
         now = std::chrono::steady_clock::now()) {
        if (vorn.GetVornHandle() && isCurrentFirmware(vorn.revision)) {
            note("firmware updated: the hub runs %s", release(vorn.revision).c_str());
            return kExitOk;
        }
        answerSignals(50, std::chrono::ceil<std::chrono::seconds>(deadline - now));
    }
    return fail(kExitHubError, "the update finished, but the hub did not come back with %s",
                release(kCurrentRevision).c_str());
}

}  // namespace cli
