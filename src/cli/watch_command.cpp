/*
 * Edits the game rules, runs the watcher that acts on them, and wraps a single command in a
 * preset. The games command rewrites the rules file; the watcher passes that file's path to a
 * GameSwitcher and sleeps until the switcher's next look, a hub change or a stop signal. The run
 * command uses a GameSwitcher too, but drives it by hand: apply, run the command, restore. A live
 * watcher and a run take the same lock before they build their switcher, so only one of them
 * changes the hub at a time.
 */
#include "cli/watch_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cli/cli_io.h"
#include "cli/hub_session.h"
#include "core/base/desktop_notify.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/private_files.h"
#include "core/catalogue/function_list.h"
#include "core/device/hid_transport.h"
#include "core/games/game_rules.h"
#include "core/games/game_switch.h"
#include "core/presets/presets.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWatchHelp =
    "usage: vorn-hub watch [--start-delay SECONDS] [--dry-run] [--notify]\n"
    "\n"
    "Applies a game's preset while the game runs, and puts back the hub's own configuration\n"
    "when no game of games.json runs any more. The configuration from before is kept in\n"
    "$XDG_STATE_HOME/vorn-hub/ until it is back on the hub; a kept file that fails its\n"
    "checks is set aside (original.bad-TIME) and never sent.\n"
    "\n"
    "  --start-delay SECONDS  how long a game must have run before it counts (default 5)\n"
    "  --dry-run              print what would be done; the hub is left alone\n"
    "  --notify               a desktop notification for every switch, and every failed one\n"
    "\n"
    "The rules: vorn-hub games --help. Every switch, and every switch that failed, is\n"
    "logged on standard error (for the user unit: journalctl --user -u vorn-hub-watch).\n";

constexpr const char* kGamesHelp =
    "usage: vorn-hub games add (--steam-appid ID | --exe NAME | --cmdline TEXT) --preset NAME\n"
    "                          [--car ID]\n"
    "       vorn-hub games remove N\n"
    "       vorn-hub games list [--json]\n"
    "\n"
    "Edits the rules of vorn-hub watch in $XDG_CONFIG_HOME/vorn-hub/games.json. A rule\n"
    "matches a process by the SteamAppId of its environment, by its program's file name\n"
    "(also the Windows name a Proton game shows, such as acs.exe) or by a fragment of its\n"
    "command line, and names the preset to load (of the car ID, when given; else of the car\n"
    "the hub holds). Rules are tried in list order; N counts from 1 as list shows them.\n";

// Two lines, as every other command: what is wrong and where the help is.
int usage(const char* command, const std::string& message) {
    cli::note("%s", message.c_str());
    cli::note("see 'vorn-hub %s --help'", command);
    return kWatchExitUsage;
}

// Looks at all the words it is given, so runRunCommand() hands it only those before --; otherwise
// a --help meant for the wrapped command would print this program's help.
bool wantsHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

// Only digits are let through, because strtoul() also takes blanks and signs and turns -1 into a
// huge number. errno is cleared first, since strtoul() sets it on overflow but does not reset it
// on success. max itself is allowed. value may have changed even when the result is false.
bool parseCount(const std::string& text, unsigned long max, unsigned long& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return errno == 0 && value <= max;
}

std::string carText(std::uint8_t car) {
    if (CfunctionList::car_number == 0) CfunctionList::GetCarInfo();
    std::string text = std::to_string(car);
    if (car < CfunctionList::car_number) text += " (" + CfunctionList::carsInfo[car].name + ")";
    return text;
}

int listRules(const std::vector<GameRule>& rules, bool json) {
    if (json) {
        return cli::printResult(rulesText(rules)) ? kWatchExitOk : kWatchExitFile;
    }
    if (rules.empty()) {
        cli::printMessage("no rules yet: vorn-hub games add --exe NAME --preset NAME\n");
        return kWatchExitOk;
    }
    for (std::size_t n = 0; n < rules.size(); ++n) {
        const GameRule& r = rules[n];
        // The text behind c_str() is a temporary, which lives until the end of the full
        // expression, so it is still there while printResultf() uses it. Keeping the pointer in a
        // variable would not work.
        if (!cli::printResultf("%zu  %-32s preset \"%s\"%s\n", n + 1, describeRule(r).c_str(),
                               r.preset.c_str(), r.car ? (", car " + carText(*r.car)).c_str() : ""))
            return kWatchExitFile;
    }
    return kWatchExitOk;
}

