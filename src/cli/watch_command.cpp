#include "cli/watch_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/private_files.h"
#include "core/catalogue/function_list.h"
#include "core/device/hid_transport.h"
#include "core/games/game_rules.h"
#include "core/games/game_switch.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWatchHelp =
    "usage: vorn-hub watch [--start-delay SECONDS] [--dry-run]\n"
    "\n"
    "Applies a game's preset while the game runs, and puts back the hub's own configuration\n"
    "when no game of games.json runs any more. The configuration from before is kept in\n"
    "$XDG_STATE_HOME/vorn-hub/ until it is back on the hub.\n"
    "\n"
    "  --start-delay SECONDS  how long a game must have run before it counts (default 5)\n"
    "  --dry-run              print what would be done; the hub is left alone\n"
    "\n"
    "The rules: vorn-hub games --help. Set VORN_HUB_LOG=info to see every switch.\n";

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

int usage(const char* help, const std::string& message) {
    std::fprintf(stderr, "vorn-hub: %s\n%s", message.c_str(), help);
    return kWatchExitUsage;
}

bool wantsHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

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
        std::fputs(rulesText(rules).c_str(), stdout);
        return kWatchExitOk;
    }
    if (rules.empty()) {
        std::fprintf(stderr, "no rules yet: vorn-hub games add --exe NAME --preset NAME\n");
        return kWatchExitOk;
    }
    for (std::size_t n = 0; n < rules.size(); ++n) {
        const GameRule& r = rules[n];
        std::printf("%zu  %-32s preset \"%s\"%s\n", n + 1, describeRule(r).c_str(),
                    r.preset.c_str(), r.car ? (", car " + carText(*r.car)).c_str() : "");
    }
    return kWatchExitOk;
}

int addRule(std::vector<GameRule> rules, const std::vector<std::string>& args) {
    GameRule rule;
    int kinds = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 >= args.size()) return usage(kGamesHelp, a + " needs a value");
        const std::string& v = args[++i];
        if (a == "--steam-appid" || a == "--exe" || a == "--cmdline") {
            ++kinds;
            rule.kind = a == "--steam-appid" ? MatchKind::SteamAppId
                        : a == "--exe"       ? MatchKind::Exe
                                             : MatchKind::Cmdline;
            rule.value = v;
        } else if (a == "--preset") {
            rule.preset = v;
        } else if (a == "--car") {
            unsigned long car = 0;
            if (!parseCount(v, 254, car))
                return usage(kGamesHelp, "--car is a number from 0 to 254");
            rule.car = static_cast<std::uint8_t>(car);
        } else {
            return usage(kGamesHelp, "unknown option " + a);
        }
    }
    if (kinds != 1)
        return usage(kGamesHelp, "give exactly one of --steam-appid, --exe or --cmdline");
    if (rule.preset.empty()) return usage(kGamesHelp, "--preset NAME is missing");
    const std::string problem = ruleProblem(rule);
    if (!problem.empty()) return usage(kGamesHelp, problem);
    rules.push_back(rule);
    std::string error;
    if (!saveRules(rulesFile(), rules, error)) {
        std::fprintf(stderr, "vorn-hub: %s\n", error.c_str());
        return kWatchExitFile;
    }
    std::printf("%zu  %s\n", rules.size(), describeRule(rule).c_str());
    return kWatchExitOk;
}

// Only one watcher per user: two would undo each other's switches. -2 when another watcher
// holds it; -1 with why when the lock cannot be taken (that is an error, never skipped).
int lockWatcher(std::string& why) {
    PrivateFile file = openPrivateFile(runtimeDir(), "vorn-hub-watch.lock", O_RDWR | O_CREAT);
    if (!file.valid()) {
        why = file.error();
        return -1;
    }
    if (flock(file.fd(), LOCK_EX | LOCK_NB) != 0) return -2;
    return file.release();
}

}  // namespace

