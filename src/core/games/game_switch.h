#pragma once
// What `vorn-hub watch` does to the hub: load a game's preset as the window's Load does,
// and put back the configuration that was on the hub before the first game. That
// configuration is kept on disk from before the first switch until it is back on the hub,
// so a watcher that crashed or a machine that rebooted in between still restores it. A
// switch the hub did not confirm may have left anything on it: the original goes back
// then as after a game's preset. A kept file that fails its checks is set aside and never
// sent.

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/device/hub_lock.h"
#include "core/games/game_rules.h"
#include "core/games/game_watcher.h"
#include "core/games/process_scan.h"

struct FullRead;

struct WatchSettings {
    double startDelay = 5;
    bool dryRun = false;  // print what would be done
    std::filesystem::path procRoot = "/proc";
    std::filesystem::path rules;     // games.json
    std::filesystem::path stateDir;  // where the original is kept
    uid_t owner = 0;                 // whose processes count
    std::FILE* out = stdout;         // the dry run's lines
    // Nothing to do while another program updates the hub's firmware.
    std::function<bool()> hubBusy = otherProgramUpdating;
    // Told of every switch and every switch that failed (a desktop notification).
    std::function<void(const std::string& summary, const std::string& body)> notify;
};

enum class SwitchResult {
    Done,
    Waiting,      // nothing sent; tried again at the next look
    Unconfirmed,  // sent, but not confirmed: the hub may hold part of it
    Refused,
};

class GameSwitcher {
  public:
    explicit GameSwitcher(WatchSettings settings);

    // One look: reloads games.json when it changed, scans, and switches when the hub should
    // hold something else. now is seconds since boot; returns when to look next (at most a
    // second ahead).
    double tick(double now);

    // The file that holds the original configuration (a state file of 235 bytes).
    std::filesystem::path originalFile() const;
    // Something is at originalFile() (what the stop line tells).
    bool originalKept() const;
    // The last switch waits for a hub to be plugged in (or to become usable).
    bool waitingForHub() const { return hubMissing_; }

    // One switch outside the scan (vorn-hub run): the rule's preset, of its car when it
    // names one, with the configuration from before kept first (what names it in the log);
    // and the configuration from before put back.
    SwitchResult applyPreset(const std::string& what, const GameRule& rule);
    SwitchResult restoreOriginal();

  private:
    struct Target {
        bool original = true;
        std::string preset;  // what the hub holds when not the original
        std::optional<std::uint8_t> car;
        bool operator==(const Target& o) const {
            return original == o.original && preset == o.preset && car == o.car;
        }
    };

    enum class Kept { None, Good, SetAside };
    // The kept original, verified; one that fails is set aside.
    Kept readOriginal(SVorn_Flash& image);
    void reloadRules();
    SwitchResult applyGame(const GameProcess& game, const GameRule& rule);
    bool connect();
    // The full read into the image, which is the hub's only when the result is complete.
    FullRead readHub();
    // SetAll of the image, confirmed by the hub.
    bool sendAll();
    void disconnect();
    void waitNote(const char* why);
    void tell(const std::string& summary, const std::string& body);

    WatchSettings s_;
    ProcessScanner scanner_;
    GameWatcher watcher_;
    // Nothing: unknown. A target that is not the original with no preset: something other
    // than the original may be on the hub (a kept original, an unconfirmed switch).
    std::optional<Target> applied_;
    std::filesystem::file_time_type rulesTime_{};
    bool rulesSeen_ = false;
    std::string rulesError_;
    std::string waiting_;  // the last reason logged for waiting
    bool hubMissing_ = false;
    // From connect to disconnect: the whole switch is one exchange with the hub.
    std::optional<CVorn::Hold> hold_;
};

// Seconds since boot, the clock of /proc/PID/stat's start times.
double bootSeconds();