// All checks come before the push_back() and the save, so a refused rule leaves games.json as it
// was. The new rule goes to the end of the list and is therefore tried last.
int addRule(std::vector<GameRule> rules, const std::vector<std::string>& args) {
    GameRule rule;
    int kinds = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 >= args.size()) return usage("games", a + " needs a value");
        const std::string& v = args[++i];
        if (a == "--steam-appid" || a == "--exe" || a == "--cmdline") {
            // Counts the matchers and does not just note that there was one: --exe a --exe b gives
            // 2 and is refused like --exe with --cmdline, rather than the last one winning.
            ++kinds;
            rule.kind = a == "--steam-appid" ? MatchKind::SteamAppId
                        : a == "--exe"       ? MatchKind::Exe
                                             : MatchKind::Cmdline;
            rule.value = v;
        } else if (a == "--preset") {
            rule.preset = v;
        } else if (a == "--car") {
            unsigned long car = 0;
            if (!parseCount(v, 254, car)) return usage("games", "--car is a number from 0 to 254");
            rule.car = static_cast<std::uint8_t>(car);
        } else {
            return usage("games", "unknown option " + a);
        }
    }
    if (kinds != 1) return usage("games", "give exactly one of --steam-appid, --exe or --cmdline");
    if (rule.preset.empty()) return usage("games", "--preset NAME is missing");
    const std::string problem = ruleProblem(rule);
    if (!problem.empty()) return usage("games", problem);
    // The preset must be there for its car: the rule's, else the hub's when one answers.
    const std::optional<int> car = rule.car ? std::optional<int>(*rule.car) : cli::hubCarIfThere();
    // Not knowing the car gives only a warning, so rules can be written with no hub plugged in.
    // With a car known, a missing preset refuses the rule.
    if (!car) {
        cli::note(
            "warning: no car given and no hub to ask, so the preset \"%s\" "
            "was not checked (give --car ID to check it)",
            rule.preset.c_str());
    } else if (!cli::presetExists(*car, rule.preset)) {
        cli::note("no preset \"%s\" for car %s (see 'vorn-hub presets --car %d')",
                  rule.preset.c_str(), carText(static_cast<std::uint8_t>(*car)).c_str(), *car);
        return kWatchExitFile;
    }
    rules.push_back(rule);
    std::string error;
    if (!saveRules(rulesFile(), rules, error)) {
        cli::note("%s", error.c_str());
        return kWatchExitFile;
    }
    return cli::printResultf("%zu  %s\n", rules.size(), describeRule(rule).c_str())
               ? kWatchExitOk
               : kWatchExitFile;
}

// Only one watcher per user: two would undo each other's switches. -2 when another watcher
// holds it; -1 with why when the lock cannot be taken (that is an error, never skipped).
int lockWatcher(std::string& why) {
    PrivateFile file = openPrivateFile(runtimeDir(), "vorn-hub-watch.lock", O_RDWR | O_CREAT);
    if (!file.valid()) {
        why = file.error();
        return -1;
    }
    // LOCK_NB makes a second watcher return at once in place of waiting for the first to end.
    if (flock(file.fd(), LOCK_EX | LOCK_NB) != 0) return -2;
    // release() gives the descriptor up to the caller, or the PrivateFile would close it here and
    // the lock would be gone.
    return file.release();
}

}  // namespace