int runGamesCommand(const std::vector<std::string>& args) {
    if (args.empty()) return usage(kGamesHelp, "games needs add, remove or list");
    if (wantsHelp(args)) {
        std::fputs(kGamesHelp, stdout);
        return kWatchExitOk;
    }
    // A file that is refused is never rewritten: the user's text stays for them to mend.
    RulesResult loaded = loadRules(rulesFile());
    if (!loaded.ok()) {
        std::fprintf(stderr, "vorn-hub: %s\n", loaded.error.c_str());
        return kWatchExitFile;
    }
    const std::string& verb = args[0];
    if (verb == "list") {
        bool json = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] != "--json") return usage(kGamesHelp, "unknown option " + args[i]);
            json = true;
        }
        return listRules(loaded.rules, json);
    }
    if (verb == "add") return addRule(std::move(loaded.rules), args);
    if (verb == "remove") {
        unsigned long n = 0;
        if (args.size() != 2 || !parseCount(args[1], 1UL << 20, n))
            return usage(kGamesHelp, "games remove takes the rule's number");
        if (n < 1 || n > loaded.rules.size())
            return usage(kGamesHelp, "there is no rule " + args[1] + " (the list has " +
                                         std::to_string(loaded.rules.size()) + ")");
        const GameRule gone = loaded.rules[n - 1];
        loaded.rules.erase(loaded.rules.begin() + static_cast<long>(n - 1));
        std::string error;
        if (!saveRules(rulesFile(), loaded.rules, error)) {
            std::fprintf(stderr, "vorn-hub: %s\n", error.c_str());
            return kWatchExitFile;
        }
        std::printf("removed %s\n", describeRule(gone).c_str());
        return kWatchExitOk;
    }
    return usage(kGamesHelp, "unknown games command " + verb);
}

int runWatchCommand(const std::vector<std::string>& args) {
    if (wantsHelp(args)) {
        std::fputs(kWatchHelp, stdout);
        return kWatchExitOk;
    }
    WatchSettings settings;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--dry-run") {
            settings.dryRun = true;
        } else if (a == "--start-delay") {
            char* end = nullptr;
            const double delay = i + 1 < args.size() ? std::strtod(args[i + 1].c_str(), &end) : -1;
            if (end == nullptr || *end != '\0' || !std::isfinite(delay) || delay < 0 ||
                delay > 3600)
                return usage(kWatchHelp, "--start-delay takes seconds from 0 to 3600");
            settings.startDelay = delay;
            ++i;
        } else {
            return usage(kWatchHelp, "unknown option " + a);
        }
    }
    settings.rules = rulesFile();
    settings.stateDir = cliStateDir();
    settings.owner = getuid();

    // Refused at the start, so a mistake shows at once; later edits that are refused keep
    // the rules in force.
    const RulesResult first = loadRules(settings.rules);
    if (!first.ok()) {
        std::fprintf(stderr, "vorn-hub: %s\n", first.error.c_str());
        return kWatchExitFile;
    }
    if (first.rules.empty())
        std::fprintf(stderr, "vorn-hub: no rules in %s yet (vorn-hub games add): watching it\n",
                     settings.rules.c_str());

    std::string lockFault;
    const int lock = settings.dryRun ? 0 : lockWatcher(lockFault);
    if (lock == -1) {
        std::fprintf(stderr, "vorn-hub: the watcher's lock cannot be taken: %s\n",
                     lockFault.c_str());
        return kWatchExitFile;
    }
    if (lock == -2) {
        std::fprintf(stderr, "vorn-hub: another vorn-hub watch is running\n");
        return kWatchExitBusy;
    }

    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    const int sfd = signalfd(-1, &stops, SFD_CLOEXEC);

    GameSwitcher switcher(settings);
    for (;;) {
        const double now = bootSeconds();
        const double next = switcher.tick(now);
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
    vlog::info("watch: stopped; %s", switcher.originalKept()
                                         ? "the configuration from before stays kept"
                                         : "the hub holds its own configuration");
    if (sfd >= 0) close(sfd);
    if (lock > 0) close(lock);
    return kWatchExitOk;
}
