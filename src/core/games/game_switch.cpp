/*
 * Turns the list of running games into what the hub should hold, and carries out the switch. A
 * tick reloads the rules, scans processes, lets the watcher choose a game and compares the
 * resulting target with applied_; only a difference leads to applyGame or restoreOriginal. Both
 * end in one exchange with the hub: connect, fill the global flash image, sendAll, disconnect. The
 * order around the kept file carries the safety: it is written before a preset is sent and removed
 * only after the hub confirmed the original. The result of a switch decides whether applied_
 * changes, stays or becomes unknown content.
 */
#include "core/games/game_switch.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/state_file.h"
#include "core/catalogue/car_name.h"
#include "core/catalogue/function_list.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/device/monitor.h"
#include "core/presets/presets.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOriginalName = "original";
// applyPreset writes and readOriginal reads with this same kind, and its size is that of the image
// which readOriginal copies out.
constexpr statefile::Kind kOriginalKind{{'V', 'H', 'O', 'R'}, 1, sizeof(SVorn_Flash)};

// A car beyond the table is shown by its number alone, since indexing carsInfo with it would read
// past the known cars.
std::string carText(std::uint8_t car) {
    std::string text = std::to_string(car);
    if (car < CfunctionList::car_number) text += " (" + CfunctionList::carsInfo[car].name + ")";
    return text;
}

// The car's preset folder, as the settings page finds it; empty when it has none.
fs::path presetFolder(std::uint8_t car) {
    // The range check must come first, as the name check indexes carsInfo with the same number.
    if (car >= CfunctionList::car_number || !isValidCarName(CfunctionList::carsInfo[car].name))
        return {};
    return filesPath(CfunctionList::carsInfo[car].name);
}

// n counts from zero and the text from one, so index 0 reads "rule 1". n must be a valid index
// into rules.
std::string ruleText(const std::vector<GameRule>& rules, std::size_t n) {
    return "rule " + std::to_string(n + 1) + " (" + describeRule(rules[n]) + ")";
}

}  // namespace