int runGamesCommand(const std::vector<std::string>& args) {
    if (args.empty()) return usage("games", "games needs add, remove or list");
    if (wantsHelp(args)) return cli::printResult(kGamesHelp) ? kWatchExitOk : kWatchExitFile;
    // A file that is refused is never rewritten: the user's text stays for them to mend.
    RulesResult loaded = loadRules(rulesFile());
    if (!loaded.ok()) {
        cli::note("%s", loaded.error.c_str());
        return kWatchExitFile;
    }
    const std::string& verb = args[0];
    if (verb == "list") {
        bool json = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] != "--json") return usage("games", "unknown option " + args[i]);
            json = true;
        }
        return listRules(loaded.rules, json);
    }
    if (verb == "add") return addRule(std::move(loaded.rules), args);
    if (verb == "remove") {
        unsigned long n = 0;
        if (args.size() != 2 || !parseCount(args[1], 1UL << 20, n))
            return usage("games", "games remove takes the rule's number");
        // parseCount() only bounds the number's size; the list decides here. Rules count from 1,
        // so 0 is refused too, and n - 1 below is a valid index.
        if (n < 1 || n > loaded.rules.size())
            return usage("games", "there is no rule " + args[1] + " (the list has " +
                                      std::to_string(loaded.rules.size()) + ")");
        const GameRule gone = loaded.rules[n - 1];
        loaded.rules.erase(loaded.rules.begin() + static_cast<long>(n - 1));
        std::string error;
        if (!saveRules(rulesFile(), loaded.rules, error)) {
            cli::note("%s", error.c_str());
            return kWatchExitFile;
        }
        return cli::printResultf("removed %s\n", describeRule(gone).c_str()) ? kWatchExitOk
                                                                             : kWatchExitFile;
    }
    return usage("games", "unknown games command " + verb);
}

int runWatchCommand(const std::vector<std::string>& args) {
    if (wantsHelp(args)) return cli::printResult(kWatchHelp) ? kWatchExitOk : kWatchExitFile;
    // A watcher runs unattended: every switch and every failed one goes to its log (the
    // journal, for the user unit) without a setting.
    if (!vlog::enabled(vlog::Level::Info)) vlog::setLevel(vlog::Level::Info);
    WatchSettings settings;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--dry-run") {
            settings.dryRun = true;
        } else if (a == "--notify") {
            settings.notify = [](const std::string& summary, const std::string& body) {
                desktopNotify(summary, body);
            };
        } else if (a == "--start-delay") {
            // Plain decimal seconds: no empty text, blanks, signs, exponents or hex.
            const std::string text = i + 1 < args.size() ? args[i + 1] : std::string();
            // One dot is allowed, in any place: 5, 2.5, .5 and 5. pass, while 1.2.3 and a lone dot
            // do not. A missing value becomes empty text and fails the same test.
            const std::size_t dot = text.find('.');
            const bool decimal =
                !text.empty() && text != "." &&
                text.find_first_not_of("0123456789.") == std::string::npos &&
                (dot == std::string::npos || text.find('.', dot + 1) == std::string::npos);
            const double delay = decimal ? std::strtod(text.c_str(), nullptr) : -1;
            if (!decimal || !std::isfinite(delay) || delay > 3600)
                return usage("watch", "--start-delay takes seconds from 0 to 3600");
            settings.startDelay = delay;
            ++i;
        } else {
            return usage("watch", "unknown option " + a);
        }
    }
    settings.rules = rulesFile();
    settings.stateDir = cliStateDir();
    settings.owner = getuid();

    // Refused at the start, so a mistake shows at once; later edits that are refused keep
    // the rules in force.
    const RulesResult first = loadRules(settings.rules);
    if (!first.ok()) {
        cli::note("%s", first.error.c_str());
        return kWatchExitFile;
    }
    if (first.rules.empty())
        cli::note("no rules in %s yet (vorn-hub games add): watching it", settings.rules.c_str());

    std::string lockFault;
    // A dry run takes no lock and so can be tried beside a running watcher. Its 0 is neither of
    // the two failure values, and the lock > 0 test at the end keeps it from being closed.
    const int lock = settings.dryRun ? 0 : lockWatcher(lockFault);
    if (lock == -1) {
        std::fprintf(stderr, "vorn-hub: the watcher's lock cannot be taken: %s\n",
                     lockFault.c_str());
        return kWatchExitFile;
    }
    if (lock == -2) {
        cli::note("another vorn-hub watch is running");
        return kWatchExitBusy;
    }

    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    // Blocked signals stay pending until the signalfd is polled, so a stop that arrives during
    // tick() does not cut a switch short; the loop sees it at a later poll.
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    const int sfd = signalfd(-1, &stops, SFD_CLOEXEC);

    GameSwitcher switcher(settings);
    for (;;) {
        const double now = bootSeconds();
        const double next = switcher.tick(now);
        // tick() returns the time of the next look on the bootSeconds() clock. The clock is read
        // again because the tick itself took time, and the result is kept from going below 0,
        // since poll() takes a negative timeout as no limit.
        const double wait = std::max(0.0, next - bootSeconds());
        pollfd p{sfd, POLLIN, 0};
        // Rounded up: a wake a little before a game's delay is over would only look again.
        const int ms = static_cast<int>(std::ceil(wait * 1000.0));
        if (switcher.waitingForHub()) {
            // As the window does: sleep on hot-plug announcements, so a hub plugged in for a
            // game that runs gets its preset at once.
            hidTransport().waitForChange(ms);
            if (poll(&p, sfd >= 0 ? 1 : 0, 0) > 0) break;
        } else if (poll(&p, sfd >= 0 ? 1 : 0, ms) > 0) {
            break;
        }
    }
    // This function asks for no restore on a stop; the log line tells whether a configuration is
    // still kept for a later run.
    vlog::info("watch: stopped; %s", switcher.originalKept()
                                         ? "the configuration from before stays kept"
                                         : "the hub holds its own configuration");
    if (sfd >= 0) close(sfd);
    if (lock > 0) close(lock);
    return kWatchExitOk;
}

