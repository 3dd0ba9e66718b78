/*
 * Picks the game whose preset should be on the hub, carrying first sightings and passed-over
 * processes from one call to the next. Both are rebuilt from the games given, so ended processes
 * drop out.
 */
#include "core/games/game_watcher.h"

GameWatcher::Decision GameWatcher::decide(const std::vector<GameProcess>& games, double now) {
    Decision decision;
    std::unordered_map<pid_t, double> seen;
    std::set<pid_t> passed;
    double newest = -std::numeric_limits<double>::infinity();
    for (const GameProcess& game : games) {
        const auto first = firstSeen_.find(game.pid);
        seen[game.pid] = first != firstSeen_.end() ? first->second : now;
        if (passedOver_.count(game.pid) != 0) {
            passed.insert(game.pid);
            continue;
        }
        // A start in the future (a clock that disagrees with stat) counts from now.
        const double since =
            game.started > 0 && game.started <= now ? game.started : seen[game.pid];
        // Started at 100 with a delay of 5, a game waits at 103 and counts from 105 on.
        const double due = since + delay_;
        if (due > now) {
            decision.nextDue = std::min(decision.nextDue, due);
            decision.waiting.push_back(game);
            continue;
        }
        // Equal start times go to the higher pid, so the choice does not depend on the list's
        // order.
        const bool newer =
            !decision.game || since > newest || (since == newest && game.pid > decision.game->pid);
        if (newer) {
            newest = since;
            decision.game = game;
        }
    }
    firstSeen_.swap(seen);
    passedOver_.swap(passed);
    return decision;
}