double bootSeconds() {
    timespec ts{};
    // This clock goes on counting while the machine sleeps, as the start times in stat do. With
    // one that stops in suspend, a game started after a long sleep would seem to start in the
    // future. 12 s and 500000000 ns give 12.5.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

GameSwitcher::GameSwitcher(WatchSettings settings)
    : s_(std::move(settings)), scanner_(s_.procRoot, s_.owner), watcher_(s_.startDelay) {
    if (CfunctionList::car_number == 0) CfunctionList::GetCarInfo();
    // A kept original means a game's preset may be on the hub: what exactly is unknown.
    SVorn_Flash original{};
    // With a good kept file the target equals neither the original nor a game's preset, so the
    // first tick switches in either case: it restores when no game runs, or applies the game's
    // preset. Without one the hub is taken to hold the original, and a tick without games sends
    // nothing.
    applied_ = readOriginal(original) == Kept::Good ? Target{false, {}, {}} : Target{};
    if (!applied_->original)
        vlog::info(
            "watch: the configuration from before is kept in %s; it goes back when no "
            "game runs",
            originalFile().c_str());
}

fs::path GameSwitcher::originalFile() const { return s_.stateDir / kOriginalName; }

bool GameSwitcher::originalKept() const {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as something kept. An
    // error while looking reads as nothing there.
    return fs::exists(fs::symlink_status(originalFile(), ec));
}

// image is filled only when the result is Good; for None and SetAside the caller's zeroed image
// stays as it was.
GameSwitcher::Kept GameSwitcher::readOriginal(SVorn_Flash& image) {
    const statefile::ReadResult kept = statefile::read(originalFile(), kOriginalKind);
    if (kept.status == statefile::Status::Missing) return Kept::None;
    if (kept.status == statefile::Status::Bad) {
        vlog::info(
            "watch: the configuration from before cannot be used (%s is %s): it is not "
            "sent to the hub",
            originalFile().c_str(), kept.reason.c_str());
        // A dry run leaves every file as it is.
        if (!s_.dryRun) statefile::setAside(originalFile(), kept.reason);
        return Kept::SetAside;
    }
    std::memcpy(&image, kept.payload.data(), sizeof image);
    return Kept::Good;
}

void GameSwitcher::tell(const std::string& summary, const std::string& body) {
    if (s_.notify) s_.notify(summary, body);
}

void GameSwitcher::waitNote(const char* why) {
    // tick runs about once a second, so a lasting reason is logged once and not at each look. tick
    // clears waiting_ after a switch that is done, which lets the same reason be logged again
    // later.
    if (waiting_ == why) return;
    waiting_ = why;
    vlog::info("watch: waiting: %s", why);
}

void GameSwitcher::reloadRules() {
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(s_.rules, ec);
    const bool exists = !ec;
    // A missing file is remembered as the zero time, so a file that stays missing is not loaded
    // again at each tick, while one that appears or changes is. rulesSeen_ forces the first load
    // even when the file is missing.
    if (rulesSeen_ && (exists ? time == rulesTime_ : rulesTime_ == fs::file_time_type{})) return;
    rulesSeen_ = true;
    // The time is stored before the result is known: a refused file is not parsed again until its
    // time changes.
    rulesTime_ = exists ? time : fs::file_time_type{};
    RulesResult loaded = loadRules(s_.rules);
    if (!loaded.ok()) {
        // The rules in force stay: a file caught half-edited changes nothing.
        if (loaded.error != rulesError_)
            vlog::info("watch: rules refused: %s", loaded.error.c_str());
        rulesError_ = loaded.error;
        return;
    }
    // Forgetting the last error lets the same one be logged again if a later edit brings it back.
    rulesError_.clear();
    vlog::info("watch: %zu rule(s) from %s", loaded.rules.size(), s_.rules.c_str());
    // setRules also drops the scanner's matches, so the rule indexes of the next scan belong to
    // the new list.
    scanner_.setRules(std::move(loaded.rules));
}

namespace {
// Meant for after hubBusy said yes: it asks for the lock's state again only to tell a running
// update from a lock that could not be examined.
std::string busyNote() {
    const std::string problem = checkUpdateLock().problem;
    return problem.empty() ? "a firmware update is running"
                           : "the firmware update lock cannot be looked at: " + problem;
}
}  // namespace

// On true the link is open and hold_ is set, and the caller must call disconnect on every path
// out. On false there is nothing to close and the reason has gone to waitNote.
bool GameSwitcher::connect() {
    vorn.reset();
    // Set before the reasons are sorted out, so a denied or locked hub counts for waitingForHub
    // just as an absent one does.
    hubMissing_ = !vorn.GetVornHandle();
    if (hubMissing_) {
        const std::string lockProblem = vorn.lockProblem();
        if (!lockProblem.empty())
            waitNote(("the hub's lock cannot be taken: " + lockProblem).c_str());
        else
            waitNote(vorn.access_denied != 0 ? "the hub is there, but this user may not open it"
                                             : "no hub is plugged in");
        return false;
    }
    if (!isCurrentFirmware(vorn.revision)) {
        disconnect();
        waitNote("the hub needs a firmware update first (the window does it)");
        return false;
    }
    vorn.opened = 1;
    vorn.connected = 1;
    vorn.lost = 0;
    // Taken only once the handle is open and the firmware accepted, and kept until disconnect, so
    // the read and the send that follow belong to one exchange.
    hold_.emplace(vorn);
    return true;
}

void GameSwitcher::disconnect() {
    // The link closes before the lock goes: the hub has the whole switch before another
    // program's requests can reach it.
    vorn.reset();
    hold_.reset();
}

FullRead GameSwitcher::readHub() {
    // Every byte a read fills comes from this hub, or the read is refused as a whole.
    flash = initialFlash();
    return fullReadSequence(vorn);
}

bool GameSwitcher::sendAll() {
    // GetName overwrites the name in flash with the hub's answer, so the comparison needs this
    // copy of what was sent.
    const SVorn_Flash sent = flash;
    if (!vorn.SetAll() || vorn.opened == 0) return false;
    // The name goes last and the hub handles requests in order: reading it back shows the
    // whole configuration arrived before the link closes (and before a kept copy goes).
    return vorn.GetName() && std::memcmp(flash.config_name, sent.config_name, kNameSize) == 0;
}

SwitchResult GameSwitcher::applyGame(const GameProcess& game, const GameRule& rule) {
    const std::string what = ruleText(scanner_.rules(), game.rule) + ", process " +
                             std::to_string(game.pid) + " (" + game.name + ")";
    // Reporting Done makes tick record the target as held, so a dry run prints one line per change
    // and not one per second.
    if (s_.dryRun) {
        std::fprintf(s_.out, "would apply preset \"%s\"%s: %s\n", rule.preset.c_str(),
                     rule.car ? (" of car " + carText(*rule.car)).c_str() : "", what.c_str());
        // Flushed so that the line shows at once even when the output goes to a pipe or a file.
        std::fflush(s_.out);
        return SwitchResult::Done;
    }
    return applyPreset(what, rule);
}

// Sends nothing until all checks have passed: no firmware update, hub connected and fully read,
// car matching, preset readable, original on disk. Failures that may pass by themselves return
// Waiting; those tied to this rule or to the state file return Refused.
SwitchResult GameSwitcher::applyPreset(const std::string& what, const GameRule& rule) {
    if (s_.hubBusy()) {
        waitNote(busyNote().c_str());
        return SwitchResult::Waiting;
    }
    SVorn_Flash kept{};
    // Only the status matters here. A Good copy must not be overwritten, because the hub may now
    // hold an earlier game's preset; with None or SetAside the configuration about to be read is
    // kept instead.
    const bool keep = readOriginal(kept) != Kept::Good;
    if (!connect()) return SwitchResult::Waiting;
    if (const FullRead read = readHub(); !read.complete()) {
        disconnect();
        waitNote(read.gone ? "the hub went away during its read"
                           : ("the hub did not answer (" + read.what() + ")").c_str());
        return SwitchResult::Waiting;
    }
    const std::uint8_t car = flash.car;
    // A rule without a car takes whichever car the hub holds, and the preset is then looked up in
    // that car's folder.
    if (rule.car && *rule.car != car) {
        vlog::info("watch: %s: its preset is for car %s, the hub holds car %s: not applied",
                   what.c_str(), carText(*rule.car).c_str(), carText(car).c_str());
        tell("Preset not applied", "\"" + rule.preset + "\" is for car " + carText(*rule.car) +
                                       "; the hub holds car " + carText(car));
        disconnect();
        return SwitchResult::Refused;
    }
    const fs::path folder = presetFolder(car);
    // The preset is read into a copy, so flash still holds what the hub reported when it is
    // written as the original further down.
    SVorn_Flash image = flash;
    if (folder.empty() || !readPreset(folder, rule.preset, image)) {
        vlog::info("watch: %s: preset \"%s\" of car %s cannot be read: not applied", what.c_str(),
                   rule.preset.c_str(), carText(car).c_str());
        tell("Preset not applied",
             "\"" + rule.preset + "\" of car " + carText(car) + " cannot be read");
        disconnect();
        return SwitchResult::Refused;
    }
    // The user's own configuration goes to disk before anything of it is replaced; a
    // configuration kept already is older than any preset and stays.
    if (keep) {
        std::string error;
        if (!statefile::write(originalFile(), kOriginalKind, &flash, sizeof flash, error)) {
            vlog::info(
                "watch: %s: %s cannot be written (%s): nothing applied, so the hub's "
                "configuration is not lost",
                what.c_str(), originalFile().c_str(), error.c_str());
            disconnect();
            return SwitchResult::Refused;
        }
    }
    flash = image;
    // The name must be in the image before it is sent, since sendAll compares that name with the
    // hub's answer.
    setLoadedName(flash, rule.preset);
    if (!sendAll()) {
        disconnect();
        waitNote("the hub did not confirm the preset");
        tell("Preset not confirmed", "The hub did not confirm \"" + rule.preset +
                                         "\"; the configuration from before goes back");
        // The kept file stays on disk, so restoreOriginal can still undo whatever part of the
        // preset arrived.
        return SwitchResult::Unconfirmed;
    }
    writePreset(folder, rule.preset, flash);
    disconnect();
    vlog::info("watch: %s: applied preset \"%s\" of car %s", what.c_str(), rule.preset.c_str(),
               carText(car).c_str());
    tell("Preset applied", "\"" + rule.preset + "\" for " + what);
    return SwitchResult::Done;
}

SwitchResult GameSwitcher::restoreOriginal() {
    if (s_.dryRun) {
        std::fprintf(s_.out, "would restore the configuration from before: no game runs\n");
        std::fflush(s_.out);
        return SwitchResult::Done;
    }
    // The file is read and checked before the hub is opened, so nothing is sent when there is no
    // usable copy.
    SVorn_Flash original{};
    switch (readOriginal(original)) {
        case Kept::None:
            return SwitchResult::Done;  // nothing was replaced
        case Kept::SetAside:
            vlog::info("watch: no game runs: the hub keeps what it holds");
            return SwitchResult::Done;
        case Kept::Good:
            break;
    }
    if (s_.hubBusy()) {
        waitNote(busyNote().c_str());
        return SwitchResult::Waiting;
    }
    if (!connect()) return SwitchResult::Waiting;
    flash = original;
    const bool sent = sendAll();
    disconnect();
    if (!sent) {
        waitNote("the hub did not confirm its configuration sent back");
        // The kept file is left in place, and the next tick without a game sends it again.
        return SwitchResult::Unconfirmed;
    }
    // Only now, with the original confirmed on the hub, may the copy on disk go; removed any
    // earlier, a failed send would lose it.
    if (!statefile::remove(originalFile()))
        vlog::info("watch: %s cannot be removed: %s", originalFile().c_str(),
                   vlog::errnoText(errno).c_str());
    vlog::info("watch: no game runs: restored the configuration from before (\"%s\")",
               configName(original).c_str());
    tell("Configuration restored",
         "The hub holds \"" + withoutLineBreaks(configName(original)) + "\" again");
    return SwitchResult::Done;
}

double GameSwitcher::tick(double now) {
    // Cleared at each look and set again only by a connect that fails, so it tells about this tick
    // alone.
    hubMissing_ = false;
    reloadRules();
    const std::vector<GameProcess> games = scanner_.scan();
    const GameWatcher::Decision decision = watcher_.decide(games, now);
    // A game's due time can shorten the one-second step: at 100 with a game due at 100.4 the next
    // look is at 100.4, and with nothing waiting it is at 101.
    const double next = std::min(now + 1.0, decision.nextDue);

    Target want;
    if (decision.game) {
        // The index is valid because the rules were reloaded before the scan and do not change
        // again within this tick.
        const GameRule& rule = scanner_.rules()[decision.game->rule];
        want = Target{false, rule.preset, rule.car};
    }
    // Targets compare preset and car, not process or rule, so moving between two games that share
    // a preset sends nothing.
    if (applied_ && *applied_ == want) return next;
    // A launcher that hands over to the game it starts: while a successor for the preset on
    // the hub sits out its delay, the hub keeps that preset instead of switching twice.
    if (applied_ && !applied_->original) {
        for (const GameProcess& waiting : decision.waiting) {
            const GameRule& rule = scanner_.rules()[waiting.rule];
            if (Target{false, rule.preset, rule.car} == *applied_) return next;
        }
    }

    const SwitchResult result =
        want.original ? restoreOriginal()
                      : applyGame(*decision.game, scanner_.rules()[decision.game->rule]);
    // Waiting has no branch: applied_ stays as it is, so the next tick finds the same difference
    // and tries again.
    if (result == SwitchResult::Done) {
        applied_ = want;
        waiting_.clear();
    } else if (result == SwitchResult::Unconfirmed) {
        // Part of it may be on the hub, over a preset or the original: only the target sent
        // whole and confirmed counts as held, whichever is wanted next.
        applied_ = Target{false, {}, {}};
    } else if (result == SwitchResult::Refused) {
        // restoreOriginal does not return Refused, so decision.game is set here. Passing the
        // process over makes the next decide skip it; without that, returning now would repeat the
        // same refusal endlessly.
        watcher_.passOver(decision.game->pid);
        return now;  // the next game in line may switch at once
    }
    return next;
}