namespace {

constexpr const char* kRunHelp =
    "usage: vorn-hub run PRESET [--car ID] -- COMMAND [ARG...]\n"
    "\n"
    "Loads the preset into the hub (the window's Load), runs COMMAND in the foreground with\n"
    "this terminal, its streams and its signals, and when it exits puts the configuration\n"
    "that was on the hub before back, byte for byte. That configuration is kept in\n"
    "$XDG_STATE_HOME/vorn-hub/ (as vorn-hub watch keeps it) until it is back, so a run that\n"
    "was killed gets it back at the next run or watch. COMMAND runs even when the preset\n"
    "cannot be loaded (no hub, say); vorn-hub run exits with COMMAND's status.\n"
    "  --car ID   the preset is that car's; a hub that holds another car is left alone\n";

pid_t g_child = -1;

// SIGTERM and SIGHUP meant for the wrapped program reach it; this one waits for its end.
void forwardSignal(int sig) {
    // The test matters: kill() with -1 would signal every process this user may signal.
    if (g_child > 0) kill(g_child, sig);
}

// Runs the command as the foreground program would run; its exit status as a shell gives it.
int runForeground(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    // The pointers go into the strings of command, which is not changed until the exec; the cast
    // is there because execvp() wants char* const[]. The list must end with a null pointer.
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    // Ctrl-C and Ctrl-\ go to the whole foreground group: the command handles them, this
    // process stays to put the configuration back (as system() does).
    struct sigaction ignore {
    }, forward{}, oldInt{}, oldQuit{}, oldTerm{}, oldHup{};
    ignore.sa_handler = SIG_IGN;
    forward.sa_handler = forwardSignal;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    sigaction(SIGTERM, &forward, &oldTerm);
    sigaction(SIGHUP, &forward, &oldHup);
    const pid_t child = fork();
    if (child == 0) {
        // An ignored signal stays ignored across exec, so without this the command would be deaf
        // to Ctrl-C. The child puts back the dispositions that were in force before.
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
        sigaction(SIGHUP, &oldHup, nullptr);
        execvp(argv[0], argv.data());
        const int error = errno;
        std::fprintf(stderr, "vorn-hub: %s: %s\n", argv[0], std::strerror(error));
        // The shell's convention: 127 for a command not found, 126 for one that could not be
        // started. _exit() leaves out the exit handlers and buffers copied from the parent.
        _exit(error == ENOENT ? 127 : 126);
    }
    if (child < 0) {
        std::fprintf(stderr, "vorn-hub: cannot start %s: %s\n", argv[0], std::strerror(errno));
        return 126;
    }
    g_child = child;
    int status = 0;
    // forward has no SA_RESTART, so a SIGTERM that is passed on interrupts waitpid() with EINTR.
    // That is not the end of the command, and the wait starts again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Once waited for, the pid can be given to another process, so a late signal must not be sent
    // to it.
    g_child = -1;
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGHUP, &oldHup, nullptr);
    // As a shell reports it: exit(3) gives 3, and an end by SIGTERM, number 15, gives 143.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

}  // namespace

