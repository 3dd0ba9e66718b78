#pragma once
// Which configuration belongs on the hub, from the games running now: a game counts once it
// has run for the start delay (launchers that start and end a process at once cause no
// switch), the newest such game wins, and with none the user's own configuration returns.

#include <sys/types.h>

#include <limits>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/games/process_scan.h"

class GameWatcher {
  public:
    explicit GameWatcher(double startDelaySeconds) : delay_(startDelaySeconds) {}

    struct Decision {
        std::optional<GameProcess> game;  // nothing: the original configuration
        // Seconds since boot when a game waiting for its delay will count; infinity if none.
        double nextDue = std::numeric_limits<double>::infinity();
        std::vector<GameProcess> waiting;  // games still inside their start delay
    };

    // games as the last scan found them, now in seconds since boot.
    Decision decide(const std::vector<GameProcess>& games, double now);

    // A process whose switch cannot be made (its preset is missing, for another car) is
    // passed over until it ends.
    void passOver(pid_t pid) { passedOver_.insert(pid); }

  private:
    double delay_;
    std::unordered_map<pid_t, double> firstSeen_;  // for a process whose start is unknown
    std::set<pid_t> passedOver_;
};