int runRunCommand(const std::vector<std::string>& args) {
    // The first -- divides the line. Words after it belong to the command, even a --help or a
    // second --, so in run Race --car 12 -- game --car 3 only the 12 is read here.
    const auto dashes = std::find(args.begin(), args.end(), "--");
    const std::vector<std::string> own(args.begin(), dashes);
    if (wantsHelp(own)) return cli::printResult(kRunHelp) ? kWatchExitOk : kWatchExitFile;
    GameRule rule;
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (own[i] == "--car") {
            unsigned long car = 0;
            if (i + 1 >= own.size() || !parseCount(own[i + 1], 254, car))
                return usage("run", "--car is a number from 0 to 254");
            rule.car = static_cast<std::uint8_t>(car);
            ++i;
        } else if (own[i].rfind("-", 0) == 0) {
            return usage("run", "unknown option " + own[i]);
        } else if (rule.preset.empty()) {
            rule.preset = own[i];
        } else {
            return usage("run", "run PRESET -- COMMAND (quote a preset name with spaces)");
        }
    }
    if (rule.preset.empty()) return usage("run", "run needs a preset's name");
    if (!presetFileName(rule.preset))
        return usage("run", "\"" + rule.preset + "\" cannot be a preset's name");
    // A -- with nothing after it is refused like a missing one; past this line command[0] exists,
    // which the notes and the exec rely on.
    if (dashes == args.end() || dashes + 1 == args.end())
        return usage("run", "run PRESET -- COMMAND: the command to run is missing");
    const std::vector<std::string> command(dashes + 1, args.end());

    WatchSettings settings;
    settings.rules = rulesFile();
    settings.stateDir = cliStateDir();
    settings.owner = getuid();
    // The watcher switches presets itself: two switchers would undo each other.
    std::string lockFault;
    const int lock = lockWatcher(lockFault);
    // Stays empty when the lock could not be taken: the command still runs, but no preset is
    // loaded and nothing is put back.
    std::optional<GameSwitcher> switcher;
    if (lock == -1) {
        cli::note("the watcher's lock cannot be taken (%s): %s runs without the preset",
                  lockFault.c_str(), command[0].c_str());
    } else if (lock == -2) {
        cli::note(
            "vorn-hub watch (or another run) handles the presets: "
            "%s runs without one",
            command[0].c_str());
    } else {
        switcher.emplace(settings);
        const std::string what = "run " + command[0];
        // Any result but Done is only noted. The switcher stays, so restoreOriginal() is called
        // after the command even when the preset was not loaded, which matters for a configuration
        // kept from an earlier run.
        const SwitchResult applied = switcher->applyPreset(what, rule);
        if (applied != SwitchResult::Done)
            cli::note(
                "the preset \"%s\" was not loaded (%s): %s runs "
                "without it",
                rule.preset.c_str(),
                applied == SwitchResult::Refused
                    ? "the hub's car has no such preset, or it holds another car"
                    : "no hub, or it did not answer",
                command[0].c_str());
    }
    const int status = runForeground(command);
    if (switcher) {
        // A failed restore only adds a note; the exit status stays that of the command, so scripts
        // see what they would without the wrapper.
        if (switcher->restoreOriginal() != SwitchResult::Done)
            cli::note(
                "the configuration from before could not be put back: it "
                "stays kept in %s and goes back at the next vorn-hub run or watch",
                switcher->originalFile().c_str());
    }
    // The lock is held until after the restore, so no watcher can start switching while the
    // command runs or the hub is being put back.
    if (lock > 0) close(lock);
    return status;
}
